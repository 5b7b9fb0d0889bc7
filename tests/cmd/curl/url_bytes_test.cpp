// Which ASCII bytes a full URL of `vokt curl` may hold unescaped in its host and in its user
// information, byte by byte against the sets a URL reader knows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cmd/curl/curl.hpp"

namespace vokt::cmd::curl {
namespace {

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Each printable byte other than those that end an authority ("/", "?", "#", "@") and than "%",
// which starts an escape; in a host, ":" starts the port and is left out there.
TEST(CurlURLBytes, HostAndUserinfoTakeTheirOwnSets) {
  constexpr std::string_view kHostMarks = "-._~!$&'()*+,;=[]<>\"";
  constexpr std::string_view kUserinfoMarks = "-._~!$&'()*+,;=:";
  for (char c = 0x21; c < 0x7f; ++c) {
    if (std::string_view("/?#@%").contains(c)) continue;
    SCOPED_TRACE(std::string("byte ") + c);
    const std::string b(1, c);
    if (c != ':') {
      const bool hostOK = IsAlnum(c) || kHostMarks.contains(c);
      auto host = parseCurlURL("http://h" + b + "x/p");
      EXPECT_EQ(static_cast<bool>(host), hostOK) << (host ? host->host : host.error().message());
      if (!hostOK) {
        EXPECT_TRUE(host.error().message().ends_with("\" in host name"));
      }
    }
    const bool userOK = IsAlnum(c) || kUserinfoMarks.contains(c);
    auto user = parseCurlURL("http://u" + b + "v@example.com/p");
    EXPECT_EQ(static_cast<bool>(user), userOK) << (user ? user->host : user.error().message());
    if (!userOK) {
      EXPECT_TRUE(user.error().message().ends_with(": net/url: invalid userinfo"));
    }
  }
}

// "%" in user information is taken only as the start of an escape that decodes; "@" before the
// last one belongs to the user information.
TEST(CurlURLBytes, UserinfoEscapesAndInnerAt) {
  EXPECT_TRUE(parseCurlURL("http://u%41v@example.com/p"));
  EXPECT_FALSE(parseCurlURL("http://u%4v@example.com/p"));
  auto inner = parseCurlURL("http://a@b@example.com/p");
  ASSERT_TRUE(inner) << inner.error().message();
  EXPECT_EQ(inner->host, "http://example.com");
}

}  // namespace
}  // namespace vokt::cmd::curl
