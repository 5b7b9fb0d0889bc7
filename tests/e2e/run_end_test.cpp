// The end of a run while the background release check is still at work, finishing or done: the
// process always ends with the command's own status, whatever moment the check is at (under the
// sanitizers, a check torn down beside the exit handlers aborts the run), or with 130 at once on
// a second interrupt.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RunResult;
using testsupport::Sandbox;

const std::string kLatest =
    R"({"version":"v9.9.9","releaseDate":"2026-12-01","downloadUrl":"https://dl.example/v9.9.9"})";
const std::string kNotice =
    "\n发现新版本 v9.9.9 (当前版本 v1.6.5)\n发布日期: 2026-12-01\n"
    "下载地址: https://dl.example/v9.9.9\n建议您及时更新到最新版本。\n";

class RunEnd : public ::testing::Test {
 protected:
  RunEnd() {
    sb.PointEverythingAt(platform.HostPort());
    sb.SetReleaseStore(store.Url() + "/cli/release");
    sb.WriteDefaultProfile();
    store.SetDefault(FakeResponse::Json(200, kLatest));
  }

  FakeServer platform;
  FakeServer store;
  Sandbox sb;
};

TEST_F(RunEnd, TheCheckNeverDisturbsTheExit) {
  // The platform's answer arrives just before, about when and just after the store's, so that
  // the command ends while the check is at work, while its thread is being torn down, and after.
  const std::vector<int> delaysMs = {0, 1, 2, 5, 10, 20, 50, 200};
  for (int round = 0; round < 2; ++round) {
    for (int delay : delaysMs) {
      auto answer = FakeResponse::Json(200, R"({"ok":true})");
      answer.delay = std::chrono::milliseconds(delay);
      platform.SetDefault(answer);
      RunResult r = sb.Run({"curl", "/api/v1/aijobs"});
      EXPECT_EQ(r.status, 0) << "delay " << delay << " ms:\n" << r.err;
      EXPECT_TRUE(r.out.starts_with("HTTP Status: 200 OK\n")) << r.out;
      // The notice comes whole or not at all.
      EXPECT_TRUE(r.err.empty() || r.err == kNotice) << r.err;
    }
  }
  // A check that ended long before the command did has printed its notice.
  auto slow = FakeResponse::Json(200, R"({"ok":true})");
  slow.delay = std::chrono::milliseconds(1500);
  platform.SetDefault(slow);
  RunResult r = sb.Run({"curl", "/api/v1/aijobs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kNotice);
}

TEST_F(RunEnd, TheUpgradeCheckBesideTheBackgroundOne) {
  // `upgrade` asks the store what the background check asks, at about the same moment: the two
  // end together, again and again.
  store.SetDefault(FakeResponse::Json(200, R"({"version":"v1.6.5"})"));
  for (int i = 0; i < 12; ++i) {
    RunResult r = sb.Run({"upgrade"});
    EXPECT_EQ(r.status, 0) << "run " << i << ":\n" << r.err;
    EXPECT_EQ(r.out, "正在检查最新版本...\n当前已是最新版本 v1.6.5\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RunEnd, ASecondInterruptEndsTheRunAtOnceBesideADoneCheck) {
  // The command waits for an answer that comes after a minute; the check has its answer at once
  // and is done well before the interrupts come.
  auto late = FakeResponse::Json(200, R"({"ok":true})");
  late.delay = std::chrono::seconds(60);
  platform.SetDefault(late);
  auto run = std::async(std::launch::async, [&] { return sb.Run({"curl", "/api/v1/aijobs"}); });
  ASSERT_TRUE(platform.WaitForRequests(1, std::chrono::seconds(20)));
  ASSERT_TRUE(store.WaitForRequests(1, std::chrono::seconds(20)));
  const pid_t pid = testsupport::ChildRunningVokt();
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Two interrupts one after the other (two kinds, which the kernel never merges into one).
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  const RunResult r = run.get();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.empty() || r.err == kNotice) << r.err;
}

}  // namespace
