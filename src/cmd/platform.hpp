// The platform clients a command builds from the loaded profile's keys and endpoint.
#pragma once

#include <memory>

#include "services/vokt/endpoints.hpp"
#include "services/vokt/interface.hpp"
#include "services/vokt/v2/interface.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// The platform's fixed endpoints, from the deployment settings.
services::vokt::Endpoints PlatformEndpoints();

// The facade over jobs, resources, inference services, development instances and datasets.
util::Result<std::shared_ptr<services::vokt::Interface>> NewPlatformClient();
// The facade over version-2 pools and queues.
util::Result<std::shared_ptr<services::vokt::v2::Interface>> NewPlatformV2Client();

}  // namespace vokt::cmd
