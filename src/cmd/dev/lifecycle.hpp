// How the commands that act on one instance are made: the record shared with the handler, the
// command with exactly one argument, the handler calling the record's run.
#pragma once

#include <memory>

#include "cli/command.hpp"

namespace vokt::cmd::dev {

// Makes the record, binds it to a new command and returns both; the handler keeps the record.
template <class Record>
std::unique_ptr<cli::Command> oneInstanceCommand(std::shared_ptr<Record> rec, const char* use,
                                                 const char* short_help) {
  auto cmd = std::make_unique<cli::Command>(use, short_help);
  cmd->Args = cli::ExactArgs(1);
  rec->cmd = cmd.get();
  cmd->Run = [rec](cli::RunContext& rc) { return rec->run(rc.io, rc.args[0]); };
  return cmd;
}

}  // namespace vokt::cmd::dev
