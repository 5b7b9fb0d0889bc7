// The background release notice shows what the release store wrote in its visible form: the
// notice reaches the terminal whatever command runs, so a document with control characters in
// it must not rewrite the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cmd/version/version.hpp"
#include "support/fake_server.hpp"

namespace vokt::cmd::version {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

std::string Notice(const std::string& base) {
  std::FILE* out = std::tmpfile();
  checkNewVersion(base, out);
  std::rewind(out);
  std::string text;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  return text;
}

TEST(ReleaseNotice, ShowsTheStoreTextVisible) {
  FakeServer store;
  // A version newer at its first part, whatever follows it, and a date and an address with an
  // escape sequence, a bell, a line feed and C1 controls.
  store.SetDefault(FakeResponse::Json(
      200, R"({"version":"v9.\u001b[2J","releaseDate":"2026\u001b]0;owned\u0007\n-12",)"
           R"("downloadUrl":"https://d/\u009b\u0085x"})"));
  EXPECT_EQ(Notice(store.Url() + "/cli/release"),
            "\n发现新版本 v9.\\x1b[2J (当前版本 v1.6.5)\n发布日期: 2026\\x1b]0;owned\\a\\n-12\n"
            "下载地址: https://d/\\u009b\\u0085x\n建议您及时更新到最新版本。\n");
}

}  // namespace
}  // namespace vokt::cmd::version
