// The platform's fixed endpoints as the process's deployment settings give them. Commands take
// their clients (and these endpoints) from their context; this serves code outside a command.
#pragma once

#include "services/vokt/endpoints.hpp"

namespace vokt::cmd {

services::vokt::Endpoints PlatformEndpoints();

}  // namespace vokt::cmd
