#include "cmd/shared/platform.hpp"

#include "common/settings.hpp"

namespace vokt::cmd {

services::vokt::Endpoints PlatformEndpoints() {
  const auto& s = common::GetSettings();
  return {.Global = s.platformGlobalEndpoint, .Beijing = s.platformBeijingEndpoint};
}

}  // namespace vokt::cmd
