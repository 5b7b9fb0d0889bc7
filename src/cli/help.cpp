// The help text of a command: description, usage lines, aliases, subcommands and flags, with the
// second column aligned by display width so Chinese texts line up too.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "util/text.hpp"

namespace cli {
namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r')) {
    s.pop_back();
  }
  return s;
}

// The text followed by blanks up to `width` terminal columns (nothing added when it is wider).
std::string PadToWidth(std::string_view text, size_t width) {
  std::string out(text);
  const size_t w = util::DisplayWidth(text);
  if (w < width) out.append(width - w, ' ');
  return out;
}

// Continuation lines of a multi-line text start under its first line.
std::string Indent(std::string_view text, size_t column) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(column, ' ');
  }
  return out;
}

std::string FlagRows(const std::vector<Flag*>& flags) {
  std::vector<std::string> left;
  size_t width = 0;
  for (const Flag* f : flags) {
    std::string l = f->Shorthand() != '\0' ? std::string("  -") + f->Shorthand() + ", --"
                                           : std::string("      --");
    l += f->Name();
    if (!f->TypeName().empty()) {
      l += ' ';
      l += f->TypeName();
    }
    width = std::max(width, util::DisplayWidth(l));
    left.push_back(std::move(l));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    std::string usage = flags[i]->Usage();
    if (std::string def = flags[i]->DefaultText(); !def.empty()) {
      usage += (usage.empty() ? "(default " : " (default ") + def + ")";
    }
    out += PadToWidth(left[i], width) + "   " + Indent(usage, width + 3) + "\n";
  }
  return out;
}

}  // namespace

std::string Command::HelpText() const {
  std::string out;
  std::string description = TrimRight(Long.empty() ? Short : Long);
  if (!description.empty()) out += description + "\n\n";

  std::vector<Command*> subcommands = AvailableCommands();
  out += "Usage:\n";
  if (IsRunnable() || subcommands.empty()) out += "  " + UseLine() + "\n";
  if (!subcommands.empty()) out += "  " + CommandPath() + " [command]\n";

  if (!Aliases.empty()) {
    out += "\nAliases:\n  " + Name();
    for (const auto& a : Aliases) out += ", " + a;
    out += "\n";
  }

  if (!subcommands.empty()) {
    size_t width = 0;
    for (const Command* c : subcommands) width = std::max(width, util::DisplayWidth(c->Name()));
    out += "\nCommands:\n";
    for (const Command* c : subcommands) {
      out += "  " + PadToWidth(c->Name(), width) + "   " + Indent(c->Short, width + 5) + "\n";
    }
  }

  if (std::vector<Flag*> local = LocalFlags(); !local.empty()) {
    out += "\nFlags:\n" + FlagRows(local);
  }
  if (std::vector<Flag*> inherited = InheritedFlags(); !inherited.empty()) {
    out += "\nGlobal Flags:\n" + FlagRows(inherited);
  }

  if (!subcommands.empty()) {
    out += "\nRun \"" + CommandPath() + " <command> --help\" for the help of a command.\n";
  }
  return out;
}

}  // namespace cli
