// The head of the dev and service commands that act on one instance or service: exactly one
// argument, its id, which the command copies into its options record before it runs.
//
//   auto cmd = NewIdCmd(c, "get <serviceID>", "...", &GetOptions::serviceID, runGet);
//   auto& o = cmd->Options<GetOptions>();
//   cmd->Flags().String("output", 'o', "", "...", &o.output);
#pragma once

#include <memory>
#include <string>

#include "cli/args.hpp"
#include "cli/command.hpp"
#include "cli/io.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// The command's options record is an O, whose member `id` takes the argument; running it runs
// run(c, options, io). The caller declares the command's flags on it.
template <class O, class Context>
std::unique_ptr<cli::Command> NewIdCmd(Context& c, const char* use, const char* shortHelp,
                                       std::string O::*id,
                                       util::Status (*run)(Context&, const O&, cli::Io&)) {
  auto cmd = std::make_unique<cli::Command>(use, shortHelp);
  cmd->Args = cli::ExactArgs(1);
  O& o = cmd->Options<O>();
  cmd->Run = [&c, &o, id, run](cli::RunContext& rc) {
    o.*id = rc.args[0];
    return run(c, o, rc.io);
  };
  return cmd;
}

}  // namespace vokt::cmd
