// What a group command that has only subcommands does when run by itself.
//
//   cmd->Run = requireSubcommand;
#pragma once

#include "cli/command.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// Without arguments it fails with "please specify a subcommand"; with some (none of them a
// subcommand) it prints the group's help.
util::Status requireSubcommand(cli::RunContext& rc);

}  // namespace vokt::cmd
