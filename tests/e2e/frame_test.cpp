// The frame as a user meets it: the built binary with its own HOME, working directory and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/user_home.hpp"

namespace {

using testsupport::Sandbox;

// The `{path}` mark stands twice in this text, since the message names the missing file both at
// its start and at its end.
constexpr const char* kLoadFailure =
    "failed to load configuration from {path}, please use 'vokt config' to set config first: "
    "config file not exist.path:{path}\n";

std::string LoadFailure(const std::string& path) {
  std::string s = kLoadFailure;
  // Each pass replaces the first mark left, 6 being the length of `{path}`. The search starts
  // again from the beginning, so a path that itself contained `{path}` would keep the loop from
  // ending.
  for (size_t at; (at = s.find("{path}")) != std::string::npos;) s.replace(at, 6, path);
  return s;
}

TEST(Frame, VersionAndHelpNeedNoProfile) {
  Sandbox sb;
  for (const char* flag : {"--version", "-v"}) {
    auto r = sb.Run({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vokt version v1.6.5\n");
    EXPECT_EQ(r.err, "");
  }
  // The first element spells out its type so that the list's type can be deduced; the braced ones
  // then convert to it. The empty vector is a run with no arguments at all.
  for (auto args : {std::vector<std::string>{}, {"help"}, {"--help"}, {"bash", "-h"}}) {
    auto r = sb.Run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    // The `empty()` test comes first because `args[0]` must not be read for the run without
    // arguments. Only `bash -h` is expected to show a command's own help; the other three show the
    // command list.
    EXPECT_NE(r.out.find(args.empty() || args[0] != "bash" ? "可用命令:" : "显示如何安装"),
              std::string::npos)
        << r.out;
  }
  // The root's long text ends with the documentation address of the deployment.
  auto r = sb.Run({"help"});
  EXPECT_NE(r.out.find(" Find more information at http://127.0.0.1:"), std::string::npos);
}

// One sandbox passes through the states in order: no profile, a named profile that is missing, one
// without credentials, a complete one. Each step relies on what the earlier ones left in the home.
TEST(Frame, BashLoadsTheProfileFirst) {
  Sandbox sb;
  const std::string def = (sb.home() / ".vokt" / "config").string();
  auto r = sb.Run({"bash"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, LoadFailure(def));

  // The message repeats the path as it was typed, not made absolute.
  r = sb.Run({"-C", "missing.yaml", "bash"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, LoadFailure("missing.yaml"));

  // This profile loads, so the failure moves on from the missing file to the missing credentials.
  sb.WriteFile(def, "region: cn-bj\n");
  r = sb.Run({"bash"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "configuration or credentials are nil\n");

  sb.WriteDefaultProfile();
  r = sb.Run({"bash", "extra", "args"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("\n自动补全安装方法：\n\nBash Shell 用户:\n  # 临时使用\n"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\n4. 使用 Tab 键触发自动补全功能\n")) << r.out;
  EXPECT_NE(r.out.find("  echo 'fpath=(~/.zsh/completion $fpath)' >> ~/.zshrc\n"),
            std::string::npos);
}

TEST(Frame, FrameworkErrorsExitTwoWithoutUsage) {
  Sandbox sb;
  sb.WriteDefaultProfile();
  // An unknown command, an unknown flag, and `-C` without the value it takes.
  for (auto args : {std::vector<std::string>{"nosuch"}, {"--nosuch"}, {"-C"}}) {
    auto r = sb.Run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    // Exactly one newline means a one-line message; usage text after it would raise the count.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // The root's --version before upgrade, whose --version takes the target version.
  auto r = sb.Run({"--version", "upgrade"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "flag --version means something else for \"vokt upgrade\": write it after the command "
            "name\n");
  EXPECT_EQ(r.err, "");
}

TEST(Frame, ProfileListIsWrittenOnEveryRun) {
  Sandbox sb;
  const auto list = sb.home() / ".vokt" / "config_manager.yaml";
  ASSERT_EQ(sb.Run({"--version"}).status, 0);
  EXPECT_EQ(sb.ReadFile(list), "currentConfigPath: \"\"\nconfigList: []\n");

  sb.WriteFile("kept.yaml", "");
  // `gone.yaml` does not exist, so it is dropped both as the current profile and as an entry.
  // `kept.yaml` exists, though empty, and stays, rewritten as an absolute path under the working
  // directory.
  sb.WriteFile(list, "currentConfigPath: gone.yaml\nconfigList:\n  - gone.yaml\n  - kept.yaml\n");
  ASSERT_EQ(sb.Run({"help"}).status, 0);
  EXPECT_EQ(sb.ReadFile(list), "currentConfigPath: \"\"\nconfigList:\n    - " +
                                   (sb.work() / "kept.yaml").string() + "\n");
}

TEST(Frame, LocalProfileIsUsedWhenTheListNamesNone) {
  Sandbox sb;
  sb.WriteFile(".vokt/config", "region: cn-bj\n");
  auto r = sb.Run({"bash"});
  // This message, rather than the load failure, shows that the file in the working directory was
  // found and read: it has a region but no credentials.
  EXPECT_EQ(r.out, "configuration or credentials are nil\n");
}

// The version flag alone uses no setting and reads no settings file (see startup_test.cpp).
TEST(Frame, BadSettingsFileFailsEveryCommand) {
  Sandbox sb;
  sb.SetSettings("regionEndpoints: {cn-mars: x}\n");
  for (const char* cmd : {"version", "help"}) {
    auto r = sb.Run({cmd});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(sb.settings_path().string()), std::string::npos) << r.out;
  }
  testsupport::RunOptions o;
  o.args = {"version"};
  // Here the variable names a file that does not exist, which must fail as well instead of falling
  // back to defaults.
  o.env["VOKT_SETTINGS"] = (sb.root() / "nope.yaml").string();
  auto r = sb.Run(o);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("nope.yaml"), std::string::npos) << r.out;
}

// Without HOME the home comes from the password database; the run sees a database of the
// sandbox's own (see PasswdHome), so the real user's home is never touched.
TEST(Frame, WithoutHomeTheUsersHomeIsLookedUp) {
  Sandbox sb;
  const std::filesystem::path userHome = sb.root() / "passwd-home";
  std::filesystem::create_directories(userHome);
  testsupport::PasswdHome db(sb.root() / "db", userHome);
  if (!db.Unavailable().empty()) GTEST_SKIP() << db.Unavailable();
  // The environment is built by hand because it must lack HOME.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/bin:/bin"},
      {"VOKT_SETTINGS", sb.settings_path().string()},
      {"LANG", "C.UTF-8"},
  };
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
  // The runs share one sandbox and one database, so files left by one are seen by the next.
  auto run = [&](std::vector<std::string> args) {
    testsupport::RunOptions o;
    o.args = std::move(args);
    o.cwd = sb.work();
    return db.Run(VOKT_BINARY, o, env);
  };

  auto r = run({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "vokt version v1.6.5\n");
  // The profile list is written in the database's home, and nowhere else.
  EXPECT_EQ(sb.ReadFile(userHome / ".vokt" / "config_manager.yaml"),
            "currentConfigPath: \"\"\nconfigList: []\n");
  // A `~` entry here would mean that an unexpanded home path had been used relative to the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists(sb.work() / "~"));
  EXPECT_FALSE(std::filesystem::exists(sb.home() / ".vokt"));

  // The default profile is looked for there too.
  const std::string profile = (userHome / ".vokt" / "config").string();
  r = run({"bash"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, LoadFailure(profile));
  // Only the profile in the database's home is added between the two `bash` runs, so the change
  // from status 2 to 0 shows it was read from there.
  sb.WriteFile(profile, "region: cn-bjtest\ncredentials:\n    accesskey: AK\n    secretkey: SK\n");
  r = run({"bash"});
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
