// `dns set`: appends one address and host name record to the local hosts file.
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cmd/context.hpp"

namespace vokt::cmd::dns {

std::unique_ptr<cli::Command> dnsCmd(Context& c);

}  // namespace vokt::cmd::dns
