// The identity service client: a request-core client on the identity endpoint, and one method
// per operation of the service.
//
//   auto cli = services::iam::NewClientWithEndpoint(ak, sk, settings.identityEndpoint);
//   if (!cli) return std::unexpected(cli.error());
//   auto user = cli->GetUser(name);
//   if (!user) return std::unexpected(user.error());   // a QizServiceError for a failed answer
//   use(user->Id);
//
// A Client is immutable once built and cheap to copy (copies share the one core client); it
// needs no closing. Calls are synchronous.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam {

// Settings of the request-core client every identity client carries.
inline constexpr const char* kRegion = "bj";
inline constexpr int64_t kConnectionTimeoutInMillis = 1200000;  // each request: at most 1200 s

class Client final : public qiz::Client {
 public:
  // core must not be null.
  explicit Client(std::shared_ptr<qiz::QizClient> core) : core_(std::move(core)) {}

  // The request-core client every operation sends through.
  const std::shared_ptr<qiz::QizClient>& GetQizClient() const { return core_; }

  // The request core's interface, forwarded to the core client unchanged.
  std::shared_ptr<qiz::QizClientConfiguration> GetQizClientConfig() const override;
  util::Status SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const override;
  util::Status SendRequestFromBytes(qiz::QizRequest& request, qiz::QizResponse& response,
                                    std::string_view bytes) const override;
  util::Status SendRequestV2(qiz::QizRequest& request, qiz::QizResponse& response) const override;

  // ---- Users ---------------------------------------------------------------------------------

  // GET /v1/user/<userName>: the user's id, name, times and state. An unknown user is the
  // service's QizServiceError (no result). An empty name, or one holding "/", "\", "?", "#", "%"
  // or control characters, or "." / "..", is refused before anything is sent.
  util::Result<api::GetUserResult> GetUser(const std::string& userName) const;

 private:
  std::shared_ptr<qiz::QizClient> core_;
};

// A client on endpoint (taken as given: a host, or "scheme://host", optionally with ":port";
// not checked, and no default) signing with the key pair. An empty access key id fails with
// "accessKeyId should not be empty", else an empty secret key with "secretKey should not be
// empty"; nothing is sent. Region "bj", the core's default user agent, the default headers to
// sign with the 1800 s expiry, the core's shared default back-off policy (3 retries, at most
// 20000 ms, 300 ms base), a 1200000 ms limit per request and the v1 signer, on the process-wide
// shared HTTP client (built by the first client of the process, redirects followed and
// keep-alive on; later clients reuse it).
util::Result<Client> NewClientWithEndpoint(const std::string& accessKeyId,
                                           const std::string& secretKey,
                                           const std::string& endpoint);

// The compact JSON of a record (fields in table order, keys and omissions as its table says)
// as a request body with its Content-MD5. An encoding or body error is returned unchanged.
template <class T>
util::Result<std::shared_ptr<qiz::Body>> NewBodyFromStruct(const T& value) {
  auto json = codec::json::Encode(value);
  if (!json) return std::unexpected(json.error());
  return qiz::NewBodyFromBytes(std::move(*json));
}

}  // namespace services::iam
