// The request pipeline: addressing, checks, the retry policy, the send with its backup resend
// and the reply's ids.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/request.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"

namespace {

namespace api = services::kvq::api;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// ---------------------------------------------------------------------------------------------
// Addressing

TEST(KvqAddressing, EndpointBucketAndSettingsChooseTheStyle) {
  // `uri` is what an operation writes, with the bucket as its first segment. The addressing either
  // keeps it or takes the bucket off the path; the last three fields say what the request must
  // hold afterwards.
  struct Case {
    const char* name;
    std::string endpoint;
    std::string bucket;
    std::string uri;
    bool pathStyle = false;
    bool cname = false;
    bool noSettings = false;
    std::string protocol, host, wantUri;
  };
  // A known region host gets the bucket as a new first label, so "/b/k" on bj.kvq.localhost
  // becomes "/k" on b.bj.kvq.localhost. A host that already starts with another bucket has that
  // label replaced: old.bj.kvq.localhost turns into b.bj.kvq.localhost. CNAME and CDN hosts stay
  // as they are and just lose the bucket from the path. An IP address, an unknown domain and
  // requested path style keep both host and path. An endpoint without a scheme gives "http".
  const std::vector<Case> cases = {
      {"https virtual host", "https://bj.kvq.localhost", "b", "/b/k", false, false, false, "https",
       "b.bj.kvq.localhost", "/k"},
      {"key with a folder", "bj.kvq.localhost", "b", "/b/dir/k", false, false, false, "http",
       "b.bj.kvq.localhost", "/dir/k"},
      {"port kept", "http://bj.kvq.localhost:8080", "b", "/b/k", false, false, false, "http",
       "b.bj.kvq.localhost:8080", "/k"},
      {"path style asked for", "bj.kvq.localhost", "b", "/b/k", true, false, false, "http",
       "bj.kvq.localhost", "/b/k"},
      {"account operation", "bj.kvq.localhost", "", "", false, false, false, "http",
       "bj.kvq.localhost", ""},
      {"IP address", "127.0.0.1:8080", "b", "/b/k", false, false, false, "http", "127.0.0.1:8080",
       "/b/k"},
      {"foreign host", "store.other.net", "b", "/b/k", false, false, false, "http",
       "store.other.net", "/b/k"},
      {"foreign host as cname", "store.other.net", "b", "/b/k", false, true, false, "http",
       "store.other.net", "/k"},
      {"virtual host of the bucket", "b.bj.kvq.localhost", "b", "/b/k", false, false, false, "http",
       "b.bj.kvq.localhost", "/k"},
      {"virtual host of another bucket", "old.bj.kvq.localhost", "b", "/b/k", false, false, false,
       "http", "b.bj.kvq.localhost", "/k"},
      {"CDN host", "img.cdn.localhost", "b", "/b/k", false, false, false, "http",
       "img.cdn.localhost", "/k"},
      {"CDN suffix in upper case", "https://IMG.CDN.LOCALHOST", "b", "/b/k", false, false, false,
       "https", "IMG.CDN.LOCALHOST", "/k"},
      {"no domains known", "bj.kvq.localhost", "b", "/b/k", false, false, true, "http",
       "bj.kvq.localhost", "/b/k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client per case keeps the CnameEnabled flag, which is written into its configuration,
    // from reaching the next row.
    auto client = kvqtest::CoreClient(c.endpoint);
    ASSERT_TRUE(client);
    client->Config->CnameEnabled = c.cname;
    api::KvqContext ctx = kvqtest::Context();
    ctx.PathStyleEnable = c.pathStyle;
    if (c.noSettings) ctx.Settings = nullptr;
    api::KvqRequest req;
    req.SetBucket(c.bucket);
    req.SetUri(c.uri);
    api::setUriAndEndpoint(*client, req, ctx, c.endpoint);
    EXPECT_EQ(req.Protocol(), c.protocol);
    EXPECT_EQ(req.Host(), c.host);
    EXPECT_EQ(req.Uri(), c.wantUri);
  }
}

TEST(KvqAddressing, HostHelpers) {
  // The first path segment is cut off. When nothing follows it the result is "/", so the request
  // path does not become empty, while an empty URI stays empty.
  EXPECT_EQ(api::getCnameUri("/b/k/x"), "/k/x");
  EXPECT_EQ(api::getCnameUri("/b"), "/");
  EXPECT_EQ(api::getCnameUri("/b/"), "/");
  EXPECT_EQ(api::getCnameUri(""), "");
  EXPECT_EQ(api::replaceEndpointByBucket("nb", "old.bj.kvq.localhost:81"),
            "nb.bj.kvq.localhost:81");
  auto s = kvqtest::Settings();
  // The region label is not examined; the bucket label is at most 64 characters.
  EXPECT_TRUE(api::isVirtualHost("b.anything.kvq.localhost:1", s.get()));
  // This limit is one more than isValidBucketName allows: 64 characters still count as a virtual
  // host here, while a bucket name ends at 63.
  EXPECT_TRUE(api::isVirtualHost(std::string(64, 'a') + ".bj.kvq.localhost", s.get()));
  EXPECT_FALSE(api::isVirtualHost(std::string(65, 'a') + ".bj.kvq.localhost", s.get()));
  EXPECT_FALSE(api::isVirtualHost("b.bj.kvq.other", s.get()));
  EXPECT_TRUE(api::isKvqHost("bj.kvq.localhost:8080", s.get()));
  EXPECT_FALSE(api::isKvqHost("b.bj.kvq.localhost", s.get()));
  EXPECT_TRUE(api::isIpHost("10.0.0.1:80"));
  EXPECT_FALSE(api::isIpHost("::1"));  // cut at the first ":"
  EXPECT_FALSE(api::isIpHost("bj.kvq.localhost"));
  // True is the answer when the host belongs to another bucket. With an empty bucket there is no
  // name to put in, so the host needs no change.
  EXPECT_FALSE(api::needCompatibleBucketAndEndpoint("b", "b.bj.kvq.localhost", s.get()));
  EXPECT_TRUE(api::needCompatibleBucketAndEndpoint("b", "c.bj.kvq.localhost", s.get()));
  EXPECT_FALSE(api::needCompatibleBucketAndEndpoint("", "c.bj.kvq.localhost", s.get()));
}

// ---------------------------------------------------------------------------------------------
// Checks

TEST(KvqChecks, BucketNames) {
  // Names have 3 to 63 characters, made of lower-case letters, digits and inner hyphens. A dot is
  // refused too; in front of a region host, "a.b" would make two labels instead of one.
  for (const std::string& bad :
       std::vector<std::string>{"ab", "-ab", "ab-", "Ab1", "a_b", std::string(64, 'a'), "a.b"}) {
    EXPECT_FALSE(api::isValidBucketName(bad)) << bad;
  }
  for (const std::string& good :
       std::vector<std::string>{"abc", "a-b", "0ab", std::string(63, 'a')}) {
    EXPECT_TRUE(api::isValidBucketName(good)) << good;
  }
}

TEST(KvqChecks, ObjectKeys) {
  // A ".." segment is refused at the start or in the middle, but "..a" passes because the whole
  // segment counts. Keys that come down to nothing or to v1 once slashes and "." segments are
  // ignored are refused too, so "./v1" fails while "v1/x" and "v2" pass.
  for (const char* bad :
       {"a/../b", "..", "", "v1", "/v1", "v1/", "/v1/", "./v1", "a/../v1", "/", "//"}) {
    auto st = api::validateObjectKey(bad);
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().message(), std::string("invalid object key: ") + bad);
  }
  for (const char* good : {"v1/x", "a/./b", "a//b", "k", "dir/k.zip", "v2", "..a"}) {
    EXPECT_TRUE(api::validateObjectKey(good)) << good;
  }
}

TEST(KvqChecks, DefaultContentType) {
  // The extension is looked for in the last path segment, so the dot in "dir.v2/code" does not
  // count. Matching is by case, and an unknown or missing extension falls back to
  // application/octet-stream.
  EXPECT_EQ(api::getDefaultContentType("code.zip"), "application/zip");
  EXPECT_EQ(api::getDefaultContentType("dir.v2/code"), "application/octet-stream");
  EXPECT_EQ(api::getDefaultContentType("noext"), "application/octet-stream");
  EXPECT_EQ(api::getDefaultContentType("CODE.ZIP"), "application/octet-stream");
  EXPECT_EQ(api::getDefaultContentType("a.unknownext"), "application/octet-stream");
}

// ---------------------------------------------------------------------------------------------
// Retry policy

TEST(KvqRetry, WhatIsRetried) {
  // Three retries: attempts 0 to 2 can be retried and attempt 3 cannot, which the last row shows
  // with a 500 that would otherwise pass.
  const api::KvqRetryPolicy policy(3, 20000, 300);
  struct Case {
    const char* name;
    std::shared_ptr<qiz::QizError> err;
    int attempt;
    bool want;
  };
  auto service = [](int status, const char* code) {
    return std::make_shared<qiz::QizServiceError>(code, "m", "r", status);
  };
  // Network errors are judged by their text. A cancelled or expired context is found inside the
  // message, as in "Get x: context canceled", and stops the retries, since the caller has given
  // up.
  auto network = [](const char* text) {
    return std::make_shared<qiz::QizNetworkError>(util::Error(text));
  };
  // Status and code count together: RequestExpired is retried with 401 but not with 400, and a 400
  // is retried when its code is Http400. A null error means that nothing has failed yet, so the
  // first try goes ahead.
  const std::vector<Case> cases = {
      {"before the first try", nullptr, 0, true},
      {"403", service(403, "AccessDenied"), 0, true},
      {"500", service(500, ""), 1, true},
      {"502", service(502, ""), 2, true},
      {"503", service(503, ""), 0, true},
      {"401 request expired", service(401, "RequestExpired"), 0, true},
      {"404", service(404, "NoSuchKey"), 0, false},
      {"400 Http400", service(400, "Http400"), 0, true},
      {"400 other", service(400, "InvalidArgument"), 0, false},
      {"400 request expired", service(400, "RequestExpired"), 0, false},
      {"connection refused", network("connection refused"), 0, true},
      {"cancelled", network("Get x: context canceled"), 0, false},
      {"deadline", network("context deadline exceeded"), 0, false},
      {"client error", std::make_shared<qiz::QizClientError>("x"), 0, false},
      {"retries spent", service(500, ""), 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy.ShouldRetry(c.err.get(), c.attempt), c.want) << c.name;
  }
}

TEST(KvqRetry, DelaysDoubleUpToTheCap) {
  const auto& policy = *api::DefaultKvqRetryPolicy();
  using ms = std::chrono::milliseconds;
  // The delay is 300 * 2^attempt milliseconds, held to 20000: attempt 6 would be 19200, attempt 7
  // would be 300 * 128 = 38400 and is cut.
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, 0), ms(300));
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, 1), ms(600));
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, 2), ms(1200));
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, 7), ms(20000));
  // Attempt 63 still gives the cap, so the doubling must not wrap around. Attempts outside 0 to 63
  // give no delay.
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, 63), ms(20000));
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, 64), ms(0));
  EXPECT_EQ(policy.GetDelayBeforeNextRetryInMillis(nullptr, -1), ms(0));
}

// ---------------------------------------------------------------------------------------------
// Sending

// A PUT of bucket b and key as an operation builds it.
api::KvqRequest ObjectPut(const std::string& bucket, const std::string& key,
                          std::shared_ptr<qiz::Body> body) {
  // Bucket and key are set beside the URI because the send checks them and the backup resend
  // builds a new path from them. A null `body` leaves the request without one.
  api::KvqRequest req;
  req.SetMethod("PUT");
  req.SetUri(api::getObjectUri(bucket, key));
  req.SetBucket(bucket);
  req.SetObject(key);
  req.SetIsObjectReq(true);
  if (body) req.SetBody(body);
  return req;
}

std::shared_ptr<qiz::Body> TeeBody(const std::string& data) {
  // This kind of body can be rewound, which a resend needs; qiz::NewBodyFromBytes gives one that
  // cannot.
  auto b = qiz::NewBodyFromBytesV2(data, false);
  EXPECT_TRUE(b);
  return *b;
}

TEST(KvqSend, VirtualHostRequestIsSignedAndCarriesNoRequestId) {
  FakeServer server;
  server.Enqueue(FakeResponse::Status(200).WithHeader("x-qiz-request-id", "rid-1"));
  // RegionHost instead of HostPort makes the endpoint a region name, so the bucket moves into the
  // Host header and the path holds the key alone.
  auto client = kvqtest::CoreClient(kvqtest::RegionHost(server));
  ASSERT_TRUE(client);
  auto req = ObjectPut("bkt", "dir/k 1.txt", TeeBody("hello"));
  api::KvqResponse resp;
  api::ResponseCommon common;
  api::KvqContext ctx = kvqtest::Context();
  ctx.ResponseCommon = &common;
  auto st = api::SendRequest(*client, req, resp, ctx);
  ASSERT_TRUE(st) << st.error().message();
  auto got = server.LastRequest();
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.Header("Host"), "bkt." + kvqtest::RegionHost(server));
  EXPECT_EQ(got.rawPath, "/dir/k%201.txt");
  EXPECT_EQ(got.body, "hello");
  EXPECT_FALSE(got.HasHeader("x-qiz-request-id"));
  EXPECT_TRUE(kvqtest::Signed(got));
  // The id the reply carries lands in ctx.ResponseCommon, apart from the one the client keeps in
  // the request.
  EXPECT_EQ(common.RequestId, "rid-1");
  EXPECT_EQ(common.StatusCode, 200);
  EXPECT_FALSE(req.RequestId().empty());  // the core still keeps an id of its own
}

TEST(KvqSend, InvalidBucketOrKeyIsRefusedBeforeSending) {
  FakeServer server;
  auto client = kvqtest::CoreClient(server.HostPort());
  ASSERT_TRUE(client);
  struct Case {
    std::string bucket, key, message;
  };
  // A good key is paired with the bad bucket, and a good bucket with the bad keys, so the message
  // shows which check refused the request.
  for (const Case& c : std::vector<Case>{{"Bad_Bucket", "k", "invalid bucket name: Bad_Bucket"},
                                         {"bkt", "a/../b", "invalid object key: a/../b"},
                                         {"bkt", "v1", "invalid object key: v1"}}) {
    auto req = ObjectPut(c.bucket, c.key, nullptr);
    api::KvqResponse resp;
    auto st = api::SendRequest(*client, req, resp, kvqtest::Context());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_NE(st.error().As<qiz::QizClientError>(), nullptr);
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The primary endpoint answers with `status`/`code`; the backup always succeeds.
struct BackupCase {
  const char* name;
  int status;
  std::string code;
  bool resent;
};

TEST(KvqSend, BackupEndpointGetsOneResendForServerFailures) {
  const std::vector<BackupCase> cases = {
      {"502", 502, "", true},           {"500", 500, "", true},
      {"503", 503, "", true},           {"400 Http400", 400, "Http400", true},
      {"400 other", 400, "Bad", false}, {"404", 404, "NoSuchKey", false},
  };
  // Both send paths, the buffered copy and the rewinding one, have to follow the same resend rule.
  for (const char* version : {"v1", "v2"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(version) + " " + c.name);
      FakeServer primary, backup;
      primary.SetDefault(FakeResponse::Json(
          c.status, R"({"code":")" + c.code + R"(","message":"m","requestId":"p"})"));
      backup.SetDefault(FakeResponse::Status(200).WithHeader("x-qiz-request-id", "from-backup"));
      // With zero retries the primary sees exactly one request, so what reaches the backup is the
      // resend and not another try of the policy.
      auto client = kvqtest::CoreClient(kvqtest::RegionHost(primary),
                                        api::NewKvqRetryPolicy(0, 0, 0), backup.HostPort());
      ASSERT_TRUE(client);
      auto req = ObjectPut("bkt", "dir/k", TeeBody("payload"));
      api::KvqResponse resp;
      api::KvqContext ctx = kvqtest::Context();
      ctx.ApiVersion = version;
      auto st = api::SendRequest(*client, req, resp, ctx);
      EXPECT_EQ(primary.RequestCount(), 1u);
      EXPECT_EQ(primary.LastRequest().rawPath, "/dir/k");
      if (!c.resent) {
        ASSERT_FALSE(st);
        ASSERT_NE(st.error().As<qiz::QizServiceError>(), nullptr);
        EXPECT_EQ(st.error().As<qiz::QizServiceError>()->StatusCode, c.status);
        EXPECT_EQ(backup.RequestCount(), 0u);
        continue;
      }
      ASSERT_TRUE(st) << st.error().message();
      ASSERT_EQ(backup.RequestCount(), 1u);
      auto got = backup.LastRequest();
      // The backup is an IP endpoint: path style from the operation's own bucket and key.
      EXPECT_EQ(got.rawPath, "/bkt/dir/k");
      EXPECT_EQ(got.Header("Host"), backup.HostPort());
      EXPECT_EQ(got.body, "payload");
      // Host and path differ from those of the first send, so the resend has to be signed again
      // for its own address.
      EXPECT_TRUE(kvqtest::Signed(got));
      EXPECT_EQ(resp.RequestId(), "from-backup");
    }
  }
}

TEST(KvqSend, BackupResendOfAFileBodyInBothVersions) {
  const std::string path = ::testing::TempDir() + "/kvq_backup_file_body.bin";
  // The content has to arrive whole from both sends, so the resend must begin at the start of the
  // file although the first send has read it to the end.
  const std::string content(70000, 'f');
  { std::ofstream(path, std::ios::binary) << content; }
  for (const char* version : {"v1", "v2"}) {
    for (bool primaryFails : {true, false}) {
      SCOPED_TRACE(std::string(version) + (primaryFails ? " resent" : " sent once"));
      FakeServer primary, backup;
      primary.SetDefault(primaryFails ? FakeResponse::Json(503, R"({"code":"SlowDown"})")
                                      : FakeResponse::Status(200));
      backup.SetDefault(FakeResponse::Status(200));
      auto client = kvqtest::CoreClient(primary.HostPort(), api::NewKvqRetryPolicy(0, 0, 0),
                                        backup.HostPort());
      ASSERT_TRUE(client);
      auto body = qiz::NewBodyFromFileV2(path, false);
      ASSERT_TRUE(body) << body.error().message();
      auto req = ObjectPut("bkt", "dir/k", *body);
      api::KvqResponse resp;
      api::KvqContext ctx = kvqtest::Context();
      ctx.ApiVersion = version;
      auto st = api::SendRequest(*client, req, resp, ctx);
      ASSERT_TRUE(st) << st.error().message();
      EXPECT_EQ(primary.RequestCount(), 1u);
      EXPECT_EQ(primary.LastRequest().body, content);
      if (primaryFails) {
        ASSERT_EQ(backup.RequestCount(), 1u);
        EXPECT_EQ(backup.LastRequest().body, content);
        EXPECT_TRUE(kvqtest::Signed(backup.LastRequest()));
      } else {
        EXPECT_EQ(backup.RequestCount(), 0u);
      }
      // The buffered-copy send closes the body once it is done; the rewinding one leaves it to
      // the caller.
      char c = 0;
      // Whether the read succeeds tells if the stream is still open; the number of bytes it gives
      // is not looked at.
      auto more = (*body)->Stream()->Read(std::span<char>(&c, 1));
      EXPECT_EQ(more.has_value(), std::string(version) == "v2");
    }
  }
  std::remove(path.c_str());
}

TEST(KvqSend, BackupResendEdgeCases) {
  // The blocks share these servers and nothing clears them, so the backup's count carries over:
  // the first two blocks must leave it at 0 for the third to see exactly 1.
  FakeServer primary, backup;
  primary.SetDefault(FakeResponse::Status(502));
  backup.SetDefault(FakeResponse::Status(200));
  auto noRetry = api::NewKvqRetryPolicy(0, 0, 0);

  {
    SCOPED_TRACE("no backup endpoint");
    auto client = kvqtest::CoreClient(primary.HostPort(), noRetry);
    auto req = ObjectPut("bkt", "k", TeeBody("x"));
    api::KvqResponse resp;
    EXPECT_FALSE(api::SendRequest(*client, req, resp, kvqtest::Context()));
    EXPECT_EQ(backup.RequestCount(), 0u);
  }
  {
    SCOPED_TRACE("a body that cannot be rewound");
    auto client = kvqtest::CoreClient(primary.HostPort(), noRetry, backup.HostPort());
    // The first send uses up this body and it cannot be read again, so no resend is made and the
    // primary's 502 is the result.
    auto plain = qiz::NewBodyFromBytes("x");
    ASSERT_TRUE(plain);
    auto req = ObjectPut("bkt", "k", *plain);
    api::KvqResponse resp;
    auto st = api::SendRequest(*client, req, resp, kvqtest::Context());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().As<qiz::QizServiceError>()->StatusCode, 502);
    EXPECT_EQ(backup.RequestCount(), 0u);
  }
  {
    SCOPED_TRACE("a request without body");
    auto client = kvqtest::CoreClient(primary.HostPort(), noRetry, backup.HostPort());
    auto req = ObjectPut("bkt", "k", nullptr);
    // With no body there is nothing to rewind, so a resend is possible, and it keeps this method.
    req.SetMethod("HEAD");
    api::KvqResponse resp;
    EXPECT_TRUE(api::SendRequest(*client, req, resp, kvqtest::Context()));
    ASSERT_EQ(backup.RequestCount(), 1u);
    EXPECT_EQ(backup.LastRequest().method, "HEAD");
    EXPECT_EQ(backup.LastRequest().body, "");
  }
  {
    SCOPED_TRACE("a failed backup send is the error");
    // This block has a server of its own because the shared backup succeeds. The code SlowDown
    // identifies the backup's error, since the primary answers with a bare 502.
    FakeServer failing;
    failing.SetDefault(FakeResponse::Json(503, R"({"code":"SlowDown"})"));
    auto client = kvqtest::CoreClient(primary.HostPort(), noRetry, failing.HostPort());
    auto req = ObjectPut("bkt", "k", TeeBody("x"));
    api::KvqResponse resp;
    auto st = api::SendRequest(*client, req, resp, kvqtest::Context());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().As<qiz::QizServiceError>()->Code, "SlowDown");
    EXPECT_EQ(failing.RequestCount(), 1u);
  }
}

TEST(KvqSend, OnlyExactlyV2SendsByRewinding) {
  // A body that cannot be rewound: the rewinding send gives up after the first 500, the
  // buffered-copy send retries from its copy.
  for (auto [version, wantTries] :
       std::vector<std::pair<std::string, size_t>>{{"v2", 1}, {"V2", 2}, {"v1", 2}, {"", 2}}) {
    SCOPED_TRACE(version);
    FakeServer server;
    server.Enqueue(FakeResponse::Status(500));
    server.SetDefault(FakeResponse::Status(200));
    // One retry is allowed, so a first 500 and its retry make 2 requests. The comparison with "v2"
    // is exact, and "V2" and "" take the buffered-copy send.
    auto client = kvqtest::CoreClient(server.HostPort(), api::NewKvqRetryPolicy(1, 0, 0));
    auto plain = qiz::NewBodyFromBytes("abc");
    ASSERT_TRUE(plain);
    auto req = ObjectPut("bkt", "k", *plain);
    api::KvqResponse resp;
    api::KvqContext ctx = kvqtest::Context();
    ctx.ApiVersion = version;
    (void)api::SendRequest(*client, req, resp, ctx);
    EXPECT_EQ(server.RequestCount(), wantTries);
    // A retry from a body already read would arrive without its bytes, so each request is checked
    // for the full text.
    for (const auto& r : server.Requests()) EXPECT_EQ(r.body, "abc");
  }
}

TEST(KvqSend, ResponseCommonReceivesIdsOfAFailedReplyOnly) {
  FakeServer server;
  server.SetDefault(FakeResponse::Json(403, R"({"code":"AccessDenied","message":"no"})")
                        .WithHeader("x-qiz-request-id", "rid-403")
                        .WithHeader("x-qiz-debug-id", "dbg-403"));
  // The default kind of policy retries a 403, so zero retries keep this to a single request.
  auto client = kvqtest::CoreClient(server.HostPort(), api::NewKvqRetryPolicy(0, 0, 0));
  api::ResponseCommon common;
  api::KvqContext ctx = kvqtest::Context();
  ctx.ResponseCommon = &common;
  auto req = ObjectPut("bkt", "k", nullptr);
  api::KvqResponse resp;
  auto st = api::SendRequest(*client, req, resp, ctx);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().As<qiz::QizServiceError>()->Code, "AccessDenied");
  // The ids are filled in although the call fails, so a caller can still name the refused request.
  EXPECT_EQ(common.RequestId, "rid-403");
  EXPECT_EQ(common.DebugId, "dbg-403");
  EXPECT_EQ(common.StatusCode, 403);

  // A transport failure leaves it alone.
  const int closed = testsupport::ClosedPort();
  // Nothing listens on this port, so no reply comes back to take ids from.
  auto dead =
      kvqtest::CoreClient("127.0.0.1:" + std::to_string(closed), api::NewKvqRetryPolicy(0, 0, 0));
  api::ResponseCommon untouched;
  // A value set beforehand makes a stray write visible.
  untouched.RequestId = "before";
  ctx.ResponseCommon = &untouched;
  auto req2 = ObjectPut("bkt", "k", nullptr);
  api::KvqResponse resp2;
  auto st2 = api::SendRequest(*dead, req2, resp2, ctx);
  ASSERT_FALSE(st2);
  EXPECT_NE(st2.error().As<qiz::QizClientError>(), nullptr);
  EXPECT_EQ(untouched.RequestId, "before");
  EXPECT_EQ(untouched.StatusCode, 0);
}

TEST(KvqSend, ReplyHandlersRunAfterSuccessInOrder) {
  FakeServer server;
  auto client = kvqtest::CoreClient(server.HostPort());
  auto req = ObjectPut("bkt", "k", nullptr);
  api::KvqResponse resp;
  std::vector<int> ran;
  // A handler error turns a successful reply into a failed call.
  resp.Handler.push_back([&](api::KvqResponse&) -> util::Status {
    ran.push_back(1);
    return util::Fail("first handler failed");
  });
  resp.Handler.push_back([&](api::KvqResponse&) -> util::Status {
    ran.push_back(2);
    return {};
  });
  auto st = api::SendRequest(*client, req, resp, kvqtest::Context());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "first handler failed");
  // Handlers run in the order they were added and the first failure stops the rest, so the second
  // one leaves no trace.
  EXPECT_EQ(ran, std::vector<int>{1});
}

}  // namespace
