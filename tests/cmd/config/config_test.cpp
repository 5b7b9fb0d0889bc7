// The config group in-process: the path rules, masking, the answer reader, and the interactive
// mode's handling of an interrupt, over a temporary HOME and working directory.
#include "cmd/config/config.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cmd/root.hpp"
#include "common/config.hpp"
#include "support/helpers.hpp"

namespace vokt::cmd::config {
namespace {

namespace fs = std::filesystem;

class ConfigCmdTest : public ::testing::Test {
 protected:
  void SetUp() override { common::SetGlobalConfigFile(""); }
  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  struct Outcome {
    util::Status status;
    std::string out;
  };
  // Runs one command line through a frame holding only the config group.
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    auto c = NewCli(std::move(args));
    EXPECT_TRUE(c->Init());
    c->AddCommands({NewConfigCommand});
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::Io io(in, out, err);
    auto st = c->Execute(io);
    EXPECT_EQ(err.str(), "");
    return {st, out.str()};
  }

  testsupport::InHomeAndWork dirs_{"vokt-configcmd"};
  const fs::path& home_ = dirs_.home();
  const fs::path& work_ = dirs_.work();
};

TEST(MaskSecret, KeepsOnlyTheLastFourCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a", "*"},
      {"abcd", "****"},
      {"abcde", "*bcde"},
      {"SECRET1234", "******1234"},
      // Counted in characters: the kept tail is whole characters, never part of one.
      {"密钥密钥密钥", "**密钥密钥"},
      {"密钥", "**"},
  };
  for (const auto& [secret, masked] : cases) EXPECT_EQ(maskSecret(secret), masked) << secret;
}

TEST(ReadInput, OneWordPerLineFromOneSharedReader) {
  std::istringstream in("  AK1  \n\nbare word\r\n\t cn-gz\t\nlast");
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  out << "prompt: ";
  EXPECT_EQ(readInput(io), "AK1");
  EXPECT_EQ(readInput(io, true), "");  // an empty line keeps the value
  EXPECT_EQ(readInput(io), "bare");    // one word; the rest of the line is not the next answer
  EXPECT_EQ(readInput(io), "cn-gz");
  EXPECT_EQ(readInput(io), "last");  // a last line without a line end still counts
  EXPECT_EQ(readInput(io), "");      // end of input
  EXPECT_EQ(out.str(), "prompt: ");
}

TEST_F(ConfigCmdTest, GetConfigFilePathRules) {
  fs::create_directories(work_ / "dir");
  Write(work_ / "plain", "");
  struct Case {
    std::string configPath;
    bool isFile;
    std::string want;
  };
  const Case cases[] = {
      {"", false, (home_ / ".vokt" / "config").string()},
      {"new/", false, "new/config"},
      {"dir", false, "dir/config"},
      {"plain", false, "plain"},  // an existing file without extension is the file itself
      {"fresh.yaml", false, "fresh.yaml"},
      {"fresh", false, "fresh/config"},
      {"a.b/fresh", false, "a.b/fresh/config"},  // only the last element's extension counts
      {"./.vokt/config", false, ".vokt/config/config"},
      {"./.vokt/config", true, "./.vokt/config"},  // create's local default: the file itself
  };
  for (const auto& c : cases) {
    ConfigOptions o;
    o.configPath = c.configPath;
    o.configPathIsFile = c.isFile;
    EXPECT_EQ(getConfigFilePath(o), c.want) << c.configPath;
  }
}

TEST_F(ConfigCmdTest, NormalizeConfigPathRules) {
  fs::create_directories(work_ / "dir");
  Write(work_ / "file", "");
  const std::string w = work_.string();
  const std::pair<std::string, std::string> cases[] = {
      {w + "/dir/", w + "/dir/config"},
      {w + "/dir", w + "/dir/config"},
      {w + "/file", w + "/file"},
      {w + "/missing.yaml", w + "/missing.yaml"},
      {w + "/missing.yml", w + "/missing.yml"},
      {w + "/missing", w + "/missing"},
      {w + "/missing.YAML", w + "/missing.YAML/config"},  // the extension as written
      {w + "/missing.txt", w + "/missing.txt/config"},
      {w + "/nodir/missing.yaml", w + "/nodir/missing.yaml/config"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizeConfigPath(in), want) << in;
}

// An interrupt during the questions ends the run before anything is written.
TEST_F(ConfigCmdTest, InterruptedInteractiveRunLeavesTheFileAlone) {
  const std::string original =
      "region: cn-bj\ncredentials:\n    accesskey: OLD\n    secretkey: S\n";
  Write(home_ / ".vokt" / "config", original);
  auto frame = NewCli({"config"});
  ASSERT_TRUE(frame->Init());
  std::istringstream in("NEW\nNEWSECRET\n");
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  util::Context ctx = util::Context().WithCancel();
  ctx.Cancel();
  auto st = inputConfig(ConfigOptions{}, io, ctx);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "context canceled");
  EXPECT_EQ(Read(home_ / ".vokt" / "config"), original);
  EXPECT_EQ(out.str().find("Secret Access Key ["), std::string::npos) << out.str();
}

// The check of the home directory covers every path beginning with "~": nothing creates a
// directory of that name in the working directory.
TEST_F(ConfigCmdTest, NoTildeDirectoryIsCreated) {
  for (auto args : {std::vector<std::string>{"config", "--path", "~/.vokt/config", "--ak", "A"},
                    {"config", "set", "--path", "~/x.yaml"}}) {
    auto r = Run(args, "A\n");
    ASSERT_FALSE(r.status);
    EXPECT_EQ(r.status.error().message().rfind("failed to create config directory: ", 0), 0u)
        << r.status.error().message();
    EXPECT_FALSE(fs::exists(work_ / "~"));
  }
}

// Both spellings of a flag write one field; the later one on the command line wins.
TEST_F(ConfigCmdTest, FlagSpellingsShareOneValue) {
  auto r = Run(
      {"config", "--ak", "FIRST", "--access-key", "SECOND", "--secret-key", "S1", "--sk", "S2"});
  ASSERT_TRUE(r.status) << r.status.error().message();
  auto cfg = common::LoadVoktConf((home_ / ".vokt" / "config").string());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->Credentials->AccessKeyID, "SECOND");
  EXPECT_EQ(cfg->Credentials->SecretAccessKey, "S2");
}

TEST_F(ConfigCmdTest, GroupShapeAndArgumentCompletion) {
  auto frame = NewCli({"config"});
  auto group = NewConfigCommand(*frame);
  std::vector<std::string> names;
  for (const auto& sub : group->Commands()) names.push_back(sub->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"get", "set", "create", "use", "list"}));

  const std::vector<std::string> none, one{"get"};
  auto first = group->ValidArgsFunction({*group, none, ""});
  EXPECT_EQ(first.candidates, (std::vector<cli::Candidate>{{"get\t获取当前配置"},
                                                           {"set\t设置配置"},
                                                           {"create\t创建新配置文件"},
                                                           {"use\t切换配置文件"},
                                                           {"list\t列出所有配置文件"}}));
  EXPECT_EQ(first.directive, cli::Directive::NoFileComp);
  auto later = group->ValidArgsFunction({*group, one, ""});
  EXPECT_TRUE(later.candidates.empty());
  EXPECT_EQ(later.directive, cli::Directive::NoFileComp);
}

}  // namespace
}  // namespace vokt::cmd::config
