// The client module of the version-2 pool and queue families. It behaves exactly like
// services/vokt/client, step for step and message for message, so it is that module under the
// version-2 namespace.
#pragma once

#include "services/vokt/client/client.hpp"

namespace services::vokt::v2::client {

using services::vokt::client::Client;
using services::vokt::client::DoRequest;
using services::vokt::client::kConnectionTimeoutInMillis;
using services::vokt::client::kRegion;
using services::vokt::client::NewActionRequest;
using services::vokt::client::NewClient;
using services::vokt::client::NewQizClient;

}  // namespace services::vokt::v2::client
