// Table runner for the object storage operations: each case makes one call against a recording
// fake service and states the one request that must arrive (method, path, exact query with bare
// sub-resource keys, chosen headers, exact body) and what the call must give back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "util/crypto.hpp"
#include "util/error.hpp"

namespace kvq_ops_test {

inline constexpr const char* kJsonType = "application/json;charset=utf-8";

// A header that must be absent.
inline const std::string kAbsent =
    "\x01"
    "absent";

// A string body for an operation's argument.
inline std::shared_ptr<qiz::Body> BodyOf(const std::string& text) {
  auto body = qiz::NewBodyFromString(text);
  EXPECT_TRUE(body);
  return *body;
}

struct Want {
  std::string method;
  std::string path;                            // as decoded
  std::map<std::string, std::string> query;    // exact; "" values must travel bare
  std::map<std::string, std::string> headers;  // checked ones only; kAbsent for "not sent"
  std::optional<std::string> body;             // exact bytes when given; "" means no body
};

inline std::vector<std::string> QueryPieces(const std::string& raw) {
  std::vector<std::string> out;
  std::stringstream ss(raw);
  for (std::string piece; std::getline(ss, piece, '&');) out.push_back(piece);
  return out;
}

inline std::string Base64Md5(const std::string& data) {
  return util::Base64Encode(util::Md5(data));
}

inline void CheckRequest(const testsupport::RecordedRequest& got, const Want& want) {
  EXPECT_EQ(got.method, want.method);
  EXPECT_EQ(got.DecodedPath(), want.path);
  EXPECT_EQ(got.QueryParams(), want.query) << got.rawQuery;
  const auto pieces = QueryPieces(got.rawQuery);
  EXPECT_EQ(pieces.size(), want.query.size()) << got.rawQuery;
  for (const auto& [key, value] : want.query) {
    if (value.empty()) {
      EXPECT_NE(std::find(pieces.begin(), pieces.end(), key), pieces.end())
          << key << " should be bare in " << got.rawQuery;
    }
  }
  for (const auto& [name, value] : want.headers) {
    if (value == kAbsent) {
      EXPECT_FALSE(got.HasHeader(name)) << name << ": " << got.Header(name);
    } else {
      EXPECT_EQ(got.Header(name), value) << name;
    }
  }
  EXPECT_FALSE(got.HasHeader("x-qiz-request-id"));
  if (want.body) {
    EXPECT_EQ(got.body, *want.body);
    if (want.body->empty()) {
      EXPECT_FALSE(got.HasHeader("Content-Md5"));
    } else {
      EXPECT_EQ(got.Header("Content-Length"), std::to_string(want.body->size()));
      // A digest that was sent must be the body's, unless the case states another.
      if (!want.headers.contains("Content-Md5") && got.HasHeader("Content-Md5")) {
        EXPECT_EQ(got.Header("Content-Md5"), Base64Md5(*want.body));
      }
    }
  }
  EXPECT_TRUE(kvqtest::Signed(got));
}

// One call and the request it must send. `call` returns "" on success or a text the case
// compares with `result` (a decoded member, say).
struct OpCase {
  OpCase(std::string n, std::function<util::Result<std::string>()> c, Want w, std::string r = "",
         std::optional<testsupport::FakeResponse> a = std::nullopt)
      : name(std::move(n)),
        call(std::move(c)),
        want(std::move(w)),
        result(std::move(r)),
        answer(std::move(a)) {}
  std::string name;
  std::function<util::Result<std::string>()> call;
  Want want;
  std::string result;                               // what call must return
  std::optional<testsupport::FakeResponse> answer;  // default: the fixture's
};

inline std::string Ok() { return ""; }

template <class T>
util::Result<std::string> Done(const util::Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return std::string();
}
inline util::Result<std::string> Done(const util::Status& r) {
  if (!r) return std::unexpected(r.error());
  return std::string();
}

inline void RunCases(testsupport::FakeServer& server, const std::vector<OpCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    if (c.answer) server.Enqueue(*c.answer);
    auto got = c.call();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.result);
    ASSERT_EQ(server.RequestCount(), 1u);
    CheckRequest(server.LastRequest(), c.want);
  }
}

// A call that must fail before anything is sent, with exactly this message.
struct RefusedCase {
  std::string name;
  std::function<util::Result<std::string>()> call;
  std::string message;
};

inline void RunRefused(testsupport::FakeServer& server, const std::vector<RefusedCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    auto got = c.call();
    ASSERT_FALSE(got) << "unexpected success: " << *got;
    EXPECT_EQ(got.error().message(), c.message);
    EXPECT_EQ(server.RequestCount(), 0u);
  }
}

class OperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.SetDefault(testsupport::FakeResponse::Json(200, "{}"));
    // An IP endpoint: buckets travel in the path.
    client = kvqtest::CoreClient(server.HostPort());
    ASSERT_NE(client, nullptr);
  }

  testsupport::FakeServer server;
  std::shared_ptr<qiz::QizClient> client;
};

// The names a test of the operation tables uses, for `using namespace kvq_ops_test::names;`.
namespace names {
namespace api = services::kvq::api;
using kvq_ops_test::BodyOf;
using kvq_ops_test::Done;
using kvq_ops_test::kAbsent;
using kvq_ops_test::kJsonType;
using kvq_ops_test::OpCase;
using kvq_ops_test::OperationTest;
using kvq_ops_test::RefusedCase;
using testsupport::FakeResponse;
}  // namespace names

}  // namespace kvq_ops_test
