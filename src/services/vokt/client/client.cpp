/*
 * Builds signed clients from a key pair and an endpoint, and prepares the requests sent through
 * them. Credentials are made first, then a client on the chosen endpoint, and three such clients
 * fill one holder. Requests are layered: the action style is a REST request on a fixed path with a
 * version header and an action parameter added. Nothing is sent here; a builder goes back to the
 * caller, who completes and runs it.
 */
#include "services/vokt/client/client.hpp"

#include <utility>

#include "auth/credentials.hpp"

namespace services::vokt::client {

namespace {

util::Result<std::shared_ptr<qiz::auth::QizCredentials>> MakeCredentials(
    const std::string& accessKeyId, const std::string& secretKey, const std::string& sessionToken) {
  // The token alone picks the kind of credentials; an empty one means a plain key pair.
  if (!sessionToken.empty()) {
    return qiz::auth::NewSessionQizCredentials(accessKeyId, secretKey, sessionToken);
  }
  return qiz::auth::NewQizCredentials(accessKeyId, secretKey);
}

}  // namespace

util::Result<std::shared_ptr<qiz::QizClient>> NewQizClient(const std::string& accessKeyId,
                                                           const std::string& secretKey,
                                                           const std::string& sessionToken,
                                                           const std::string& endpoint,
                                                           const Endpoints& fixed) {
  VOKT_ASSIGN_OR_RETURN(auto credentials, MakeCredentials(accessKeyId, secretKey, sessionToken));

  // The fallback concerns the address only: the region stays kRegion for a caller's own endpoint
  // too.
  return qiz::NewSignedQizClient(endpoint.empty() ? fixed.Beijing : endpoint, kRegion,
                                 std::move(credentials), kConnectionTimeoutInMillis);
}

util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed) {
  // Both fixed clients are built before endpoint is looked at, so bad keys fail here even when the
  // caller gave an endpoint. An empty fixed.Global ends up on fixed.Beijing through the fallback
  // in NewQizClient.
  VOKT_ASSIGN_OR_RETURN(auto region, NewQizClient(accessKeyId, secretKey, "", fixed.Global, fixed));
  VOKT_ASSIGN_OR_RETURN(auto global,
                        NewQizClient(accessKeyId, secretKey, "", fixed.Beijing, fixed));

  Client holder;
  holder.RegionClient = std::move(region);
  holder.GlobalClient = std::move(global);
  if (endpoint.empty()) {
    // Copied, not moved, so that both members share one client and RegionClient stays set.
    holder.DefaultClient = holder.RegionClient;
  } else {
    VOKT_ASSIGN_OR_RETURN(auto own, NewQizClient(accessKeyId, secretKey, "", endpoint, fixed));
    holder.DefaultClient = std::move(own);
  }
  return holder;
}

qiz::RequestBuilder NewRestRequest(std::shared_ptr<qiz::QizClient> client, std::string method,
                                   std::string path) {
  auto builder = qiz::NewRequestBuilder(std::shared_ptr<const qiz::Client>(std::move(client)));
  builder.WithMethod(std::move(method)).WithURL(std::move(path));
  return builder;
}

qiz::RequestBuilder NewActionRequest(std::shared_ptr<qiz::QizClient> client, std::string method,
                                     std::string action) {
  auto builder = NewRestRequest(std::move(client), std::move(method), kActionPath);
  // The operation's own parameters are added after these, on the returned builder.
  builder.WithHeader(kVersionHeader, kVersionValue).WithQueryParam(kActionParam, std::move(action));
  return builder;
}

}  // namespace services::vokt::client
