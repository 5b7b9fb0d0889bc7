// The client module of the version-2 pool and queue families: the three-client holder and the
// construction of its request-core clients, behaving exactly like services/vokt/client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

namespace services::vokt::v2::client {

inline constexpr const char* kRegion = "bj";
inline constexpr int64_t kConnectionTimeoutInMillis = 1200000;  // 20 minutes

struct Client {
  // The client on the caller's endpoint, or RegionClient itself when the caller gave none.
  std::shared_ptr<qiz::QizClient> DefaultClient;
  std::shared_ptr<qiz::QizClient> RegionClient;  // on the global endpoint
  std::shared_ptr<qiz::QizClient> GlobalClient;  // on the Beijing-region endpoint
};

// A request-core client on endpoint (fixed.Beijing when empty); see services/vokt/client.
util::Result<std::shared_ptr<qiz::QizClient>> NewQizClient(const std::string& accessKeyId,
                                                           const std::string& secretKey,
                                                           const std::string& sessionToken,
                                                           const std::string& endpoint,
                                                           const Endpoints& fixed);

// The three clients; the first error is returned unchanged.
util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed);

}  // namespace services::vokt::v2::client
