// `vokt completion <shell>`: prints the completion script of the whole command tree for one shell.
#pragma once

#include <memory>

#include "cli/command.hpp"

namespace vokt::cmd::completion {

// Builds the `completion` command.
std::unique_ptr<cli::Command> completionCmd();

}  // namespace vokt::cmd::completion
