// The pool command group: list the resource pools, show one, choose the profile's defaults.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cmd/context.hpp"

namespace vokt::cmd::pool {

std::unique_ptr<cli::Command> poolCmd(Context& c);

std::unique_ptr<cli::Command> listCmd(Context& c);
std::unique_ptr<cli::Command> getCmd(Context& c);
std::unique_ptr<cli::Command> setCmd(Context& c);

// Pads `text` with blanks on the right up to a display width where every character above
// U+1FFF (and every invalid byte) takes two columns; a wider text is returned unchanged.
std::string padString(std::string_view text, size_t width);

// "YYYY-MM-DD HH:MM:SS" of the instant in UTC.
std::string formatUTC(int64_t unixSeconds);

}  // namespace vokt::cmd::pool
