// The queue command group: the queues of a resource pool as a table, one queue as YAML.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/context.hpp"

namespace vokt::cmd::queue {

std::unique_ptr<cli::Command> queueCmd(Context& c);

std::unique_ptr<cli::Command> listCmd(Context& c);
std::unique_ptr<cli::Command> getCmd(Context& c);

}  // namespace vokt::cmd::queue
