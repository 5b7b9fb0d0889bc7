// The job command group.
#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cmd/context.hpp"

namespace vokt::cmd::job {

// The flags of the job group itself, seen by every subcommand that defines none of that name.
struct JobOptions {
  std::string queue;  // --queue/-q (persistent)
};

std::unique_ptr<cli::Command> jobCmd(Context& c);
// The verbs of the group with their descriptions, as the group's arguments complete (the root's
// second "job" entry offers the same list).
cli::Completion completeJobVerbs(const cli::CompletionRequest& req);

// The subcommands; `group` is the record of the group's own flags.
std::unique_ptr<cli::Command> listCmd(Context& c);
std::unique_ptr<cli::Command> getCmd(Context& c, const JobOptions& group);
std::unique_ptr<cli::Command> stopCmd(Context& c, const JobOptions& group);
std::unique_ptr<cli::Command> deleteCmd(Context& c, const JobOptions& group);
std::unique_ptr<cli::Command> exportCmd(Context& c, const JobOptions& group);
std::unique_ptr<cli::Command> jobLogsCmd(Context& c);
std::unique_ptr<cli::Command> execCmd(Context& c, const JobOptions& group);

}  // namespace vokt::cmd::job
