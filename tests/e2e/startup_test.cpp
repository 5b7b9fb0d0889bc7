// What a run reads before its command: the version flag needs no settings of the deployment, and
// the profile list is read once per run.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

TEST(Startup, TheVersionFlagReadsNoSettingsFile) {
  Sandbox sb;
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"invalid", [&] { sb.SetSettings("regionEndpoints: [\n"); }},
      {"unreadable", [&] { fs::create_directories(sb.settings_path().string() + ".d"); }},
  };
  for (const auto& c : cases) {
    c.spoil();
    RunOptions bad;
    if (std::string(c.name) == "unreadable") {
      bad.env = {{"VOKT_SETTINGS", sb.settings_path().string() + ".d"}};
    }
    for (const char* flag : {"--version", "-v"}) {
      bad.args = {flag};
      RunResult r = sb.Run(bad);
      EXPECT_EQ(r.status, 0) << c.name << " " << flag;
      EXPECT_EQ(r.out, "vokt version v1.6.5\n") << c.name << " " << flag;
      EXPECT_EQ(r.err, "") << c.name << " " << flag;
    }
    // Every command still fails on that file, naming it.
    const std::string named =
        bad.env.empty() ? sb.settings_path().string() : sb.settings_path().string() + ".d";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"version"}, std::vector<std::string>{"job", "list"},
          std::vector<std::string>{"--version", "--help"}}) {
      bad.args = args;
      RunResult r = sb.Run(bad);
      EXPECT_EQ(r.status, 2) << c.name << " " << args[0];
      EXPECT_NE(r.out.find(named), std::string::npos) << c.name << " " << args[0] << ": " << r.out;
    }
  }
  // The flag still resolves the profile list, creating it when missing.
  EXPECT_TRUE(fs::exists(sb.home() / ".vokt" / "config_manager.yaml"));
}

// Counts the opens of one file in a directory while it is watched.
class OpenCounter {
 public:
  OpenCounter(const fs::path& dir, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_OPEN), 0);
  }
  ~OpenCounter() { close(fd_); }
  // The opens since the last call.
  int Take() {
    int count = 0;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return count;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0 && name_ == e->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  int fd_ = -1;
  std::string name_;
};

TEST(Startup, TheProfileListIsReadOncePerRun) {
  FakeServer server;
  Sandbox sb;
  sb.PointEverythingAt(server.HostPort());
  sb.SetReleaseStore(server.Url() + "/cli/release");
  sb.WriteDefaultProfile();
  server.SetDefault(FakeResponse::Json(200, R"({"requestId":"r1","result":{}})"));
  // A first run writes the list; from then on it is clean and only read.
  ASSERT_EQ(sb.Run({"--version"}).status, 0);
  sb.WriteFile("job.yaml", "name: j1\njobFramework: PyTorchJob\n");
  OpenCounter opens(sb.home() / ".vokt", "config_manager.yaml");
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"job", "list"},
        std::vector<std::string>{"job", "create", "-f", "job.yaml"}}) {
    RunOptions o;
    o.args = args;
    o.stdin_text = "q\n";
    sb.Run(o);
    EXPECT_EQ(opens.Take(), 1) << args[0] << " " << args.back();
  }
}

}  // namespace
