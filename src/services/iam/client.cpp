#include "services/iam/client.hpp"

#include <utility>

#include "auth/credentials.hpp"
#include "auth/signer.hpp"
#include "services/iam/api/user.hpp"

namespace services::iam {

std::shared_ptr<qiz::QizClientConfiguration> Client::GetQizClientConfig() const {
  return core_->GetQizClientConfig();
}

util::Status Client::SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const {
  return core_->SendRequest(request, response);
}

util::Status Client::SendRequestFromBytes(qiz::QizRequest& request, qiz::QizResponse& response,
                                          std::string_view bytes) const {
  return core_->SendRequestFromBytes(request, response, bytes);
}

util::Status Client::SendRequestV2(qiz::QizRequest& request, qiz::QizResponse& response) const {
  return core_->SendRequestV2(request, response);
}

util::Result<Client> NewClientWithEndpoint(const std::string& accessKeyId,
                                           const std::string& secretKey,
                                           const std::string& endpoint) {
  auto credentials = qiz::auth::NewQizCredentials(accessKeyId, secretKey);
  if (!credentials) return std::unexpected(credentials.error());

  auto config = std::make_shared<qiz::QizClientConfiguration>();
  config->Endpoint = endpoint;
  config->Region = kRegion;
  config->UserAgent = qiz::DefaultUserAgent();
  config->Credentials = std::move(*credentials);
  config->SignOption = qiz::auth::DefaultSignOptions();
  config->Retry = qiz::DefaultRetryPolicy();
  config->ConnectionTimeoutInMillis = kConnectionTimeoutInMillis;
  // NewQizClient builds the process-wide HTTP client from this configuration's redirect and
  // keep-alive switches (both off) on the first call of the process; later calls leave it.
  return Client(qiz::NewQizClient(std::move(config), std::make_shared<qiz::auth::QizV1Signer>()));
}

// ---- Users -----------------------------------------------------------------------------------

util::Result<api::GetUserResult> Client::GetUser(const std::string& userName) const {
  return api::GetUser(*this, userName);
}

}  // namespace services::iam
