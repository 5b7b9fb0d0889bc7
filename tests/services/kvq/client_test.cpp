// The object storage client: construction, per-call contexts and the put from bytes that code
// upload uses.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/bucket.hpp"
#include "services/kvq/api/object_write.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"
#include "util/crypto.hpp"

namespace {

namespace api = services::kvq::api;
namespace kvq = services::kvq;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// Goes through the four combinations of a present and an empty key. One key without the other is
// refused with a message that names the missing one, while two empty keys are accepted and give a
// client without credentials.
TEST(KvqClient, CredentialsAreBothOrNeither) {
  struct Case {
    // An empty error means the client is expected to be created.
    std::string ak, sk, error;
  };
  for (const Case& c : std::vector<Case>{{"ak", "", "secretKey should not be empty"},
                                         {"", "sk", "accessKeyId should not be empty"},
                                         {"", "", ""},
                                         {"ak", "sk", ""}}) {
    // No request is made in this test, so nothing has to listen on that address.
    auto client = kvq::NewClient(c.ak, c.sk, "127.0.0.1:9", *kvqtest::Settings());
    if (c.error.empty()) {
      ASSERT_TRUE(client) << client.error().message();
      // The credentials must be null exactly when the keys are empty, so the comparison covers
      // both successful cases.
      EXPECT_EQ((*client)->GetQizClientConfig()->Credentials == nullptr, c.ak.empty());
    } else {
      ASSERT_FALSE(client);
      EXPECT_EQ(client.error().message(), c.error);
      EXPECT_EQ(client.error().As<qiz::QizClientError>(), nullptr);  // a plain error
    }
  }
}

// Fixes the values a caller gets who names nothing but the keys. The empty endpoint makes the
// client take the one from the settings.
TEST(KvqClient, DefaultsOfNewClient) {
  auto client = kvq::NewClient("ak", "sk", "", *kvqtest::Settings());
  ASSERT_TRUE(client);
  // The reference points into the object the result owns, so the result has to stay in scope.
  const auto& c = **client;
  auto config = c.GetQizClientConfig();
  EXPECT_EQ(config->Endpoint, "127.0.0.1:9");  // the deployment's default endpoint
  EXPECT_EQ(config->Region, "bj");
  // 1200000 milliseconds are 20 minutes.
  EXPECT_EQ(config->ConnectionTimeoutInMillis.load(), 1200000);
  EXPECT_TRUE(config->RedirectDisabled);
  EXPECT_EQ(config->SignOption.ExpireSeconds, 1800);
  EXPECT_EQ(config->Retry, api::DefaultKvqRetryPolicy());
  EXPECT_NE(c.QizClient->HTTPClient.Load(), nullptr);  // a transport of its own
  EXPECT_EQ(c.MaxParallel, 10);
  // 12582912 bytes are 12 MiB.
  EXPECT_EQ(c.MultipartSize, 12582912);
  EXPECT_EQ(c.KvqContext->ApiVersion, "v1");
  EXPECT_FALSE(c.KvqContext->PathStyleEnable);

  // Per-call contexts are derived from the client. Each takes over its version and settings, while
  // MD5 is off and the response record is null until an option sets them.
  auto ctx = c.NewKvqContext();
  EXPECT_EQ(ctx.ApiVersion, "v1");
  EXPECT_FALSE(ctx.EnableCalcMd5);
  EXPECT_TRUE(ctx.Ctx.has_value());
  EXPECT_EQ(ctx.ResponseCommon, nullptr);
  ASSERT_NE(ctx.Settings, nullptr);
  EXPECT_EQ(ctx.Settings->ServiceDomain, kvqtest::kDomain);
}

// The configuration is passed as a variable because the constructor function fills its gaps in
// place: the caller's own object holds the defaults afterwards. The second half shows what makes a
// client get a transport of its own.
TEST(KvqClient, ConfigurationDefaultsAndTransportChoice) {
  kvq::KvqClientConfiguration config;
  config.Endpoint = "127.0.0.1:9";
  // Returns below in another unit: 90 seconds become 90000 milliseconds in the connection timeout.
  config.HTTPClientTimeout = std::chrono::seconds(90);
  config.PathStyleEnable = true;
  config.Version = "v2";
  auto client = kvq::NewClientWithConfig(config);
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ(config.Retry, api::DefaultKvqRetryPolicy());  // written back
  EXPECT_EQ((*client)->GetQizClientConfig()->ConnectionTimeoutInMillis.load(), 90000);
  // A null here means that this client has no transport of its own. The timeout and the path style
  // set above are not enough to give it one.
  EXPECT_EQ((*client)->QizClient->HTTPClient.Load(), nullptr);  // the process-wide client
  auto ctx = (*client)->NewKvqContext();
  EXPECT_EQ(ctx.ApiVersion, "v2");
  EXPECT_TRUE(ctx.PathStyleEnable);

  kvq::KvqClientConfiguration limited;
  // The upload limit is the only field set, so it alone accounts for the separate transport found
  // below.
  limited.UploadRatelimit = 1024;
  auto own = kvq::NewClientWithConfig(limited);
  ASSERT_TRUE(own);
  EXPECT_EQ(limited.Version, "v1");  // written back
  EXPECT_NE((*own)->QizClient->HTTPClient.Load(), nullptr);
}

// A client whose endpoint is a region host, not a bare address, so the bucket goes into the host
// name. The fake server acts as storage, and the retry pauses are cut out.
class KvqPutFromBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = kvq::NewClient(kvqtest::kAk, kvqtest::kSk, kvqtest::RegionHost(server),
                            *kvqtest::Settings());
    ASSERT_TRUE(c) << c.error().message();
    client = *c;
    server.ActAsStorage();
    // Without this the retry test would wait out the real delays between its three requests.
    client->QizClient->Sleep = [](std::chrono::milliseconds, const util::Context*) { return true; };
  }
  FakeServer server;
  std::shared_ptr<kvq::Client> client;
};

// Follows one archive from the call to the wire and checks each part of the request that the
// service relies on.
TEST_F(KvqPutFromBytes, CodeUploadRoad) {
  server.SetDefault(FakeResponse::Status(200).WithHeader("ETag", "\"abc\""));
  const std::string archive(3000, 'z');
  auto etag = client->PutObjectFromBytes("tmp-bucket", "vokt/tempfile/77/77.zip", archive);
  ASSERT_TRUE(etag) << etag.error().message();
  // The quotes around the ETag in the header are removed before it is returned.
  EXPECT_EQ(*etag, "abc");
  ASSERT_EQ(server.RequestCount(), 1u);
  auto got = server.LastRequest();
  EXPECT_EQ(got.method, "PUT");
  // The bucket is the first label of the host, so the raw path in the next check begins with the
  // key and doesn't repeat the bucket.
  EXPECT_EQ(got.Header("Host"), "tmp-bucket." + kvqtest::RegionHost(server));
  EXPECT_EQ(got.rawPath, "/vokt/tempfile/77/77.zip");
  // The archive is 3000 times the letter z, so the type can't have been found by looking at the
  // content.
  EXPECT_EQ(got.Header("Content-Type"), "application/zip");
  EXPECT_EQ(got.Header("Content-Length"), "3000");
  EXPECT_FALSE(got.HasHeader("Content-Md5"));
  EXPECT_FALSE(got.HasHeader("x-qiz-request-id"));
  EXPECT_EQ(got.body, archive);
  EXPECT_TRUE(kvqtest::Signed(got));
}

// Two kinds of failure in a row, a 503 and a dropped connection, must both be retried within one
// call. With the final success that makes three requests.
TEST_F(KvqPutFromBytes, RetriesServerFailuresWithTheWholeBody) {
  server.Enqueue(FakeResponse::Json(503, R"({"code":"SlowDown"})"));
  server.Enqueue(FakeResponse::Dropped());
  server.SetDefault(FakeResponse::Status(200));
  ASSERT_TRUE(client->PutObjectFromBytes("bkt", "k.zip", "payload"));
  ASSERT_EQ(server.RequestCount(), 3u);
  // The body has to start again from its first byte on each try. One that went on where the last
  // try stopped would send an empty or shortened payload.
  for (const auto& r : server.Requests()) EXPECT_EQ(r.body, "payload");
}

// Covers the MD5 option and then an empty body, which is a valid upload and not an error.
TEST_F(KvqPutFromBytes, Md5OnlyWhenAnOptionAsksAndEmptyData) {
  ASSERT_TRUE(
      client->PutObjectFromBytes("bkt", "k", "data", nullptr, {api::SetEnableCalcMd5(true)}));
  // The header is the Base64 form of the raw digest bytes, not of its hexadecimal text.
  EXPECT_EQ(server.LastRequest().Header("Content-Md5"), util::Base64Encode(util::Md5("data")));

  ASSERT_TRUE(client->PutObjectFromBytes("bkt", "empty", ""));
  auto got = server.LastRequest();
  EXPECT_EQ(got.body, "");
  // Leaving the length out and stating zero are both accepted for an empty body.
  EXPECT_TRUE(got.Header("Content-Length").empty() || got.Header("Content-Length") == "0");
}

// Options are applied before the request is built, so one that fails ends the call with its own
// text behind the client's prefix, and the server sees nothing.
TEST_F(KvqPutFromBytes, FailingOptionSendsNothing) {
  api::Option failing = [](api::OptionMap&) -> util::Status { return util::Fail("boom"); };
  auto etag = client->PutObjectFromBytes("bkt", "k", "data", nullptr, {failing});
  ASSERT_FALSE(etag);
  EXPECT_EQ(etag.error().message(), "Handle kvq client options failed: KvqContext Options: boom");
  EXPECT_NE(etag.error().As<qiz::QizClientError>(), nullptr);
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The first half shows that the response record is filled in even when the call fails, which is
// when a caller most needs the request ID. The second shows that a context cancelled beforehand
// stops the call before it sends.
TEST_F(KvqPutFromBytes, ResponseCommonOptionAndCancelledContext) {
  server.SetDefault(FakeResponse::Json(404, R"({"code":"NoSuchBucket"})")
                        .WithHeader("x-qiz-request-id", "rid-404"));
  // The option stores its address, so the record must live until the call has returned.
  api::ResponseCommon common;
  auto etag =
      client->PutObjectFromBytes("bkt", "k", "d", nullptr, {api::SetResponseCommon(&common)});
  ASSERT_FALSE(etag);
  EXPECT_EQ(etag.error().As<qiz::QizServiceError>()->StatusCode, 404);
  EXPECT_EQ(common.RequestId, "rid-404");
  EXPECT_EQ(common.StatusCode, 404);

  // Drops the request of the first half, so the zero below speaks for the cancelled call alone.
  server.Clear();
  util::Context cancelled = util::Context().WithCancel();
  cancelled.Cancel();
  auto stopped = client->PutObjectFromBytesWithContext(cancelled, "bkt", "k", "d");
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.error().message().find("context canceled"), std::string::npos)
      << stopped.error().message();
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Calls the operations directly with a null context, once through the client and otherwise through
// its request core. The bucket must still end up in the host name and the signature must hold, so
// the deployment's settings have to be reachable from the core itself.
TEST(KvqClient, OperationsCalledWithoutAContextKeepTheDeployment) {
  // Two servers, so that the count on the second one tells where the share link request went.
  FakeServer server, share;
  server.SetDefault(FakeResponse::Json(200, "{}"));
  share.SetDefault(FakeResponse::Json(200, R"({"shareUrl":"u"})"));
  auto settings = *kvqtest::Settings();
  // Changes a copy of the settings, so other tests keep the shared ones.
  settings.ShareLinkEndpoint = share.HostPort();
  auto made = kvq::NewClient(kvqtest::kAk, kvqtest::kSk, kvqtest::RegionHost(server), settings);
  ASSERT_TRUE(made) << made.error().message();
  const kvq::Client& client = **made;
  // A direct caller may also hold only the client's request core.
  const qiz::Client& core = *client.QizClient;
  // The same expected host serves all cases, since each addresses the bucket "bkt".
  const std::string virtualHost = "bkt." + kvqtest::RegionHost(server);

  struct Case {
    const char* name;
    std::function<util::Status()> run;
    std::string host, path;
  };
  // Takes the core's type, so the client and its core can both be passed. The returned function
  // keeps a reference to it, which is fine as long as both outlive the table of cases.
  auto put = [](const qiz::Client& cli) {
    return [&cli]() -> util::Status {
      // The body is made anew in each run, because a put reads it to its end.
      auto body = qiz::NewBodyFromBytesV2("x", false);
      if (!body) return std::unexpected(body.error());
      auto r = api::PutObject(cli, "bkt", "dir/k", *body, nullptr, nullptr, {});
      if (!r) return std::unexpected(r.error());
      return {};
    };
  };
  const std::vector<Case> cases = {
      {"object put through the client", put(client), virtualHost, "/dir/k"},
      {"object put through its core", put(core), virtualHost, "/dir/k"},
      {"bucket read through its core",
       [&]() -> util::Status {
         // A bucket operation has no key, so its path is expected to be "/" alone.
         auto r = api::GetBucketAcl(core, "bkt", nullptr);
         if (!r) return std::unexpected(r.error());
         return {};
       },
       virtualHost, "/"},
      {"bucket probe through its core",
       [&]() -> util::Status { return api::HeadBucket(core, "bkt", nullptr).err; }, virtualHost,
       "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    auto st = c.run();
    ASSERT_TRUE(st) << st.error().message();
    auto got = server.LastRequest();
    EXPECT_EQ(got.Header("Host"), c.host);
    EXPECT_EQ(got.rawPath, c.path);
    EXPECT_TRUE(kvqtest::Signed(got));
  }

  // The share link goes to the deployment's share service.
  auto link = api::GetKvqShareLink(core, "bkt", "", "", 60, nullptr);
  ASSERT_TRUE(link) << link.error().message();
  // One request on the second server shows that the link came from the share endpoint and not from
  // the storage endpoint.
  EXPECT_EQ(share.RequestCount(), 1u);
}

// A client made without keys must leave out the Authorization header and not send an empty one.
TEST(KvqClient, AnonymousClientSendsUnsigned) {
  FakeServer server;
  auto client = kvq::NewClient("", "", server.HostPort(), *kvqtest::Settings());
  ASSERT_TRUE(client);
  ASSERT_TRUE((*client)->PutObjectFromBytes("bkt", "k", "x"));
  auto got = server.LastRequest();
  EXPECT_FALSE(got.HasHeader("Authorization"));
  EXPECT_EQ(got.rawPath, "/bkt/k");  // an IP endpoint: path style
}

}  // namespace
