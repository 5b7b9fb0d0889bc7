// Rules for the positional arguments of a command, checked after flags are parsed and before the
// pre-run hook.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace cli {

class Command;

using ArgRule = std::function<util::Status(const Command&, const std::vector<std::string>&)>;

// Any arguments.
ArgRule AnyArgs();
// Exactly n: "accepts %d arg(s), received %d".
ArgRule ExactArgs(int n);
// Every argument one of the command's ValidArgs values: "invalid argument %q for %q%s" with the
// argument, the command path and the suggestions (usually empty).
ArgRule OnlyValidArgs();
// Exactly n, each one of ValidArgs; the count is checked first.
ArgRule ExactValidArgs(int n);
// Between min and max, both included: "accepts %d to %d arg(s), received %d".
ArgRule RangeArgs(int min, int max);

// The rule of a command that sets none: a command with visible subcommands that is the root or has
// no handler takes no arguments (a word that names no subcommand is an "unknown command %q for
// %q%s"); any other command takes any.
util::Status DefaultArgs(const Command& cmd, const std::vector<std::string>& args);

// The visible subcommands whose names are close to a mistyped word, as a text to append to an
// error ("\n\nSimilar commands: a, b"); empty when none is close. The messages that end with it
// ("unknown command", "invalid argument") quote every word the user wrote, so they are laid out
// in lines (util::LaidOutInLines): its line breaks are the program's own.
std::string Suggestions(const Command& cmd, std::string_view typed);

}  // namespace cli
