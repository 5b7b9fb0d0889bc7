// Which pool, queue and creator a command addresses: the flag's value first, then the run's
// profile.
#pragma once

#include <string>
#include <string_view>

#include "cmd/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// Every managed pool id ("vokt-" prefix) is addressed as the one pool "vokt-serverless".
std::string normalizePoolID(std::string_view poolID);
// `pool` and `queue` are the values of the running command's --pool and --queue.
util::Result<std::string> getPoolID(Context& c, const std::string& pool);
// The pool of the resource commands (pool, queue, pod): the flag's value, else the profile's
// default pool, as it stands.
util::Result<std::string> poolOrDefault(Context& c, const std::string& pool);
util::Result<std::string> GetQueueID(Context& c, const std::string& queue);
util::Result<std::string> getUsernameFromConfig(Context& c);

}  // namespace vokt::cmd
