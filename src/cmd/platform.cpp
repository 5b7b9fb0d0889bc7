/*
 * Builds the platform clients from the shared key id, secret and endpoint as they stand at the
 * moment of the call, plus the endpoints from the settings, so the shared values must be set
 * before a client is requested.
 */
#include "cmd/platform.hpp"

#include "cmd/root.hpp"
#include "common/settings.hpp"

namespace vokt::cmd {

services::vokt::Endpoints PlatformEndpoints() {
  const auto& s = common::GetSettings();
  return {.Global = s.platformGlobalEndpoint, .Beijing = s.platformBeijingEndpoint};
}

util::Result<std::shared_ptr<services::vokt::Interface>> NewPlatformClient() {
  return services::vokt::NewClient(sharedAccessKeyID, sharedSecretAccessKey, sharedEndpoint,
                                   PlatformEndpoints());
}

util::Result<std::shared_ptr<services::vokt::v2::Interface>> NewPlatformV2Client() {
  return services::vokt::v2::NewClient(sharedAccessKeyID, sharedSecretAccessKey, sharedEndpoint,
                                       PlatformEndpoints());
}

}  // namespace vokt::cmd
