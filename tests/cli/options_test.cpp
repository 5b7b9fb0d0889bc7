// Reading flags by type and the options record a command owns: what a handler sees, and that
// nothing of one run reaches the next when a tree runs several times in one process.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace cli {
namespace {

template <class T>
std::string ErrorOf(const util::Result<T>& r) {
  return r ? "read" : r.error().message();
}

TEST(FlagGet, ReadsByValueTypeAndFailsOnNameOrType) {
  Command root("app");
  root.PersistentFlags().String("config", 0, "c.yaml", "");
  auto& child = root.AddCommand(std::make_unique<Command>("run"));
  auto& f = child.Flags();
  f.String("s", 0, "x", "");
  f.Bool("b", 0, true, "");
  f.Int("i", 0, 7, "");
  f.Int32("n", 0, 3, "");
  f.Int64("big", 0, 9000000000, "");
  f.StringList("l", 0, {"a", "b"}, "");
  f.StringArray("arr", 0, {"c"}, "");
  f.IntList("ids", 0, {1, 2}, "");

  EXPECT_EQ(child.Get<std::string>("s").value(), "x");
  EXPECT_EQ(child.Get<bool>("b").value(), true);
  // Int and Int32 flags are both an int; both list kinds are a list of texts.
  EXPECT_EQ(child.Get<int>("i").value(), 7);
  EXPECT_EQ(child.Get<int>("n").value(), 3);
  EXPECT_EQ(child.Get<int64_t>("big").value(), 9000000000);
  EXPECT_EQ(child.Get<std::vector<std::string>>("l").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(child.Get<std::vector<std::string>>("arr").value(), std::vector<std::string>{"c"});
  EXPECT_EQ(child.Get<std::vector<int>>("ids").value(), (std::vector<int>{1, 2}));
  // An inherited flag reads like an own one.
  EXPECT_EQ(child.Get<std::string>("config").value(), "c.yaml");

  const std::pair<std::string, std::string> cases[] = {
      {ErrorOf(child.Get<std::string>("nope")), "flag \"nope\" is not defined"},
      {ErrorOf(child.Get<bool>("s")), "flag \"s\" is not of the requested type"},
      {ErrorOf(child.Get<int>("big")), "flag \"big\" is not of the requested type"},
      {ErrorOf(child.Get<int64_t>("i")), "flag \"i\" is not of the requested type"},
      {ErrorOf(child.Get<std::string>("l")), "flag \"l\" is not of the requested type"},
      {ErrorOf(child.Get<std::vector<std::string>>("ids")),
       "flag \"ids\" is not of the requested type"},
      // A parent does not see its child's local flags.
      {ErrorOf(root.Get<std::string>("s")), "flag \"s\" is not defined"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(FlagGet, AHandlerReadsTheValuesOfItsRun) {
  Command root("app");
  auto& run = root.AddCommand(std::make_unique<Command>("run"));
  run.Flags().Int64("page", 'p', 1, "");
  run.Flags().StringList("label", 'l', {}, "");
  int64_t page = 0;
  std::vector<std::string> labels;
  run.Run = [&](RunContext& rc) -> util::Status {
    page = rc.Get<int64_t>("page").value();
    labels = rc.Get<std::vector<std::string>>("label").value();
    return rc.Get<bool>("page").has_value() ? util::Fail("read as bool") : util::Ok();
  };
  std::istringstream in;
  std::ostringstream out, err;
  Io io(in, out, err);
  ASSERT_TRUE(root.Execute({"run", "-p", "4", "-l", "a,b"}, io));
  EXPECT_EQ(page, 4);
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(root.Execute({"run"}, io));
  EXPECT_EQ(page, 1);
  EXPECT_TRUE(labels.empty());
}

struct ListOptions {
  std::string name;
  int64_t page = 1;
  std::vector<std::string> labels{"all"};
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
    f.StringList("label", 'l', {"all"}, "", &o.labels);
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
    EXPECT_EQ(seen[i].labels, std::vector<std::string>{"all"}) << i;
    EXPECT_FALSE(seen[i].verbose) << i;
    EXPECT_EQ(seen[i].total, -1) << i;
  }
  EXPECT_EQ(seen[1].page, 1);
  EXPECT_EQ(seen[2].page, 2);
}

TEST_F(OptionsRecord, OneRecordPerCommandAndCodeGivenTheCommandReadsIt) {
  const Command& c = *list;
  EXPECT_EQ(&c.Options<ListOptions>(), &list->Options<ListOptions>());
  ASSERT_TRUE(Exec({"list", "-n", "x"}));
  // What the handler left behind stays readable until the next run starts.
  EXPECT_EQ(c.Options<ListOptions>().total, 99);
  EXPECT_EQ(c.Options<ListOptions>().name, "x");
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
  f.StringList("label", 0, {"all"}, "", &o.labels);
  f.IntList("id", 0, {7}, "", &o.ids);
  f.String("key", 0, "", "", &o.key);
  f.String("the-key", 0, "", "", &o.key);
  std::vector<OverrideOptions> seen;
  std::vector<std::string> images;
  run.Run = [&](RunContext& rc) {
    seen.push_back(o);
    images.push_back(rc.Get<std::string>("image").value());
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
  // The first occurrence replaces the default, later ones append.
  EXPECT_EQ(seen[0].labels, std::optional(std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(seen[0].ids, std::optional(std::vector<int>{7}));
  EXPECT_EQ(seen[0].key, std::optional<std::string>("k"));

  // A run that writes nothing sees nothing of the run before it.
  EXPECT_FALSE(seen[1].image || seen[1].replicas || seen[1].privileged || seen[1].labels ||
               seen[1].ids || seen[1].key);
  EXPECT_EQ(seen[2].key, std::optional<std::string>("k2"));

  // Read by name, an unwritten flag has its default; help shows the default as it always does.
  EXPECT_EQ(images, (std::vector<std::string>{"", "base", "i"}));
  EXPECT_NE(run.HelpText().find("image (default \"base\")"), std::string::npos) << run.HelpText();
}

TEST(OptionsRecordMisuse, AnotherTypeOrNoRecordAborts) {
  Command cmd("list");
  (void)cmd.Options<ListOptions>();
  EXPECT_DEATH((void)cmd.Options<std::string>(), "made of another type");
  const Command none("get");
  EXPECT_DEATH((void)none.Options<ListOptions>(), "no options record was made");
}

}  // namespace
}  // namespace cli
