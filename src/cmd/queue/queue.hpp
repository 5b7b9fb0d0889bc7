// The queue command group: the queues of a resource pool as a table, one queue as YAML.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/root.hpp"

namespace vokt::cmd::queue {

std::unique_ptr<cli::Command> queueCmd(Cli& c);

std::unique_ptr<cli::Command> listCmd(Cli& c);
std::unique_ptr<cli::Command> getCmd(Cli& c);

}  // namespace vokt::cmd::queue
