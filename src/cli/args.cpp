#include "cli/args.hpp"

#include <algorithm>

#include "cli/command.hpp"
#include "cli/text.hpp"
#include "util/text.hpp"

namespace cli {
namespace {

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

}  // namespace

std::string Suggestions(const Command& cmd, std::string_view typed) {
  std::string lower = util::ToLowerASCII(typed);
  std::string out;
  for (const Command* c : cmd.AvailableCommands()) {
    std::string name = util::ToLowerASCII(c->Name());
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

ArgRule NoArgs() {
  return [](const Command& cmd, const std::vector<std::string>& args) -> util::Status {
    if (!args.empty()) {
      return util::Failf("unknown command {} for {}", Quote(args[0]), Quote(cmd.CommandPath()));
    }
    return {};
  };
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
    if (cmd.ValidArgs.empty()) return {};
    for (const auto& a : args) {
      bool found = std::any_of(cmd.ValidArgs.begin(), cmd.ValidArgs.end(),
                               [&](const Candidate& v) { return v.value == a; });
      if (!found) {
        return util::Failf("invalid argument {} for {}{}", Quote(a), Quote(cmd.CommandPath()),
                           Suggestions(cmd, a));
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

ArgRule MinimumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> util::Status {
    if (static_cast<int>(args.size()) < n) {
      return util::Failf("accepts at least {} arg(s), received {}", n, args.size());
    }
    return {};
  };
}

ArgRule MaximumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> util::Status {
    if (static_cast<int>(args.size()) > n) {
      return util::Failf("accepts at most {} arg(s), received {}", n, args.size());
    }
    return {};
  };
}

util::Status DefaultArgs(const Command& cmd, const std::vector<std::string>& args) {
  if (args.empty() || !cmd.HasAvailableSubCommands()) return {};
  if (cmd.Parent() != nullptr && cmd.IsRunnable()) return {};
  return util::Failf("unknown command {} for {}{}", Quote(args[0]), Quote(cmd.CommandPath()),
                     Suggestions(cmd, args[0]));
}

}  // namespace cli
