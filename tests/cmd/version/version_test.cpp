#include "cmd/version/version.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "http/pool.hpp"
#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "support/tinyproxy.hpp"

namespace vokt::cmd::version {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

TEST(ReleaseVersions, NewerOrNot) {
  struct Case {
    const char* current;
    const char* latest;
    bool newer;
  };
  const Case cases[] = {
      {"v1.6.5", "1.6.10", true},      {"v1.6.5", "v1.6.5.0", false},
      {"v1.6.5", "v1.7", true},        {"v1.6.5", "v1.6.6-beta", false},
      {"v1.6.5", "v1.7.0-beta", true}, {"v1.6.5", "v1.6.5", false},
      {"v1.6.5", "v1.6.4", false},     {"v1.6.5", "v2", true},
      {"v1.6.5", "v01.06.06", true},   {"v1.6.5", "+1.6.6", true},
      {"v1.6.5", "v1..6", false},      {"v1.6.5", "", false},
      {"v1.6.5", "vv1.7.0", false},    {"v1.6.5", "v1.6.99999999999999999999", false},
      {"v1.6.5", "V1.7.0", false},     {"1.6.5", "v1.6.5.1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewVersionAvailable(c.current, c.latest), c.newer) << c.current << " " << c.latest;
  }
}

TEST(ReleaseVersions, ThePlatformOfThisBuild) {
  EXPECT_EQ(releasePlatform().segment, "linux-amd64");
  EXPECT_EQ(releasePlatform().executable, "vokt");
}

// Runs the check against the store and returns what it wrote.
std::string Check(const std::string& base) {
  std::FILE* out = std::tmpfile();
  checkNewVersion(base, out);
  std::rewind(out);
  std::string text;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  return text;
}

// The notice reaches the terminal whatever command runs, so a document with control characters
// in it must not rewrite the screen: what the store wrote is shown in its visible form.
TEST(ReleaseCheck, ShowsTheStoreTextVisible) {
  FakeServer store;
  // A version newer at its first part, whatever follows it, and a date and an address with an
  // escape sequence, a bell, a line feed and C1 controls.
  store.SetDefault(FakeResponse::Json(
      200, R"({"version":"v9.\u001b[2J","releaseDate":"2026\u001b]0;owned\u0007\n-12",)"
           R"("downloadUrl":"https://d/\u009b\u0085x"})"));
  EXPECT_EQ(Check(store.Url() + "/cli/release"),
            "\n发现新版本 v9.\\x1b[2J (当前版本 v1.6.5)\n发布日期: 2026\\x1b]0;owned\\a\\n-12\n"
            "下载地址: https://d/\\u009b\\u0085x\n建议您及时更新到最新版本。\n");
}

TEST(ReleaseCheck, AnnouncesOnlyANewerVersion) {
  FakeServer store;
  store.SetHandler([](const testsupport::RecordedRequest& req) {
    if (req.rawPath != "/cli/release/latest/version.json") return FakeResponse::Status(404);
    return FakeResponse::Json(
        200, R"({"version":"v1.7.0","releaseDate":"2026-12-01","downloadUrl":"https://d/x",)"
             R"("extra":1})");
  });
  EXPECT_EQ(Check(store.Url() + "/cli/release"),
            "\n发现新版本 v1.7.0 (当前版本 v1.6.5)\n发布日期: 2026-12-01\n下载地址: https://d/x\n"
            "建议您及时更新到最新版本。\n");
  auto req = store.LastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_FALSE(req.HasHeader("Authorization"));

  // Missing keys print as empty; keys match without regard to case.
  store.SetHandler([](const testsupport::RecordedRequest&) {
    return FakeResponse::Json(200, R"({"VERSION":"2.0.0"})");
  });
  EXPECT_EQ(
      Check(store.Url() + "/cli/release"),
      "\n发现新版本 2.0.0 (当前版本 v1.6.5)\n发布日期: \n下载地址: \n建议您及时更新到最新版本。\n");

  // The body counts whatever the status.
  store.SetHandler([](const testsupport::RecordedRequest&) {
    return FakeResponse::Json(500, R"({"version":"v9.0.0"})");
  });
  EXPECT_NE(Check(store.Url() + "/cli/release").find("v9.0.0"), std::string::npos);
}

// The check makes its one request on its own thread and starts no thread to drive it: it is
// announced even while no thread can be made.
TEST(ReleaseCheck, StartsNoThreadOfItsOwn) {
  FakeServer store;
  store.SetDefault(FakeResponse::Json(200, R"({"version":"v1.7.0"})"));
  qiz::http::SetLoopThreadStarterForTesting([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const std::string text = Check(store.Url() + "/cli/release");
  qiz::http::SetLoopThreadStarterForTesting(nullptr);
  EXPECT_NE(text.find("发现新版本 v1.7.0"), std::string::npos) << text;
}

TEST(ReleaseCheck, SilentOnEveryFailure) {
  FakeServer store;
  const FakeResponse answers[] = {
      FakeResponse::Json(200, R"({"version":"v1.6.5"})"),
      FakeResponse::Json(200, R"({"version":"v1.6.4"})"),
      FakeResponse::Status(502, "<html><body>Bad Gateway</body></html>"),
      FakeResponse::Json(200, R"({"version":7})"),
      FakeResponse::Json(200, ""),
      FakeResponse::Dropped(),
  };
  for (const auto& a : answers) {
    store.SetDefault(a);
    EXPECT_EQ(Check(store.Url() + "/cli/release"), "") << a.body;
  }
  EXPECT_EQ(Check("http://127.0.0.1:" + std::to_string(testsupport::ClosedPort())), "");
}

TEST(ReleaseCheck, StoreAddressIsSentAsConfigured) {
  FakeServer store;
  store.SetHandler([](const testsupport::RecordedRequest& req) {
    if (req.target != "/cli/a+b%41/latest/version.json") return FakeResponse::Status(404);
    return FakeResponse::Json(200, R"({"version":"v1.7.0"})");
  });
  EXPECT_NE(Check(store.Url() + "/cli/a+b%41").find("发现新版本 v1.7.0"), std::string::npos);
  EXPECT_EQ(store.LastRequest().target, "/cli/a+b%41/latest/version.json");
}

TEST(ReleaseCheck, GoesThroughTheProxyOfTheEnvironment) {
  testsupport::Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  FakeServer store;
  store.SetDefault(FakeResponse::Json(200, R"({"version":"v1.7.0"})"));
  {
    testsupport::ScopedProxyEnv env({{"HTTP_PROXY", proxy.Url()}});
    EXPECT_NE(Check(store.Url() + "/cli/release").find("v1.7.0"), std::string::npos);
  }
  ASSERT_EQ(store.RequestCount(), 1u);
  EXPECT_NE(store.LastRequest().Header("Via").find("tinyproxy"), std::string::npos);
  EXPECT_NE(proxy.Log().find(store.HostPort() + "/cli/release/latest/version.json"),
            std::string::npos);

  // A proxy that is down silences the check like a store that is down.
  testsupport::ScopedProxyEnv down(
      {{"http_proxy", "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort())}});
  EXPECT_EQ(Check(store.Url() + "/cli/release"), "");
  EXPECT_EQ(store.RequestCount(), 1u);
}

}  // namespace
}  // namespace vokt::cmd::version
