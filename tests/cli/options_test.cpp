// The options record a command owns: what a handler sees, and that nothing of one run reaches the
// next when a tree runs several times in one process.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace cli {
namespace {

struct ListOptions {
  std::string name;
  int64_t page = 1;
  std::vector<std::string> labels;
  bool verbose = false;
  // Not a flag: what a run works out for itself.
  int64_t total = -1;
};

class OptionsRecord : public ::testing::Test {
 protected:
  OptionsRecord() {
    auto cmd = std::make_unique<Command>("list");
    auto& o = cmd->Options<ListOptions>();
    auto& f = cmd->Flags();
    f.String("name", 'n', "", "", &o.name);
    f.Int64("page", 0, 1, "", &o.page);
    f.StringList("label", 'l', "", &o.labels);
    f.Bool("verbose", 'v', false, "", &o.verbose);
    cmd->Run = [this](RunContext& rc) {
      ListOptions& opts = rc.cmd.Options<ListOptions>();
      seen.push_back(opts);
      // A handler may change its record; the next run must not see it.
      opts.total = 99;
      opts.page += 100;
      opts.labels.push_back("extra");
      return util::Ok();
    };
    list = &root.AddCommand(std::move(cmd));
  }

  util::Status Exec(const std::vector<std::string>& args) { return root.Execute(args, io); }

  std::istringstream in;
  std::ostringstream out, err;
  Io io{in, out, err};
  Command root{"app"};
  Command* list = nullptr;
  std::vector<ListOptions> seen;
};

TEST_F(OptionsRecord, FieldsCarryTheCommandLineAndEveryRunStartsAfresh) {
  ASSERT_TRUE(Exec({"list", "-n", "job", "--page", "3", "-l", "a", "-l", "b", "-v"}));
  ASSERT_TRUE(Exec({"list"}));
  ASSERT_TRUE(Exec({"list", "--page", "2"}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "job");
  EXPECT_EQ(seen[0].page, 3);
  EXPECT_EQ(seen[0].labels, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(seen[0].verbose);
  EXPECT_EQ(seen[0].total, -1);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(seen[i].name, "") << i;
    EXPECT_TRUE(seen[i].labels.empty()) << i;
    EXPECT_FALSE(seen[i].verbose) << i;
    EXPECT_EQ(seen[i].total, -1) << i;
  }
  EXPECT_EQ(seen[1].page, 1);
  EXPECT_EQ(seen[2].page, 2);
}

TEST_F(OptionsRecord, OneRecordPerCommandAndCodeGivenTheCommandReadsIt) {
  ASSERT_TRUE(Exec({"list", "-n", "x"}));
  // What the handler left behind stays readable until the next run starts.
  EXPECT_EQ(list->Options<ListOptions>().total, 99);
  EXPECT_EQ(list->Options<ListOptions>().name, "x");
}

// The flags that may override a value from elsewhere (a file, a profile) bind optionals: empty
// unless the command line writes the flag, and then set even to the default.
struct OverrideOptions {
  std::optional<std::string> image;
  std::optional<int32_t> replicas;
  std::optional<bool> privileged;
  std::optional<std::vector<std::string>> labels;
  std::optional<std::vector<int>> ids;
  std::optional<std::string> key;  // two spellings
};

TEST(OptionalFlags, EmptyUnlessWrittenAndSetEvenToTheDefault) {
  Command root("app");
  auto& run = root.AddCommand(std::make_unique<Command>("run"));
  auto& o = run.Options<OverrideOptions>();
  auto& f = run.Flags();
  f.String("image", 0, "base", "image", &o.image);
  f.Int32("replicas", 0, 1, "", &o.replicas);
  f.Bool("privileged", 0, false, "", &o.privileged);
  f.StringList("label", 0, "", &o.labels);
  f.IntList("id", 0, "", &o.ids);
  f.String("key", 0, "", "", &o.key);
  f.String("the-key", 0, "", "", &o.key);
  std::vector<OverrideOptions> seen;
  std::vector<std::string> images;
  run.Run = [&](RunContext& rc) {
    seen.push_back(o);
    images.push_back(*rc.cmd.FindFlag("image")->Value<std::string>());
    return util::Ok();
  };
  std::istringstream in;
  std::ostringstream out, err;
  Io io(in, out, err);
  ASSERT_TRUE(root.Execute({"run", "--replicas", "1", "--privileged=false", "--label", "a",
                            "--label", "b,c", "--id", "7", "--image", "", "--the-key", "k"},
                           io));
  ASSERT_TRUE(root.Execute({"run"}, io));
  ASSERT_TRUE(root.Execute({"run", "--key", "k1", "--the-key", "k2", "--image", "i"}, io));
  ASSERT_EQ(seen.size(), 3u);

  EXPECT_EQ(seen[0].image, std::optional<std::string>(""));
  EXPECT_EQ(seen[0].replicas, std::optional<int32_t>(1));
  EXPECT_EQ(seen[0].privileged, std::optional<bool>(false));
  // Each occurrence appends.
  EXPECT_EQ(seen[0].labels, std::optional(std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(seen[0].ids, std::optional(std::vector<int>{7}));
  EXPECT_EQ(seen[0].key, std::optional<std::string>("k"));

  // A run that writes nothing sees nothing of the run before it.
  EXPECT_FALSE(seen[1].image || seen[1].replicas || seen[1].privileged || seen[1].labels ||
               seen[1].ids || seen[1].key);
  EXPECT_EQ(seen[2].key, std::optional<std::string>("k2"));

  // Read from the flag, an unwritten one has its default; help shows the default as it always
  // does.
  EXPECT_EQ(images, (std::vector<std::string>{"", "base", "i"}));
  EXPECT_NE(run.HelpText().find("image (default \"base\")"), std::string::npos) << run.HelpText();
}

TEST(OptionsRecordMisuse, AnotherTypeAborts) {
  Command cmd("list");
  (void)cmd.Options<ListOptions>();
  EXPECT_DEATH((void)cmd.Options<std::string>(), "made of another type");
}

}  // namespace
}  // namespace cli
