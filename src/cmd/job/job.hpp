// The job command group.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/root.hpp"

namespace vokt::cmd::job {

std::unique_ptr<cli::Command> jobCmd(Context& c);

std::unique_ptr<cli::Command> listCmd(Context& c);
std::unique_ptr<cli::Command> getCmd(Context& c);
std::unique_ptr<cli::Command> stopCmd(Context& c);
std::unique_ptr<cli::Command> deleteCmd(Context& c);
std::unique_ptr<cli::Command> exportCmd(Context& c);
std::unique_ptr<cli::Command> jobLogsCmd(Context& c);
std::unique_ptr<cli::Command> execCmd(Context& c);

}  // namespace vokt::cmd::job
