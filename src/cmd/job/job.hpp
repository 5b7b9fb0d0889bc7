// The job command group.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/root.hpp"

namespace vokt::cmd::job {

std::unique_ptr<cli::Command> jobCmd(Cli& c);

std::unique_ptr<cli::Command> listCmd(Cli& c);
std::unique_ptr<cli::Command> getCmd(Cli& c);
std::unique_ptr<cli::Command> stopCmd(Cli& c);
std::unique_ptr<cli::Command> deleteCmd(Cli& c);
std::unique_ptr<cli::Command> jobLogsCmd(Cli& c);
std::unique_ptr<cli::Command> execCmd(Cli& c);

}  // namespace vokt::cmd::job
