// What an identity request must look like when the recording fake server receives it, and a
// fixture with an identity client on such a server.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "qiz/client.hpp"
#include "services/action_test_support.hpp"
#include "services/iam/client.hpp"
#include "support/fake_server.hpp"

namespace iam_test {

inline constexpr const char* kAk = "AKIAMtest";
inline constexpr const char* kSk = "iam-secret-key-of-the-test";

struct Expected {
  std::string method{};
  std::string path{};                          // as on the wire, percent-encoded
  std::map<std::string, std::string> query{};  // decoded; an empty value must travel bare
  std::string body{};                          // exact bytes; "" for none
};

// Standard Base64 of the MD5 digest, computed here rather than by the code under test.
inline std::string Md5Base64(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
  std::string out(4 * ((len + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(len));
  return out;
}

// Method, path, the exact query (bare keys without "="), the exact body with its length and
// digest, the headers every identity request carries, and the signature.
inline void CheckRequest(const testsupport::RecordedRequest& got, const Expected& want,
                         const std::string& hostPort) {
  EXPECT_EQ(got.method, want.method);
  EXPECT_EQ(got.rawPath, want.path);
  action_test::CheckQuery(got, want.query);
  action_test::CheckBody(got, want.body);
  if (!want.body.empty()) {
    EXPECT_EQ(got.Header("Content-Md5"), Md5Base64(want.body));
  }
  EXPECT_EQ(got.Header("Content-Type"), "application/json;charset=utf-8");
  EXPECT_EQ(got.HeaderCount("Content-Type"), 1u);
  EXPECT_EQ(got.Header("Host"), hostPort);
  EXPECT_EQ(got.Header("User-Agent"), qiz::DefaultUserAgent());
  EXPECT_FALSE(got.Header("x-qiz-request-id").empty());
  EXPECT_TRUE(got.Header("x-qiz-date").ends_with("Z")) << got.Header("x-qiz-date");
  action_test::CheckSignature(got, kAk, kSk);
}

// An identity client on a fake identity service. Pauses between retries are skipped, so tests
// of retried answers do not wait out the back-off.
class IamClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = services::iam::NewClientWithEndpoint(kAk, kSk, server.HostPort());
    ASSERT_TRUE(c) << c.error().message();
    cli.emplace(std::move(*c));
    cli->GetQizClient()->Sleep = [](std::chrono::milliseconds, const util::Context*) {
      return true;
    };
  }

  void Check(const testsupport::RecordedRequest& got, const Expected& want) const {
    CheckRequest(got, want, server.HostPort());
  }

  testsupport::FakeServer server;
  std::optional<services::iam::Client> cli;
};

}  // namespace iam_test
