#include "services/vokt/resource/client.hpp"

namespace services::vokt::resource {

util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed) {
  auto holder = client::NewClient(accessKeyId, secretKey, endpoint, fixed);
  if (!holder) return util::PassUp(holder);
  return std::make_shared<Client>(std::move(*holder));
}

}  // namespace services::vokt::resource
