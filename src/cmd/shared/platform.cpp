/*
 * Fills the platform clients' endpoint pair from two fields of the given settings.
 */
#include "cmd/shared/platform.hpp"

namespace vokt::cmd {

services::vokt::Endpoints PlatformEndpoints(const common::Settings& settings) {
  return {.Global = settings.platformGlobalEndpoint, .Beijing = settings.platformBeijingEndpoint};
}

}  // namespace vokt::cmd
