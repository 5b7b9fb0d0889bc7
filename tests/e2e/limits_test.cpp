// The program under the limits a user's shell may set: a limit on the address space never turns
// a working command into a failing one, and a crash under an unlimited core size leaves no core
// file (it would hold the profile's keys).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

constexpr const char* kJobPage =
    R"({"requestId":"r1","result":{"total":1,"jobs":[{"name":"job-1","jobId":"id1",)"
    R"("jobFramework":"PyTorchJob","status":"Running","idleTask":false,)"
    R"("createdAt":"2026-12-01T10:00:00Z"}]}})";

class Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
    server_.SetHandler([](const RecordedRequest& req) {
      if (req.rawPath == "/api/v1/aijobs") return FakeResponse::Json(200, kJobPage);
      return FakeResponse::Json(200, R"({"requestId":"r1","result":{}})");
    });
  }
  FakeServer server_;
  Sandbox sb_;
};

TEST_F(Limits, AnAddressSpaceLimitChangesNoOutcome) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps terabytes of shadow memory at start: the program "
                  "cannot start under a limit on the address space";
#endif
  const std::vector<std::vector<std::string>> commands = {
      {"curl", "/api/v1/aijobs"},
      {"job", "list"},
      {"job", "get", "job-7"},
      {"pool", "list"},
      {"pool", "get", "-p", "pool-1"},
      {"queue", "list", "-p", "pool-1"},
      {"queue", "get", "-p", "pool-1", "q1"},
      {"node", "list", "-p", "pool-1"},
      {"pod", "list", "job-7"},
      {"dev", "list"},
      {"dev", "get", "dev-1"},
      {"service", "list"},
      {"service", "get", "svc-1"},
  };
  const std::vector<rlim_t> limitsMiB = {64, 80, 96, 112, 160};
  for (const auto& args : commands) {
    const std::string name = args[0] + " " + args[1];
    RunOptions o;
    o.args = args;
    o.stdin_text = "q\n";
    const size_t before = server_.RequestCount();
    const RunResult free = sb_.Run(o);
    EXPECT_GT(server_.RequestCount(), before) << name << " sent nothing";
    for (rlim_t mib : limitsMiB) {
      o.limits = {{RLIMIT_AS, mib << 20}};
      const RunResult limited = sb_.Run(o);
      EXPECT_EQ(limited.status, free.status) << name << " under " << mib << " MiB";
      EXPECT_EQ(limited.out, free.out) << name << " under " << mib << " MiB";
      EXPECT_EQ(limited.err, free.err) << name << " under " << mib << " MiB";
    }
  }
}

// The files a core dump would leave in the crashed program's working directory.
std::vector<std::string> CoreFiles(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    if (name.starts_with("core") || name.starts_with("vgcore")) found.push_back(name);
  }
  return found;
}

// The soft and hard core size limits of a process, as /proc shows them.
std::string CoreLimits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  const std::string name = "Max core file size";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(name)) continue;
    std::istringstream values(line.substr(name.size()));
    std::string soft, hard;
    values >> soft >> hard;
    return soft + " " + hard;
  }
  return "";
}

TEST_F(Limits, ACrashLeavesNoCoreFile) {
  std::ifstream pattern("/proc/sys/kernel/core_pattern");
  std::string corePattern;
  std::getline(pattern, corePattern);
  RunOptions o;
  o.args = {"job", "list"};
  o.hold_stdin = true;  // the pager waits at its prompt
  o.limits = {{RLIMIT_CORE, RLIM_INFINITY}};
  auto run = std::async(std::launch::async, [&] { return sb_.Run(o); });
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(20)));
  pid_t pid = -1;
  for (int i = 0; i < 200 && pid < 0; ++i) {
    pid = testsupport::ChildRunningVokt();
    if (pid < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(pid, 0);
  // The limit holds whatever the kernel does with cores (a file, or a pipe to a collector).
  EXPECT_EQ(CoreLimits(pid), "0 0");
  kill(pid, SIGSEGV);
  const RunResult r = run.get();
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(CoreFiles(sb_.work()), std::vector<std::string>{}) << "core_pattern " << corePattern;
}

}  // namespace
