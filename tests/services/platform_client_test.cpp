// How the platform's request-core clients and the three-client holder are built, which endpoint
// each client is on, which client the REST family sends through, and the action-style request
// convention as it reaches a server.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "auth/signer.hpp"
#include "qiz/client.hpp"
#include "services/vokt/client/client.hpp"
#include "services/vokt/resource/client.hpp"
#include "services/vokt/resource/node.hpp"
#include "services/vokt/resource/pool.hpp"
#include "services/vokt/resource/queue.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"

namespace services::vokt::client {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::SignatureChecker;

// Tests that check a signature verify it with this same pair, so a request signed with other keys
// fails there.
constexpr const char* kAk = "AKLTpools";
constexpr const char* kSk = "pools-secret-key";

// Fixed endpoints nothing listens on: no constructor may reach them.
const Endpoints kFixed{.Global = "global.platform.example", .Beijing = "bj.platform.example"};

// Pins the whole configuration, unset fields included, so a changed default shows up here even
// when no request behaves differently.
TEST(PlatformQizClient, ConfigurationOfEveryClient) {
  auto c = NewQizClient(kAk, kSk, "", "cn-gz.platform.example", kFixed);
  ASSERT_TRUE(c) << c.error().message();
  const qiz::QizClientConfiguration& cfg = *(*c)->Config;
  EXPECT_EQ(cfg.Endpoint, "cn-gz.platform.example");
  EXPECT_EQ(cfg.Region, "bj");  // whatever region the endpoint names
  EXPECT_EQ(cfg.UserAgent, qiz::DefaultUserAgent());
  ASSERT_TRUE(cfg.Credentials);
  EXPECT_EQ(cfg.Credentials->AccessKeyId, kAk);
  EXPECT_EQ(cfg.Credentials->SecretAccessKey, kSk);
  EXPECT_EQ(cfg.Credentials->SessionToken, "");
  EXPECT_EQ(cfg.SignOption.HeadersToSign, qiz::auth::DefaultHeadersToSign());
  // The same 1800 must come back out of the signature of a sent request;
  // SendsThroughTheCallersEndpoint reads it there as expireSeconds.
  EXPECT_EQ(cfg.SignOption.ExpireSeconds, 1800);
  EXPECT_EQ(cfg.SignOption.Timestamp, 0);
  EXPECT_EQ(cfg.Retry, qiz::DefaultRetryPolicy());  // the one shared policy
  EXPECT_EQ(cfg.ConnectionTimeoutInMillis.load(), 1200000);
  EXPECT_EQ(cfg.ProxyUrl, "");
  EXPECT_EQ(cfg.BackupEndpoint, "");
  EXPECT_FALSE(cfg.CnameEnabled);
  EXPECT_FALSE(cfg.RedirectDisabled);
  EXPECT_FALSE(cfg.DisableKeepAlives);
  EXPECT_FALSE(cfg.NoVerifySSL);
  // One set limit is enough to fail this check, and the failure does not say which of the eight it
  // was.
  EXPECT_FALSE(cfg.DialTimeout || cfg.KeepAlive || cfg.ReadTimeout || cfg.WriteTimeOut ||
               cfg.TLSHandshakeTimeout || cfg.IdleConnectionTimeout || cfg.ResponseHeaderTimeout ||
               cfg.HTTPClientTimeout);
  EXPECT_FALSE(cfg.HTTPClient);
  EXPECT_FALSE(cfg.UploadRatelimit || cfg.DownloadRatelimit);
  // The signer is held through a base pointer, so its concrete type has to be tested by a cast;
  // the cast also yields null when there is no signer.
  EXPECT_NE(dynamic_cast<const qiz::auth::QizV1Signer*>((*c)->Signer.get()), nullptr);
  EXPECT_FALSE((*c)->HTTPClient);
  EXPECT_FALSE((*c)->RateLimiters[0] || (*c)->RateLimiters[1]);
}

// This fallback belongs to a single client. The three-client holder treats an empty endpoint
// differently: its default client then ends up on the Global endpoint.
TEST(PlatformQizClient, EmptyEndpointFallsBackToBeijing) {
  auto c = NewQizClient(kAk, kSk, "", "", kFixed);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ((*c)->Config->Endpoint, kFixed.Beijing);
}

TEST(PlatformQizClient, SessionTokenGivesSessionCredentials) {
  auto c = NewQizClient(kAk, kSk, "token-1", "e.example", kFixed);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ((*c)->Config->Credentials->SessionToken, "token-1");
  EXPECT_EQ((*c)->Config->Credentials->AccessKeyId, kAk);
}

// The access key is checked before the secret: with both empty, the second row still expects the
// accessKeyId message. The last two rows show that a session token does not excuse an empty key.
TEST(PlatformQizClient, KeyChecks) {
  struct Case {
    const char* ak;
    const char* sk;
    const char* token;
    const char* message;
  };
  const Case cases[] = {
      {"", kSk, "", "accessKeyId should not be empty"},
      {"", "", "", "accessKeyId should not be empty"},
      {kAk, "", "", "secretKey should not be empty"},
      {"", kSk, "token-1", "accessKeyId should not be empty"},
      {kAk, "", "token-1", "secretKey should not be empty"},
  };
  for (const auto& tc : cases) {
    // All inputs go into the trace because several rows expect the same message, which alone would
    // not identify the failing row.
    SCOPED_TRACE(std::string("ak=") + tc.ak + " sk=" + tc.sk + " token=" + tc.token);
    auto c = NewQizClient(tc.ak, tc.sk, tc.token, "e.example", kFixed);
    // Must be fatal, since the next line reads the error, which exists only in a failed result.
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), tc.message);
  }
}

// The member names do not tell the endpoint: RegionClient is on the Global one and GlobalClient on
// the Beijing one. Only DefaultClient follows the caller's endpoint, and it must be a separate
// object from both.
TEST(PlatformHolder, WithEndpointDefaultIsItsOwnClient) {
  auto h = NewClient(kAk, kSk, "cn-sh.platform.example", kFixed);
  ASSERT_TRUE(h) << h.error().message();
  ASSERT_TRUE(h->DefaultClient && h->RegionClient && h->GlobalClient);
  EXPECT_NE(h->DefaultClient, h->RegionClient);
  EXPECT_NE(h->DefaultClient, h->GlobalClient);
  EXPECT_EQ(h->DefaultClient->Config->Endpoint, "cn-sh.platform.example");
  EXPECT_EQ(h->RegionClient->Config->Endpoint, kFixed.Global);
  EXPECT_EQ(h->GlobalClient->Config->Endpoint, kFixed.Beijing);
  // Iterates over the addresses of the holder's members, so each step needs two dereferences: one
  // to the member, one to the client it holds.
  for (const auto* c : {&h->DefaultClient, &h->RegionClient, &h->GlobalClient}) {
    EXPECT_EQ((*c)->Config->Region, "bj");
    EXPECT_EQ((*c)->Config->Credentials->SessionToken, "");
  }
}

// With one object behind both members, a change made through DefaultClient is also seen through
// RegionClient, which is not so when an endpoint is given.
TEST(PlatformHolder, WithoutEndpointDefaultIsTheRegionClient) {
  auto h = NewClient(kAk, kSk, "", kFixed);
  ASSERT_TRUE(h) << h.error().message();
  EXPECT_EQ(h->DefaultClient, h->RegionClient);  // the same client, not a copy
  EXPECT_EQ(h->DefaultClient->Config->Endpoint, kFixed.Global);
  EXPECT_EQ(h->GlobalClient->Config->Endpoint, kFixed.Beijing);
}

// Covers both builders: the holder's, with both keys empty, reports the access key first, and the
// resource family's passes on the secret key message with the same text as a single client.
TEST(PlatformHolder, FirstKeyErrorIsReturnedUnchanged) {
  auto h = NewClient("", "", "e.example", kFixed);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().message(), "accessKeyId should not be empty");
  auto r = resource::NewClient(kAk, "", "", kFixed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "secretKey should not be empty");
}

// ---- Which client the REST family sends through ------------------------------------------------

constexpr const char* kEmptyPage = R"({"requestId":"r-1","result":null})";

// The other two clients stay on the fixed endpoints, so the one request counted at the fake server
// proves that the default client was used. The page's null result still counts as success.
TEST(ResourceFamilyClient, SendsThroughTheCallersEndpoint) {
  FakeServer server;
  server.SetDefault(FakeResponse::Json(200, kEmptyPage));
  auto cli = resource::NewClient(kAk, kSk, server.Url(), kFixed);
  ASSERT_TRUE(cli) << cli.error().message();
  EXPECT_EQ((*cli)->GetQizClient(), (*cli)->DefaultClient);
  EXPECT_EQ((*cli)->RegionClient->Config->Endpoint, kFixed.Global);
  EXPECT_EQ((*cli)->GlobalClient->Config->Endpoint, kFixed.Beijing);

  auto out = resource::GetResourcePool(**cli, "vokt-p1");
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(server.RequestCount(), 1u);
  const auto req = server.LastRequest();
  // The client was built from the server's Url(), yet the Host header has to carry just the host
  // and port.
  EXPECT_EQ(req.Header("Host"), server.HostPort());
  EXPECT_EQ(req.Header("User-Agent"), qiz::DefaultUserAgent());
  const auto check = SignatureChecker::ForKey(kAk, kSk).Verify(req);
  EXPECT_TRUE(check);
  EXPECT_EQ(check.expireSeconds, 1800);
}

TEST(ResourceFamilyClient, WithoutEndpointSendsToTheGlobalEndpoint) {
  FakeServer global;
  global.SetDefault(FakeResponse::Json(200, kEmptyPage));
  // The fake server takes the Global place, because an empty endpoint puts the default client
  // there. A request sent to the Beijing address instead would leave the server's count at 0.
  const Endpoints fixed{.Global = global.Url(), .Beijing = "127.0.0.1:1"};
  auto cli = resource::NewClient(kAk, kSk, "", fixed);
  ASSERT_TRUE(cli) << cli.error().message();
  auto out = resource::GetResourcePool(**cli, "vokt-p1");
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(global.RequestCount(), 1u);
}

// The switch affects only calls made after it: "a" reaches the first server and "b" the second,
// one request each.
TEST(ResourceFamilyClient, SetQizClientRedirectsLaterOperations) {
  FakeServer first, second;
  first.SetDefault(FakeResponse::Json(200, kEmptyPage));
  second.SetDefault(FakeResponse::Json(200, kEmptyPage));
  auto cli = resource::NewClient(kAk, kSk, first.Url(), kFixed);
  ASSERT_TRUE(cli) << cli.error().message();
  ASSERT_TRUE(resource::GetResourcePool(**cli, "a"));

  // A key pair of its own lets the last check tell whose credentials signed: the replacement
  // client brings its keys along with its endpoint.
  auto other = NewQizClient("AKother", "other-secret", "", second.Url(), kFixed);
  ASSERT_TRUE(other) << other.error().message();
  (*cli)->SetQizClient(*other);
  EXPECT_EQ((*cli)->GetQizClient(), *other);
  ASSERT_TRUE(resource::GetResourcePool(**cli, "b"));

  EXPECT_EQ(first.RequestCount(), 1u);
  ASSERT_EQ(second.RequestCount(), 1u);
  EXPECT_EQ(second.LastRequest().rawPath, "/api/v1/resourcepools/b");
  EXPECT_TRUE(SignatureChecker::ForKey("AKother", "other-secret").Verify(second.LastRequest()));
}

// There is no fallback to the holder's remaining clients: once the client is set to null, the
// operation returns an error result instead of dereferencing it.
TEST(ResourceFamilyClient, ClearedClientIsRefusedWithoutCrashing) {
  auto cli = resource::NewClient(kAk, kSk, "e.example", kFixed);
  ASSERT_TRUE(cli) << cli.error().message();
  (*cli)->SetQizClient(nullptr);
  auto out = resource::GetResourcePool(**cli, "p");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "The client can't be null.");
}

// ---- The action-style convention ------------------------------------------------------------

struct Echo {
  std::string Action;
};
// The one mapping serves both directions: Echo is written as the request body and read back from
// the answer.
VOKT_RECORD(Echo, VOKT_FIELD(Action, "action"));

TEST(ActionConvention, PathVersionHeaderAndActionQuery) {
  FakeServer server;
  // The key is in capitals although the field is mapped as "action": reading an answer must match
  // names without regard to case.
  server.SetDefault(FakeResponse::Json(200, R"({"ACTION":"done"})"));
  auto qc = NewQizClient(kAk, kSk, "", server.Url(), kFixed);
  ASSERT_TRUE(qc) << qc.error().message();

  // The builder arrives with path, version header and action query already set; the caller's
  // thingId is added beside the action and does not replace it.
  auto builder = NewActionRequest(*qc, "POST", "DescribeThings");
  builder.WithQueryParam("thingId", "t-1").WithBody(Echo{.Action = "x<y"});
  auto out = DoRequest<Echo>(builder);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Action, "done");

  const auto req = server.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.rawPath, "/");
  EXPECT_EQ(req.Header("version"), "v2");
  // Header() alone would not reveal a version header sent twice.
  EXPECT_EQ(req.HeaderCount("version"), 1u);
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeThings"}, {"thingId", "t-1"}}));
  EXPECT_EQ(req.body, R"({"action":"x\u003cy"})");
  EXPECT_TRUE(SignatureChecker::ForKey(kAk, kSk).Verify(req));
}

}  // namespace
}  // namespace services::vokt::client
