// The platform's fixed endpoints (global and Beijing) as deployment settings give them. A context
// builds its platform clients with those of its own settings; without settings given, those of
// the process.
#pragma once

#include "common/settings.hpp"
#include "services/vokt/endpoints.hpp"

namespace vokt::cmd {

services::vokt::Endpoints PlatformEndpoints(
    const common::Settings& settings = common::GetSettings());

}  // namespace vokt::cmd
