// Which pool, queue and creator a job command addresses: flags first, then the current profile.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cmd/root.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

// Every managed pool id ("vokt-" prefix) is addressed as the one pool "vokt-serverless".
std::string normalizePoolID(std::string_view poolID);
util::Result<std::string> getPoolID(Context& c, const cli::Command& cmd);
util::Result<std::string> GetQueueID(const cli::Command& cmd);
util::Result<std::string> getUsernameFromConfig();
std::string normalizeJobFramework(std::string_view framework);

}  // namespace vokt::cmd::job
