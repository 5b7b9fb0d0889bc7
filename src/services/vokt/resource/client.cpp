/*
 * Builds the request-core clients and moves them into one shared resource client; if building them
 * fails, that error is returned at once and no Client is made.
 */
#include "services/vokt/resource/client.hpp"

namespace services::vokt::resource {

util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed) {
  VOKT_ASSIGN_OR_RETURN(auto holder, client::NewClient(accessKeyId, secretKey, endpoint, fixed));
  return std::make_shared<Client>(std::move(holder));
}

}  // namespace services::vokt::resource
