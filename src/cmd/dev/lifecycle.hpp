// How the commands that act on one instance are made: exactly one argument, the instance id,
// which the command copies into its options record before it runs.
#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "cmd/shared/id_command.hpp"
#include "util/error.hpp"

namespace vokt::cmd::dev {

// The record of a command that has no flags: the instance id alone.
struct DevIdOptions {
  std::string devID;
};

// A command whose record is an Options (with a `devID` field) and whose run is `run`; the caller
// binds its flags into cmd->Options<Options>().
template <class Options>
std::unique_ptr<cli::Command> oneInstanceCommand(Context& c, const char* use,
                                                 const char* short_help,
                                                 util::Status (*run)(Context&, const Options&,
                                                                     cli::Io&)) {
  return NewIdCmd(c, use, short_help, &Options::devID, run);
}

}  // namespace vokt::cmd::dev
