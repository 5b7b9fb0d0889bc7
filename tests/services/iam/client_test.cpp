// The identity client: its construction and configuration, and the user look-up against a
// recording fake identity service (found, not found, refused names, failed answers).
#include <gtest/gtest.h>

#include <string>

#include "auth/signer.hpp"
#include "codec/json.hpp"
#include "http/client.hpp"
#include "iam_test_support.hpp"
#include "qiz/errors.hpp"
#include "services/iam/api/user.hpp"
#include "services/iam/client.hpp"
#include "support/fake_server.hpp"

namespace iam = services::iam;
using iam_test::Expected;
using iam_test::kAk;
using iam_test::kSk;
using testsupport::FakeResponse;

namespace {

// Both keys are required, and the access key id is reported first: the first row leaves both keys
// empty and still expects the message about accessKeyId. The endpoint is the same in each row, so
// a row differs from its neighbours in its keys alone.
TEST(IamNewClient, KeyChecks) {
  struct Case {
    const char* ak;
    const char* sk;
    const char* want;
  };
  const Case cases[] = {
      {"", "", "accessKeyId should not be empty"},  // the access key id is looked at first
      {"", "sk", "accessKeyId should not be empty"},
      {"ak", "", "secretKey should not be empty"},
  };
  for (const auto& c : cases) {
    auto got = iam::NewClientWithEndpoint(c.ak, c.sk, "iam.example");
    // Stops the test if a client was built after all, since the next line reads an error that
    // exists only on a failed result.
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// Pins the defaults a client gets when nothing but the keys and the endpoint is given. A changed
// default in the core configuration fails here first, so update the matching line together with
// it.
TEST(IamNewClient, Configuration) {
  auto c = iam::NewClientWithEndpoint(kAk, kSk, "https://iam.example:8443");
  ASSERT_TRUE(c) << c.error().message();
  const auto& core = c->GetQizClient();
  ASSERT_TRUE(core);
  EXPECT_EQ(c->GetQizClientConfig(), core->Config);  // the core's own, not a copy
  const qiz::QizClientConfiguration& cfg = *core->Config;
  // The endpoint is stored as given, with its scheme and port, and is not split or normalised.
  EXPECT_EQ(cfg.Endpoint, "https://iam.example:8443");
  EXPECT_EQ(cfg.Region, "bj");
  EXPECT_EQ(cfg.UserAgent, qiz::DefaultUserAgent());
  ASSERT_TRUE(cfg.Credentials);
  EXPECT_EQ(cfg.Credentials->AccessKeyId, kAk);
  EXPECT_EQ(cfg.Credentials->SecretAccessKey, kSk);
  EXPECT_EQ(cfg.Credentials->SessionToken, "");
  EXPECT_EQ(cfg.SignOption.HeadersToSign, qiz::auth::DefaultHeadersToSign());
  EXPECT_EQ(cfg.SignOption.Timestamp, 0);
  // 1800 seconds is a signature lifetime of half an hour.
  EXPECT_EQ(cfg.SignOption.ExpireSeconds, 1800);
  EXPECT_EQ(cfg.Retry, qiz::DefaultRetryPolicy());
  // The value is read with load(), unlike the plain fields around it. At 1000 to the second,
  // 1200000 is 1200 seconds, or 20 minutes.
  EXPECT_EQ(cfg.ConnectionTimeoutInMillis.load(), 1200000);
  EXPECT_EQ(cfg.ProxyUrl, "");
  EXPECT_EQ(cfg.BackupEndpoint, "");
  // The switches are joined with ||, so one that is on fails the line without saying which. A new
  // switch that is off by default belongs in this chain.
  EXPECT_FALSE(cfg.CnameEnabled || cfg.RedirectDisabled || cfg.DisableKeepAlives ||
               cfg.NoVerifySSL);
  // Works like the switches above: each timeout must test false, meaning that none is set by the
  // constructor.
  EXPECT_FALSE(cfg.DialTimeout || cfg.KeepAlive || cfg.ReadTimeout || cfg.WriteTimeOut ||
               cfg.TLSHandshakeTimeout || cfg.IdleConnectionTimeout || cfg.ResponseHeaderTimeout ||
               cfg.HTTPClientTimeout);
  EXPECT_FALSE(cfg.HTTPClient);
  EXPECT_FALSE(cfg.UploadRatelimit || cfg.DownloadRatelimit);
  // The pointer form of dynamic_cast gives nullptr both for an empty Signer and for one of another
  // type, so this one line checks that a signer is set and that it is the V1 signer.
  EXPECT_NE(dynamic_cast<const qiz::auth::QizV1Signer*>(core->Signer.get()), nullptr);
  EXPECT_FALSE(core->HTTPClient);  // requests go through the shared HTTP client
  // Both limiter slots stay empty, in step with the two unset rate limits of the configuration.
  EXPECT_FALSE(core->RateLimiters[0] || core->RateLimiters[1]);
}

// An empty endpoint does not fail construction and is kept as it is, whereas an empty key is
// refused. The second half checks that building another client leaves the process-wide HTTP client
// in place.
TEST(IamNewClient, EmptyEndpointIsAcceptedAndSecondClientReusesTheSharedTransport) {
  auto first = iam::NewClientWithEndpoint(kAk, kSk, "");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->GetQizClientConfig()->Endpoint, "");
  // Taken after the first client exists and before the second is built, so the comparison below
  // shows what the second construction did to it.
  const auto shared = qiz::http::SharedClient();
  ASSERT_TRUE(shared);
  // Other keys and another endpoint are used, so a transport that depended on either would show up
  // as a different pointer.
  auto second = iam::NewClientWithEndpoint("other", "other-secret", "iam2.example");
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(qiz::http::SharedClient(), shared);
  // Only the transport is shared. The cores hold credentials and endpoint, so they must be
  // separate objects.
  EXPECT_NE(first->GetQizClient(), second->GetQizClient());
}

// Just two fields are set, so the expected text also shows how unset ones are written: empty
// texts, a false and year-1 times are sent, while the unset LastLoginTime has no key at all.
TEST(IamNewBodyFromStruct, CompactJsonWithItsDigest) {
  iam::api::UserModel user;
  user.Id = "u-1";
  user.Name = "<alice>";
  auto body = iam::NewBodyFromStruct(user);
  ASSERT_TRUE(body) << body.error().message();
  const std::string want =
      R"({"id":"u-1","name":"\u003calice\u003e","createTime":"0001-01-01T00:00:00Z",)"
      R"("description":"","enabled":false,"contact":"","joinTime":"0001-01-01T00:00:00Z"})";
  EXPECT_EQ((*body)->Size(), static_cast<int64_t>(want.size()));
  EXPECT_EQ((*body)->ContentMD5(), iam_test::Md5Base64(want));
  // The buffer has eight spare bytes, so a body that runs too long is seen as such instead of
  // being cut at the expected length.
  std::string read(want.size() + 8, '\0');
  auto n = (*body)->Read(read);
  ASSERT_TRUE(n);
  // Drops the unused zero bytes at the end, which would otherwise make the comparison fail.
  read.resize(*n);
  EXPECT_EQ(read, want);
}

using IamGetUserTest = iam_test::IamClientTest;

TEST_F(IamGetUserTest, FoundUserIsDecoded) {
  // The answer also holds mfaBound and a nested tags array, which the checks below do not look at.
  // Their presence must not make the decode fail.
  server.Enqueue(FakeResponse::Json(200, R"({
      "id": "9b1c2d3e4f5a",
      "name": "alice",
      "createTime": "2024-03-01T08:30:00Z",
      "description": "ml team",
      "enabled": true,
      "contact": "alice@corp.example",
      "joinTime": "2024-03-02T10:00:00.5+08:00",
      "lastLoginTime": "2025-11-30T23:59:59Z",
      "mfaBound": false,
      "tags": [{"k": "v"}]
  })")
                     .WithHeader("x-qiz-request-id", "req-77"));

  auto user = cli->GetUser("alice");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->Id, "9b1c2d3e4f5a");
  EXPECT_EQ(user->Name, "alice");
  // Format writes the time back as text, so comparing it with the answer's own text shows that
  // nothing was lost on the way, including the half second in joinTime.
  EXPECT_EQ(user->CreateTime.Format(), "2024-03-01T08:30:00Z");
  EXPECT_EQ(user->Description, "ml team");
  EXPECT_TRUE(user->Enabled);
  EXPECT_EQ(user->Contact, "alice@corp.example");
  EXPECT_EQ(user->JoinTime.Format(), "2024-03-02T10:00:00.5+08:00");  // the offset is kept
  EXPECT_EQ(user->LastLoginTime.Format(), "2025-11-30T23:59:59Z");

  ASSERT_EQ(server.RequestCount(), 1u);
  // Query and body are left out of the braces and so are empty. That means the request must have
  // none, not that they go unchecked. Check also covers the headers and the signature.
  Check(server.LastRequest(), {.method = "GET", .path = "/v1/user/alice"});
}

TEST_F(IamGetUserTest, NameIsPercentEncodedOnTheWireAndSigned) {
  server.Enqueue(FakeResponse::Json(200, R"({"id":"u-2"})"));
  // The name is given as UTF-8 bytes. The space after \xa0 also ends that escape; a hex digit
  // there would be read as part of it.
  auto user = cli->GetUser("\xe5\xbc\xa0 san+1");  // "张 san+1"
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->Id, "u-2");
  // The three bytes of the first character become %E5%BC%A0, the space becomes %20 and the plus
  // %2B. The path is compared undecoded, as the server received it.
  Check(server.LastRequest(), {.method = "GET", .path = "/v1/user/%E5%BC%A0%20san%2B1"});
}

// Keys absent from a 200 answer are not an error. Callers can recognise a time that was not sent
// with IsZero.
TEST_F(IamGetUserTest, MissingKeysKeepZeroValues) {
  server.Enqueue(FakeResponse::Json(200, R"({"id":"u-3","name":"bob"})"));
  auto user = cli->GetUser("bob");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->Id, "u-3");
  EXPECT_EQ(user->Description, "");
  EXPECT_FALSE(user->Enabled);
  EXPECT_TRUE(user->CreateTime.IsZero());
  EXPECT_TRUE(user->LastLoginTime.IsZero());
}

TEST_F(IamGetUserTest, UnknownUserIsTheServiceError) {
  // Code, message and request id come from this body. The body has no status, so the StatusCode
  // checked below comes from the HTTP answer itself.
  server.Enqueue(FakeResponse::Json(
      404, R"({"code":"NoSuchEntity","message":"user carol not found","requestId":"rq-404"})"));
  auto user = cli->GetUser("carol");
  ASSERT_FALSE(user);
  // As gives nullptr when the error is of another kind, hence the check before se is used.
  const auto* se = user.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr) << user.error().message();
  EXPECT_EQ(se->Code, "NoSuchEntity");
  EXPECT_EQ(se->Message, "user carol not found");
  EXPECT_EQ(se->RequestId, "rq-404");
  EXPECT_EQ(se->StatusCode, 404);
  EXPECT_EQ(user.error().message(),
            "[Code: NoSuchEntity; Message: user carol not found; RequestId: rq-404]");
  EXPECT_EQ(server.RequestCount(), 1u);  // not retried
}

// Each row scripts the server's answers and then makes one GetUser call, which shows whether the
// core retried and which kind of error the caller gets.
TEST_F(IamGetUserTest, FailedAnswers) {
  struct Case {
    const char* name;
    std::vector<FakeResponse> answers;
    size_t requests;       // how many tries reach the service
    const char* code;      // of the QizServiceError; nullptr: no service error
    const char* contains;  // in the error message
  };
  // The internal error row queues four equal answers, one for the first try and three for the
  // retries, hence 4 requests. The other rows end after one request, including the 200 answers
  // that cannot be decoded.
  const std::vector<Case> cases = {
      {"access denied is not retried",
       {FakeResponse::Json(403, R"({"code":"AccessDenied","message":"no","requestId":"r"})")},
       1,
       "AccessDenied",
       "AccessDenied"},
      {"an internal error is retried three times, then reported",
       {FakeResponse::Json(500, R"({"code":"InternalError","message":"x","requestId":"r"})"),
        FakeResponse::Json(500, R"({"code":"InternalError","message":"x","requestId":"r"})"),
        FakeResponse::Json(500, R"({"code":"InternalError","message":"x","requestId":"r"})"),
        FakeResponse::Json(500, R"({"code":"InternalError","message":"x","requestId":"r"})")},
       4,
       "InternalError",
       "InternalError"},
      {"an error body that is not JSON",
       {FakeResponse::Status(400, "<html>bad gateway</html>")},
       1,
       "MalformedJSON",
       "MalformedJSON"},
      {"a time that is not RFC 3339 fails the decode",
       {FakeResponse::Json(200, R"({"id":"u","createTime":"2024-03-01 08:30:00"})")},
       1,
       nullptr,
       "2024-03-01 08:30:00"},
      {"an empty success body fails the decode",
       {FakeResponse::Status(200, "")},
       1,
       nullptr,
       "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous row's requests. Without it the second row would count 1 + 4 = 5
    // requests instead of 4.
    server.Clear();
    for (const auto& a : c.answers) server.Enqueue(a);
    auto user = cli->GetUser("dave");
    ASSERT_FALSE(user);
    EXPECT_EQ(server.RequestCount(), c.requests);
    const auto* se = user.error().As<qiz::QizServiceError>();
    // Rows without a code got a 200 answer and failed while decoding it, so the error must not
    // pass for one the service reported.
    if (c.code != nullptr) {
      ASSERT_NE(se, nullptr) << user.error().message();
      EXPECT_EQ(se->Code, c.code);
    } else {
      EXPECT_EQ(se, nullptr) << user.error().message();
    }
    EXPECT_NE(user.error().message().find(c.contains), std::string::npos) << user.error().message();
    // The signing key must not show up in the message, whichever way the call failed.
    EXPECT_EQ(user.error().message().find(kSk), std::string::npos);
  }
}

// Its own test: the first request to a fresh server opens a fresh connection, so no
// connection kept alive from an earlier answer is dropped (which libcurl would retry silently).
TEST_F(IamGetUserTest, DroppedConnectionsEndInTheClientError) {
  // One dropped answer for each try, so the retries run out without a single reply.
  for (int i = 0; i < 4; ++i) server.Enqueue(FakeResponse::Dropped());
  auto user = cli->GetUser("dave");
  ASSERT_FALSE(user);
  EXPECT_EQ(server.RequestCount(), 4u);  // the first try and three retries
  // No reply means there is no code or request id to report, so the caller gets the client kind of
  // error and not the service kind.
  EXPECT_NE(user.error().As<qiz::QizClientError>(), nullptr) << user.error().message();
  EXPECT_EQ(user.error().As<qiz::QizServiceError>(), nullptr);
  // Only the start is fixed, because the rest of the text is the transport's own account of the
  // failure.
  EXPECT_TRUE(user.error().message().starts_with("execute http request failed! Retried 3 times"))
      << user.error().message();
  EXPECT_EQ(user.error().message().find(kSk), std::string::npos);
}

TEST_F(IamGetUserTest, SucceedsAfterARetriedServerError) {
  // A 503 is retried like a 500. The retry takes the next answer in the queue, so the caller sees
  // just the success.
  server.Enqueue(FakeResponse::Json(503, R"({"code":"ServiceUnavailable","message":"busy"})"));
  server.Enqueue(FakeResponse::Json(200, R"({"id":"u-5"})"));
  auto user = cli->GetUser("erin");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->Id, "u-5");
  ASSERT_EQ(server.RequestCount(), 2u);
  // The retry is checked as strictly as the first try: it needs its full headers and a valid
  // signature too.
  for (const auto& r : server.Requests()) Check(r, {.method = "GET", .path = "/v1/user/erin"});
}

// These characters could end the segment, start a query or fragment, or move the path elsewhere.
// They are refused, not encoded, unlike the space and plus sign, which GetUser encodes and sends.
TEST_F(IamGetUserTest, NamesThatWouldLeaveTheirSegmentAreRefusedBeforeSending) {
  struct Case {
    std::string name;
    std::string want;
  };
  const std::string segment =
      " is not a valid path segment: it must not contain \"/\", \"\\\", \"?\", \"#\", \"%\" or "
      "control characters, nor be \".\" or \"..\"";
  // The message quotes the name with escapes. The three characters a\b appear as a\\b, and a
  // carriage return and newline appear as the letters \r\n, so no raw control character gets into
  // the message.
  const Case cases[] = {
      {"", "userName should not be empty"},
      {"..", "userName \"..\"" + segment},
      {".", "userName \".\"" + segment},
      {"a/b", "userName \"a/b\"" + segment},
      {"../group", "userName \"../group\"" + segment},
      {"a?x=1", "userName \"a?x=1\"" + segment},
      {"a#b", "userName \"a#b\"" + segment},
      {"a%2Fb", "userName \"a%2Fb\"" + segment},
      {"a\\b", "userName \"a\\\\b\"" + segment},
      {"a\r\nb", "userName \"a\\r\\nb\"" + segment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto user = cli->GetUser(c.name);
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), c.want);
  }
  // The loop neither queues answers nor clears the server, so one zero after it covers all ten
  // names.
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The operation function works with any sender of the core's interface, here the core client
// itself rather than the identity client.
TEST_F(IamGetUserTest, OperationFunctionTakesAnySender) {
  server.Enqueue(FakeResponse::Json(200, R"({"id":"u-6"})"));
  auto user = iam::api::GetUser(*cli->GetQizClient(), "frank");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->Id, "u-6");
  // The request is the same as through the identity client, signature included, so headers and
  // signing are the work of the core.
  Check(server.LastRequest(), {.method = "GET", .path = "/v1/user/frank"});
}

}  // namespace
