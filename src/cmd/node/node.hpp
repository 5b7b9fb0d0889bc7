// The node command group: the nodes of a resource pool, page by page.
#pragma once

#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::node {

std::unique_ptr<cli::Command> nodeCmd(Context& c);

std::unique_ptr<cli::Command> listCmd(Context& c);

// The pool whose nodes are listed: `poolID` (the --poolID value), else the profile's default
// pool (which may be empty; the node operation refuses an empty id). Managed pool ids are used
// as given.
util::Result<std::string> GetPoolID(Context& c, const std::string& poolID);

}  // namespace vokt::cmd::node
