#include "cli/complete.hpp"

#include "cli/command.hpp"

namespace cli {

namespace {

// The words before the one being completed, read the way a run reads them, but forgiving: an
// unknown flag is skipped rather than refused, since the user is still typing.
struct Walk {
  Command* cmd = nullptr;
  std::vector<std::string> positional;
  bool flagsEnded = false;
  const Flag* pendingValue = nullptr;  // the last word is the value of this flag
};

Walk WalkWords(Command& root, const std::vector<std::string>& done) {
  Walk w;
  w.cmd = &root;
  for (size_t i = 0; i < done.size(); ++i) {
    const std::string& word = done[i];
    if (w.cmd->DisableFlagParsing) {
      w.positional.insert(w.positional.end(), done.begin() + static_cast<std::ptrdiff_t>(i),
                          done.end());
      w.flagsEnded = true;
      break;
    }
    if (!w.flagsEnded && word == "--") {
      w.flagsEnded = true;
      continue;
    }
    if (!w.flagsEnded && word.size() > 1 && word[0] == '-') {
      const Flag* f = nullptr;
      bool valueInWord = false;
      if (word.starts_with("--")) {
        size_t eq = word.find('=');
        f = w.cmd->FindFlag(
            std::string_view(word).substr(2, eq == std::string::npos ? eq : eq - 2));
        valueInWord = eq != std::string::npos;
      } else {
        // Stacked shorthands: the first one that takes a value takes the rest of the word.
        for (size_t j = 1; j < word.size(); ++j) {
          const Flag* s = w.cmd->FindShorthand(word[j]);
          if (s == nullptr) break;
          if (!s->IsBool()) {
            f = s;
            valueInWord = j + 1 < word.size();
            break;
          }
        }
      }
      if (f != nullptr && !f->IsBool() && !valueInWord) {
        if (i + 1 < done.size()) {
          ++i;  // the value word
        } else {
          w.pendingValue = f;
        }
      }
      continue;
    }
    if (!w.flagsEnded && w.positional.empty()) {
      if (Command* child = w.cmd->FindChild(word)) {
        w.cmd = child;
        continue;
      }
    }
    w.positional.push_back(word);
  }
  if (w.cmd->DisableFlagParsing) w.flagsEnded = true;
  return w;
}

Completion FlagValues(const Command& cmd, const Flag& f, const std::vector<std::string>& args,
                      std::string_view toComplete) {
  if (!f.Completion()) return {};  // no list of its own: any text, file names included
  return f.Completion()({cmd, args, toComplete});
}

}  // namespace

Completion CompleteWords(Command& root, const std::vector<std::string>& words) {
  std::vector<std::string> done = words;
  std::string toComplete;
  if (!done.empty()) {
    toComplete = done.back();
    done.pop_back();
  }
  Walk w = WalkWords(root, done);
  Command& cmd = *w.cmd;

  if (w.pendingValue != nullptr) return FlagValues(cmd, *w.pendingValue, w.positional, toComplete);

  if (!w.flagsEnded && toComplete.starts_with("-")) {
    size_t eq = toComplete.find('=');
    if (toComplete.starts_with("--") && eq != std::string::npos) {
      // "--name=value": complete the value, keeping the flag in front of every candidate.
      const std::string prefix = toComplete.substr(0, eq + 1);
      const Flag* f = cmd.FindFlag(std::string_view(toComplete).substr(2, eq - 2));
      if (f == nullptr) return {{}, Directive::NoFileComp};
      Completion c = FlagValues(cmd, *f, w.positional, toComplete.substr(eq + 1));
      for (Candidate& cand : c.candidates) cand.value = prefix + cand.value;
      return c;
    }
    Completion c;
    c.directive = Directive::NoFileComp;
    for (const Flag* f : cmd.EffectiveFlags()) {
      std::string longName = "--" + f->Name();
      if (longName.starts_with(toComplete)) c.candidates.emplace_back(longName, f->Usage());
      if (toComplete == "-" && f->Shorthand() != '\0') {
        c.candidates.emplace_back(std::string("-") + f->Shorthand(), f->Usage());
      }
    }
    return c;
  }

  // A command's own argument function answers for its arguments, as it returns them.
  if (cmd.ValidArgsFunction && !cmd.SubcommandsBesideArgsFunction) {
    return cmd.ValidArgsFunction({cmd, w.positional, toComplete});
  }

  Completion c;
  bool offeredList = false;
  if (w.positional.empty() && !w.flagsEnded) {
    for (const Command* sub : cmd.AvailableCommands()) {
      offeredList = true;
      if (sub->Name().starts_with(toComplete)) c.candidates.emplace_back(sub->Name(), sub->Short);
    }
  }
  if (cmd.ValidArgsFunction) {
    Completion more = cmd.ValidArgsFunction({cmd, w.positional, toComplete});
    // A subcommand the function repeats (also as "name\tdescription") is offered once.
    for (Candidate& cand : more.candidates) {
      std::string_view value = std::string_view(cand.value).substr(0, cand.value.find('\t'));
      bool dup = false;
      for (const Candidate& have : c.candidates) dup = dup || have.value == value;
      if (!dup) c.candidates.push_back(std::move(cand));
    }
    c.directive = more.directive;
    return c;
  }
  if (!cmd.ValidArgs.empty()) {
    offeredList = true;
    // The list is for the first argument.
    if (w.positional.empty()) {
      for (const Candidate& v : cmd.ValidArgs) {
        if (v.value.starts_with(toComplete)) c.candidates.push_back(v);
      }
    }
  }
  c.directive = offeredList ? Directive::NoFileComp : Directive::Default;
  return c;
}

namespace {

// One line of the answer holds one field; line ends inside a text would break it.
std::string OneLine(std::string_view s, bool tabsToo) {
  std::string out(s);
  for (char& ch : out) {
    if (ch == '\n' || ch == '\r' || (tabsToo && ch == '\t')) ch = ' ';
  }
  return out;
}

}  // namespace

void WriteCompletion(std::ostream& out, const Completion& c) {
  for (const Candidate& cand : c.candidates) {
    // A tab inside a value already separates a description, the protocol's own way.
    out << OneLine(cand.value, false);
    if (!cand.description.empty()) out << '\t' << OneLine(cand.description, true);
    out << '\n';
  }
  out << ':' << static_cast<int>(c.directive) << '\n';
}

std::unique_ptr<Command> NewCompleteCommand() {
  auto cmd = std::make_unique<Command>(std::string(kCompleteCommandName) + " [word...]",
                                       "Answer a shell completion request");
  cmd->Hidden = true;
  cmd->DisableFlagParsing = true;
  cmd->Args = AnyArgs();
  cmd->Run = [](RunContext& rc) -> util::Status {
    WriteCompletion(rc.io.out, CompleteWords(rc.cmd.Root(), rc.args));
    return {};
  };
  return cmd;
}

}  // namespace cli
