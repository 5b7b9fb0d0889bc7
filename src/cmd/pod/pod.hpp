// The pod command group: the pods of one training job.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "services/vokt/api/v1/job.hpp"

namespace vokt::cmd::pod {

std::unique_ptr<cli::Command> podCmd(Context& c);

std::unique_ptr<cli::Command> listCmd(Context& c);

// The pod table: a header line, then one line per pod in the order given.
void displayPods(std::ostream& out, const std::vector<services::vokt::api::v1::OpenAPIPod>& pods);

}  // namespace vokt::cmd::pod
