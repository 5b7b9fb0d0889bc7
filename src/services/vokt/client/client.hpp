// Construction of the platform's request-core clients, the three-client holder every family
// client carries, and the two request conventions every binding follows.
//
//   services::vokt::Endpoints fixed{.Global = s.platformGlobalEndpoint,
//                                   .Beijing = s.platformBeijingEndpoint};
//   VOKT_ASSIGN_OR_RETURN(auto holder, client::NewClient(ak, sk, endpoint, fixed));
//
//   api::v1::GetResourcePoolResponse out;
//   auto st = client::NewRestRequest(holder.DefaultClient, "GET", "/api/v1/resourcepools/" + id)
//                 .WithResult(&out)
//                 .Do();
//
// An operation first checks its arguments and fails with a plain message before any I/O, then
// sends exactly one request through DefaultClient and returns the decoded answer, or the error
// of the exchange (a failed status as its QizServiceError, a decoding failure as the decoder's
// error). DoRequest does that last step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "qiz/request_builder.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

namespace services::vokt::client {

// Settings of every request-core client built here.
inline constexpr const char* kRegion = "bj";                    // whatever the endpoint
inline constexpr int64_t kConnectionTimeoutInMillis = 1200000;  // 20 minutes

// The three request-core clients of a family client.
struct Client {
  // The client on the caller's endpoint, or the very client of RegionClient when the caller gave
  // none. The only one any operation sends through.
  std::shared_ptr<qiz::QizClient> DefaultClient;
  // On the platform's global endpoint; built and carried along, never sent through.
  std::shared_ptr<qiz::QizClient> RegionClient;
  // On the Beijing-region endpoint; built and carried along, never sent through.
  std::shared_ptr<qiz::QizClient> GlobalClient;
};

// A request-core client on endpoint, or on fixed.Beijing when endpoint is empty. Credentials:
// with a session token, session credentials (whose own checks apply); otherwise an empty access
// key id fails with "accessKeyId should not be empty", else an empty secret key with "secretKey
// should not be empty". Region "bj", the core's default user agent, the default headers to sign
// with 1800 s expiry, the core's shared default back-off policy, a 1200000 ms time limit, the v1
// signer, no HTTP client of its own (the process-wide shared one, initialised here on first use
// with redirects followed and keep-alive on) and no bandwidth limits. Sends nothing.
util::Result<std::shared_ptr<qiz::QizClient>> NewQizClient(const std::string& accessKeyId,
                                                           const std::string& secretKey,
                                                           const std::string& sessionToken,
                                                           const std::string& endpoint,
                                                           const Endpoints& fixed);

// RegionClient on fixed.Global, GlobalClient on fixed.Beijing and, when endpoint is not empty,
// DefaultClient on endpoint (else DefaultClient is RegionClient). No session token. The first
// error is returned unchanged and nothing partly built is handed out.
util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed);

// A family client (one that is a Client with operations of its own) built by NewClient.
template <class Family>
util::Result<std::shared_ptr<Family>> NewFamilyClient(const std::string& accessKeyId,
                                                      const std::string& secretKey,
                                                      const std::string& endpoint,
                                                      const Endpoints& fixed) {
  VOKT_ASSIGN_OR_RETURN(auto holder,
                        services::vokt::client::NewClient(accessKeyId, secretKey, endpoint, fixed));
  auto c = std::make_shared<Family>();
  static_cast<Client&>(*c) = std::move(holder);
  return c;
}

// ---- Request conventions ---------------------------------------------------------------------

// REST: method and path on client. Paths start with "/api/v1/resourcepools" or "/api/v1/aijobs";
// ids go in as whole path segments, each checked with util::CheckPathSegment
// (util/path_segment.hpp) first.
// The operation adds WithQueryParam for keys always sent, WithQueryParamFilter for keys sent
// only when non-empty, and WithBody where it has one.
qiz::RequestBuilder NewRestRequest(std::shared_ptr<qiz::QizClient> client, std::string method,
                                   std::string path);

// Action style: method (GET for a query, POST for a change) on path "/", header "version: v2"
// and query "action" set to the action's name; the operation adds its own parameters and body.
inline constexpr const char* kActionPath = "/";
inline constexpr const char* kVersionHeader = "version";
inline constexpr const char* kVersionValue = "v2";
inline constexpr const char* kActionParam = "action";
qiz::RequestBuilder NewActionRequest(std::shared_ptr<qiz::QizClient> client, std::string method,
                                     std::string action);

// Runs the declared request with a fresh R as its result record: the decoded answer, or Do's
// error unchanged.
template <class R>
util::Result<R> DoRequest(qiz::RequestBuilder& builder) {
  R result{};
  builder.WithResult(&result);
  VOKT_TRY(builder.Do());
  return result;
}
template <class R>
util::Result<R> DoRequest(qiz::RequestBuilder&& builder) {
  return DoRequest<R>(builder);
}

}  // namespace services::vokt::client
