/*
 * Builds the configured clients that requests are sent through. One function turns a key pair, an
 * optional session token and an endpoint into a single client; the other calls it two or three
 * times with the same keys and gathers the results in one holder. Each failed step returns its
 * error at once, so a caller gets a complete holder or none.
 */
#include "services/vokt/v2/client/client.hpp"

#include "auth/credentials.hpp"
#include "auth/signer.hpp"

namespace services::vokt::v2::client {

util::Result<std::shared_ptr<qiz::QizClient>> NewQizClient(const std::string& accessKeyId,
                                                           const std::string& secretKey,
                                                           const std::string& sessionToken,
                                                           const std::string& endpoint,
                                                           const Endpoints& fixed) {
  // An empty token selects plain key credentials; NewClient below always passes "", so its clients
  // take that branch.
  auto credentials = sessionToken.empty()
                         ? qiz::auth::NewQizCredentials(accessKeyId, secretKey)
                         : qiz::auth::NewSessionQizCredentials(accessKeyId, secretKey, sessionToken);
  if (!credentials) return std::unexpected(credentials.error());

  auto config = std::make_shared<qiz::QizClientConfiguration>();
  // The fallback serves direct callers: NewClient passes its own endpoint on only when it is
  // non-empty.
  config->Endpoint = endpoint.empty() ? fixed.Beijing : endpoint;
  config->Region = kRegion;
  config->UserAgent = qiz::DefaultUserAgent();
  config->Credentials = std::move(*credentials);
  config->SignOption = qiz::auth::DefaultSignOptions();
  config->Retry = qiz::DefaultRetryPolicy();
  config->ConnectionTimeoutInMillis = kConnectionTimeoutInMillis;
  // The core initialises the process's shared HTTP client on first use from this
  // configuration's redirect and keep-alive switches (redirects followed, keep-alive on).
  return qiz::NewQizClient(std::move(config), std::make_shared<qiz::auth::QizV1Signer>());
}

util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed) {
  auto region = NewQizClient(accessKeyId, secretKey, "", fixed.Global, fixed);
  if (!region) return std::unexpected(region.error());
  auto global = NewQizClient(accessKeyId, secretKey, "", fixed.Beijing, fixed);
  if (!global) return std::unexpected(global.error());

  Client c;
  c.RegionClient = std::move(*region);
  c.GlobalClient = std::move(*global);
  if (endpoint.empty()) {
    // Shares the client already built, so the holder's three fields then refer to two objects.
    c.DefaultClient = c.RegionClient;
  } else {
    // A custom endpoint affects DefaultClient alone; the other two keep their fixed endpoints.
    auto own = NewQizClient(accessKeyId, secretKey, "", endpoint, fixed);
    if (!own) return std::unexpected(own.error());
    c.DefaultClient = std::move(*own);
  }
  return c;
}

}  // namespace services::vokt::v2::client
