// Checks shared by the development-instance and inference tests: what an action-style request
// must look like when the fake server receives it. The query, body and signature checks are
// also those of the identity tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "services/vokt/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "util/error.hpp"

namespace action_test {

inline constexpr const char* kAk = "AKIDtest";
inline constexpr const char* kSk = "secret-of-the-test";

// Fixed endpoints nobody listens on: construction must never reach them.
inline services::vokt::Endpoints UnusedEndpoints() {
  return {.Global = "127.0.0.1:9", .Beijing = "127.0.0.1:9"};
}

struct Expected {
  std::string method;
  std::map<std::string, std::string> query;  // "action" included
  std::string body;                          // exact bytes; "" for none
};

inline std::vector<std::string> RawQueryPieces(const std::string& raw) {
  std::vector<std::string> out;
  std::stringstream ss(raw);
  for (std::string piece; std::getline(ss, piece, '&');) out.push_back(piece);
  return out;
}

// The exact query: the decoded pairs, no piece more, and a key with an empty value bare, without
// "=".
inline void CheckQuery(const testsupport::RecordedRequest& got,
                       const std::map<std::string, std::string>& want) {
  EXPECT_EQ(got.QueryParams(), want) << got.rawQuery;
  const auto pieces = RawQueryPieces(got.rawQuery);
  EXPECT_EQ(pieces.size(), want.size()) << got.rawQuery;
  for (const auto& [key, value] : want) {
    if (value.empty()) {
      EXPECT_NE(std::find(pieces.begin(), pieces.end(), key), pieces.end())
          << key << " should be bare in " << got.rawQuery;
    }
  }
}

// The exact body ("" for none) with its length and digest headers; without a body neither
// header, save a zero length.
inline void CheckBody(const testsupport::RecordedRequest& got, const std::string& want) {
  EXPECT_EQ(got.body, want);
  if (want.empty()) {
    EXPECT_FALSE(got.HasHeader("Content-Length") && got.Header("Content-Length") != "0");
    EXPECT_FALSE(got.HasHeader("Content-Md5"));
  } else {
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(want.size()));
    EXPECT_FALSE(got.Header("Content-Md5").empty());
  }
}

// The signature under the key pair. The transport adds "Content-Length: 0" to a POST or PUT
// without a body after signing; a header the signer did sign is still checked.
inline void CheckSignature(const testsupport::RecordedRequest& got, const std::string& ak,
                           const std::string& sk) {
  testsupport::SignatureChecker::Options options;
  options.mayArriveUnsigned = {"content-length"};
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey(ak, sk, options).Verify(got));
}

// Method, path "/", the version header, the exact query ("action" included), the exact body
// with its headers, and the signature.
inline void CheckActionRequest(const testsupport::RecordedRequest& got, const Expected& want) {
  EXPECT_EQ(got.method, want.method);
  EXPECT_EQ(got.rawPath, "/");
  EXPECT_EQ(got.Header("version"), "v2");
  EXPECT_EQ(got.HeaderCount("version"), 1u);
  CheckQuery(got, want.query);
  CheckBody(got, want.body);
  CheckSignature(got, kAk, kSk);
}

// One operation of a family client and the request it must send; `call` gives the request id of
// the decoded result.
struct ActionCase {
  const char* name;
  std::function<util::Result<std::string>()> call;
  Expected want;
};

template <class R>
util::Result<std::string> RequestIdOf(const util::Result<R>& r) {
  if (!r) return std::unexpected(r.error());
  return r->RequestId;
}

// Each case sends exactly the one expected request and decodes the fake's answer.
inline void RunActionCases(testsupport::FakeServer& server, const std::vector<ActionCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    auto got = c.call();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, "r-1");
    ASSERT_EQ(server.RequestCount(), 1u);
    CheckActionRequest(server.LastRequest(), c.want);
  }
}

// A family client on a fake platform that answers every action with an empty success.
template <class Client, auto NewClient>
class ActionClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.SetDefault(testsupport::FakeResponse::Json(200, R"({"requestId":"r-1"})"));
    auto c = NewClient(kAk, kSk, server.HostPort(), UnusedEndpoints());
    ASSERT_TRUE(c) << c.error().message();
    cli = std::move(*c);
  }

  testsupport::FakeServer server;
  Client cli;
};

}  // namespace action_test
