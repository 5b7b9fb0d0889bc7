// Helpers of the object storage tests: deployment settings whose service domain resolves to the
// loopback address (every name under "localhost" does), so virtual-host requests reach a fake
// server on 127.0.0.1, and request-core clients whose pauses between tries are not waited out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "auth/signer.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/request.hpp"
#include "services/kvq/api/retry.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"

namespace kvqtest {

inline constexpr const char* kAk = "AKKVQTEST0001";
inline constexpr const char* kSk = "kvq-secret-key-of-the-test";
inline constexpr const char* kDomain = "kvq.localhost";

inline std::shared_ptr<const services::kvq::api::ServiceSettings> Settings() {
  auto s = std::make_shared<services::kvq::api::ServiceSettings>();
  s->DefaultEndpoint = "127.0.0.1:9";
  s->ServiceDomain = kDomain;
  s->CdnSuffixes = {".cdn.localhost"};
  s->ShareLinkEndpoint = "127.0.0.1:9";
  return s;
}

// "bj.kvq.localhost:PORT": a region host of the service, on the fake server.
inline std::string RegionHost(const testsupport::FakeServer& server) {
  return "bj." + std::string(kDomain) + ":" + std::to_string(server.Port());
}

// A per-call context as the object storage client builds it.
inline services::kvq::api::KvqContext Context() {
  services::kvq::api::KvqContext ctx;
  ctx.Ctx = util::Context::Background();
  ctx.Settings = Settings();
  return ctx;
}

// A signing core client with a transport of its own on endpoint; pauses are skipped.
inline std::shared_ptr<qiz::QizClient> CoreClient(
    const std::string& endpoint,
    std::shared_ptr<qiz::RetryPolicy> retry = services::kvq::api::DefaultKvqRetryPolicy(),
    const std::string& backup = "") {
  auto config = std::make_shared<qiz::QizClientConfiguration>();
  config->Endpoint = endpoint;
  config->BackupEndpoint = backup;
  config->Region = "bj";
  config->UserAgent = qiz::DefaultUserAgent();
  config->Credentials =
      std::make_shared<qiz::auth::QizCredentials>(qiz::auth::QizCredentials{kAk, kSk, ""});
  config->SignOption = qiz::auth::DefaultSignOptions();
  config->Retry = std::move(retry);
  config->ConnectionTimeoutInMillis = 1200000;
  config->RedirectDisabled = true;
  auto client =
      qiz::NewQizClientWithExclusiveHTTPClient(config, std::make_shared<qiz::auth::QizV1Signer>());
  EXPECT_TRUE(client);
  if (!client) return nullptr;
  (*client)->Sleep = [](std::chrono::milliseconds, const util::Context*) { return true; };
  return *client;
}

// The v1 signature of a received request. The transport may add "Content-Length: 0" after
// signing a request without body.
inline ::testing::AssertionResult Signed(const testsupport::RecordedRequest& req) {
  testsupport::SignatureChecker::Options options;
  options.mayArriveUnsigned = {"content-length"};
  auto check = testsupport::SignatureChecker::ForKey(kAk, kSk, options).Verify(req);
  if (check) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << check.mismatch;
}

}  // namespace kvqtest
