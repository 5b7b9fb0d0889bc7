/*
 * Checks the positional arguments of a command and words the errors. Each factory returns a
 * closure that keeps its limits, to be called later with the command and its arguments;
 * DefaultArgs has the same signature, and Execute falls back on it when a command has no rule.
 * Errors about a mistyped word pass through FailWithSuggestions, which appends the subcommand
 * names close to it.
 */
#include "cli/args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "cli/command.hpp"
#include "util/text.hpp"

namespace cli {
namespace {

// Counts the fewest single-byte insertions, deletions and substitutions that turn a into b,
// keeping one row of the table. As round i starts, row[j] is the distance from the first i - 1
// bytes of a to the first j of b; diag saves the entry about to be overwritten. Swapped letters
// cost two: "hlep" to "help" is 2.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// A message about the word the user typed, with the subcommands close to it after it. Every
// word in it is quoted or the program's own, so its line breaks are shown as line breaks.
template <class... Args>
std::unexpected<util::Error> FailWithSuggestions(const Command& cmd, std::string_view typed,
                                                 fmt::format_string<Args...> format,
                                                 Args&&... args) {
  util::Error e(fmt::format(format, std::forward<Args>(args)...) + Suggestions(cmd, typed));
  e.SetDetail(util::LaidOutInLines{});
  return std::unexpected<util::Error>(std::move(e));
}

}  // namespace

std::string Suggestions(const Command& cmd, std::string_view typed) {
  std::string lower = util::ToLowerASCII(typed);
  std::string out;
  for (const Command* c : cmd.AvailableCommands()) {
    std::string name = util::ToLowerASCII(c->Name());
    // The prefix test catches short beginnings: "st" is 4 edits from "status" but is still
    // offered. An empty word is kept out of it, as every name starts with one.
    if (EditDistance(lower, name) <= 2 || (!lower.empty() && name.starts_with(lower))) {
      out += out.empty() ? "\n\nSimilar commands: " : ", ";
      out += c->Name();
    }
  }
  return out;
}

ArgRule AnyArgs() {
  return [](const Command&, const std::vector<std::string>&) { return util::Ok(); };
}

ArgRule ExactArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> util::Status {
    if (static_cast<int>(args.size()) != n) {
      return util::Failf("accepts {} arg(s), received {}", n, args.size());
    }
    return {};
  };
}

ArgRule OnlyValidArgs() {
  return [](const Command& cmd, const std::vector<std::string>& args) -> util::Status {
    // An empty ValidArgs means no restriction.
    if (cmd.ValidArgs.empty()) return {};
    for (const auto& a : args) {
      bool found = std::any_of(cmd.ValidArgs.begin(), cmd.ValidArgs.end(),
                               [&](const Candidate& v) { return v.value == a; });
      if (!found) {
        return FailWithSuggestions(cmd, a, "invalid argument {} for {}", util::Quote(a),
                                   util::Quote(cmd.CommandPath()));
      }
    }
    return {};
  };
}

ArgRule ExactValidArgs(int n) {
  return [exact = ExactArgs(n), valid = OnlyValidArgs()](
             const Command& cmd, const std::vector<std::string>& args) -> util::Status {
    VOKT_TRY(exact(cmd, args));
    return valid(cmd, args);
  };
}

ArgRule RangeArgs(int min, int max) {
  return [min, max](const Command&, const std::vector<std::string>& args) -> util::Status {
    int n = static_cast<int>(args.size());
    if (n < min || n > max) {
      return util::Failf("accepts {} to {} arg(s), received {}", min, max, n);
    }
    return {};
  };
}

util::Status DefaultArgs(const Command& cmd, const std::vector<std::string>& args) {
  if (args.empty() || !cmd.HasAvailableSubCommands()) return {};
  // A runnable subcommand may take free words; a root, or a command without a handler, goes on to
  // the error.
  if (cmd.Parent() != nullptr && cmd.IsRunnable()) return {};
  return FailWithSuggestions(cmd, args[0], "unknown command {} for {}", util::Quote(args[0]),
                             util::Quote(cmd.CommandPath()));
}

}  // namespace cli
