/*
 * Holds a tree of commands and runs one of them from a list of words. Execute starts at the root,
 * walks the words to find the command while noting the flags, then applies them, serves help or
 * version, checks the arguments, runs the nearest pre-run hook and calls the handler. Flag values
 * live in the tree and are reset at the start of a run, so runs on one tree must not overlap.
 * Flags are looked up in one merged list: the command's own, the built-in ones, then those
 * inherited from ancestors.
 */
#include "cli/command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "cli/complete.hpp"
#include "util/text.hpp"

namespace cli {

// --- RunContext -------------------------------------------------------------------------------

int RunContext::NFlag() const { return cmd.NFlag(); }
// --- Tree -------------------------------------------------------------------------------------

Command::Command() = default;
Command::Command(std::string use, std::string short_help)
    : Use(std::move(use)), Short(std::move(short_help)) {}
Command::~Command() = default;

// Takes ownership of child, which must not be null, and links it back to this command. The
// returned reference stays valid as more children are added, because only the owning pointers
// move.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

std::vector<Command*> Command::AvailableCommands() const {
  std::vector<Command*> out;
  std::set<std::string> seen;
  for (const auto& c : children_) {
    // Skipped before its name is recorded: FindChild passes over inert commands too, so one must
    // not hide a later runnable command of the same name.
    if (c->IsInert()) continue;
    // A later command of a name already taken can never be reached, hidden or not.
    if (!seen.insert(c->Name()).second) continue;
    if (!c->Hidden) out.push_back(c.get());
  }
  return out;
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

// The first blank-separated word of Use: "help [command]" gives "help", and a Use that is empty or
// all blanks gives "".
std::string Command::Name() const {
  size_t start = Use.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  size_t end = Use.find(' ', start);
  return Use.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool Command::NameMatches(std::string_view word) const {
  if (Name() == word) return true;
  return std::find(Aliases.begin(), Aliases.end(), word) != Aliases.end();
}

std::string Command::CommandPath() const {
  return parent_ != nullptr ? parent_->CommandPath() + " " + Name() : Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ != nullptr ? parent_->CommandPath() + " " + Use : Use;
  if (!DisableFlagsInUseLine && line.find("[flags]") == std::string::npos &&
      !EffectiveFlags().empty()) {
    line += " [flags]";
  }
  return line;
}

// A command is inert when neither it nor any descendant has a handler. A leaf without a handler
// counts, since all_of is true for no children.
bool Command::IsInert() const {
  if (IsRunnable()) return false;
  return std::all_of(children_.begin(), children_.end(),
                     [](const auto& c) { return c->IsInert(); });
}

// The first match in the order of adding wins, so an earlier command's alias beats a later
// command's name.
Command* Command::FindChild(std::string_view word) const {
  for (const auto& c : children_) {
    if (!c->IsInert() && c->NameMatches(word)) return c.get();
  }
  return nullptr;
}

// An empty path returns this command itself, which is how a bare "help" shows the help of the
// parent.
Command* Command::Find(const std::vector<std::string>& path) {
  Command* c = this;
  for (const auto& word : path) {
    c = c->FindChild(word);
    if (c == nullptr) return nullptr;
  }
  return c;
}

void Command::InitDefaultHelpCommand() {
  if (!HasAvailableSubCommands()) return;
  for (const auto& c : children_) {
    // Also makes repeated Execute calls harmless: the command added by the first run is found here
    // by the next.
    if (c->Name() == "help") return;
  }
  auto help = std::make_unique<Command>("help [command]", "Show the help of a command");
  help->Long = "Shows the help of the named command, or of the whole program.";
  help->Args = AnyArgs();
  help->Run = [](RunContext& rc) -> util::Status {
    // Looked up from the parent at run time, so the path is relative to the command that help was
    // added to.
    Command* target = rc.cmd.Parent()->Find(rc.args);
    if (target == nullptr) {
      std::string topic;
      for (const auto& a : rc.args) topic += (topic.empty() ? "" : " ") + a;
      return util::Failf("help: no command {}", util::Quote(topic));
    }
    target->WriteHelp(rc.io.out);
    return {};
  };
  // Completes one more word of the path: after "help remote", with "a" typed, it offers the
  // visible subcommands of remote that start with "a". An unknown path offers nothing.
  help->ValidArgsFunction = [](const CompletionRequest& req) {
    Completion out;
    out.directive = Directive::NoFileComp;
    Command* at = req.command.Parent()->Find(req.args);
    if (at == nullptr) return out;
    for (const Command* c : at->AvailableCommands()) {
      if (c->Name().starts_with(req.toComplete)) out.candidates.emplace_back(c->Name(), c->Short);
    }
    return out;
  };
  AddCommand(std::move(help));
}

void Command::InitDefaultCompleteCommand() {
  for (const auto& c : children_) {
    if (c->Name() == kCompleteCommandName) return;
  }
  AddCommand(NewCompleteCommand());
}

// --- Flags ------------------------------------------------------------------------------------

namespace {

bool HasName(const std::vector<Flag*>& flags, std::string_view name) {
  return std::any_of(flags.begin(), flags.end(), [&](Flag* f) { return f->Name() == name; });
}

bool HasShorthand(const std::vector<Flag*>& flags, char c) {
  return std::any_of(flags.begin(), flags.end(), [&](Flag* f) { return f->Shorthand() == c; });
}

// The caller's own flags of a command: local first, then persistent ones not shadowed by a local
// flag of the same name.
std::vector<Flag*> OwnUserFlags(const FlagSet& local, const FlagSet& persistent) {
  std::vector<Flag*> out = local.All();
  for (Flag* f : persistent.All()) {
    if (!HasName(out, f->Name())) out.push_back(f);
  }
  return out;
}

}  // namespace

// Walks from the parent up to the root, so the nearest definition of a name hides those farther
// up. Starting seen with the command's own flags keeps out whatever they shadow.
std::vector<Flag*> Command::InheritedFlags() const {
  std::vector<Flag*> seen = OwnUserFlags(flags_, persistentFlags_);
  std::vector<Flag*> out;
  for (const Command* p = parent_; p != nullptr; p = p->parent_) {
    for (Flag* f : p->persistentFlags_.All()) {
      if (HasName(seen, f->Name())) continue;
      seen.push_back(f);
      out.push_back(f);
    }
  }
  return out;
}

// Creates the built-in flags once and refreshes their shorthand and usage on each call, because
// the caller may add flags or change names in between. A caller's flag that already uses 'h' or
// 'v' keeps the letter, and the built-in one is then reachable only by its long name.
void Command::UpdateBuiltinFlags() const {
  std::vector<Flag*> user = OwnUserFlags(flags_, persistentFlags_);
  std::vector<Flag*> inherited = InheritedFlags();
  user.insert(user.end(), inherited.begin(), inherited.end());

  if (builtinHelp_.Empty()) builtinHelp_.Bool("help", 'h', false, "");
  Flag* help = builtinHelp_.Lookup("help");
  help->shorthand_ = HasShorthand(user, 'h') ? '\0' : 'h';
  help->usage_ = "show help for " + Name();

  if (parent_ == nullptr && !Version.empty()) {
    if (builtinVersion_.Empty()) builtinVersion_.Bool("version", 'v', false, "");
    Flag* version = builtinVersion_.Lookup("version");
    version->shorthand_ = HasShorthand(user, 'v') ? '\0' : 'v';
    version->usage_ = "show the version of " + Name();
  }
}

std::vector<Flag*> Command::LocalFlags() const {
  UpdateBuiltinFlags();
  std::vector<Flag*> own = OwnUserFlags(flags_, persistentFlags_);
  std::vector<Flag*> inherited = InheritedFlags();
  std::vector<Flag*> out = own;
  auto addBuiltin = [&](const FlagSet& set, std::string_view name) {
    Flag* f = set.Lookup(name);
    // A caller's flag called "help" or "version", own or inherited, replaces the built-in one, so
    // a name appears once in the merged list.
    if (f != nullptr && !HasName(own, name) && !HasName(inherited, name)) out.push_back(f);
  };
  addBuiltin(builtinHelp_, "help");
  if (parent_ == nullptr && !Version.empty()) addBuiltin(builtinVersion_, "version");
  return out;
}

// Local flags come first, and FindShorthand depends on it: names are already unique here but
// letters are not, so a local -o wins over an inherited -o.
std::vector<Flag*> Command::EffectiveFlags() const {
  std::vector<Flag*> out = LocalFlags();
  std::vector<Flag*> inherited = InheritedFlags();
  out.insert(out.end(), inherited.begin(), inherited.end());
  return out;
}

Flag* Command::FindFlag(std::string_view name) const {
  for (Flag* f : EffectiveFlags()) {
    if (f->Name() == name) return f;
  }
  return nullptr;
}

Flag* Command::FindShorthand(char shorthand) const {
  // '\0' marks a flag without a shorthand, so searching for it would match the first such flag.
  if (shorthand == '\0') return nullptr;
  for (Flag* f : EffectiveFlags()) {
    if (f->Shorthand() == shorthand) return f;
  }
  return nullptr;
}

int Command::NFlag() const {
  int n = 0;
  for (const Flag* f : EffectiveFlags()) n += f->Changed() ? 1 : 0;
  return n;
}

void Command::OptionsFault(const char* what) {
  std::fprintf(stderr, "command options: %s\n", what);
  std::abort();
}

// --- Running ----------------------------------------------------------------------------------

void Command::ResetFlagsRecursive() {
  // Execute calls this on the root and it reaches every command, because the one that will run is
  // not known until the words have been walked.
  if (options_.reset != nullptr) options_.reset(options_.value.get());
  flags_.ResetAll();
  persistentFlags_.ResetAll();
  builtinHelp_.ResetAll();
  builtinVersion_.ResetAll();
  for (auto& c : children_) c->ResetFlagsRecursive();
}

namespace {

// One flag as written on the command line, resolved where it stands; it is applied once the
// command that runs is known.
struct Occurrence {
  bool isShort = false;
  std::string name;  // long name, or the shorthand letter
  std::string word;  // the command-line word it came from, for messages
  // Empty for a bool flag written without "=", which is later applied as "true"; "--name=" holds
  // an empty string instead.
  std::optional<std::string> value;
  // The kind of flag seen during the walk, compared later with the flag of the command that runs.
  bool isBool = false;
};

// Names the letter and its word when shorthands are stacked: an unknown q in "-vq" gives "unknown
// flag: -q in -vq".
std::string UnknownFlag(const Occurrence& o) {
  if (!o.isShort) return "unknown flag: --" + o.name;
  if (o.word == "-" + o.name) return "unknown flag: " + o.word;
  return fmt::format("unknown flag: -{} in {}", o.name, o.word);
}

Flag* Resolve(const Command& c, const Occurrence& o) {
  return o.isShort ? c.FindShorthand(o.name[0]) : c.FindFlag(o.name);
}

// Reads the flag word args[i] (and the value word after it when the flag takes one) against the
// flags of `at`, appending what it finds to `out`.
util::Status ReadFlagWord(const Command& at, const std::vector<std::string>& args, size_t& i,
                          std::vector<Occurrence>& out) {
  const std::string& word = args[i];
  if (word.starts_with("--")) {
    std::string_view body = std::string_view(word).substr(2);
    // Only the first "=" splits, so "--set=a=b" has the value "a=b". Without one, eq is npos and
    // the whole body is the name.
    size_t eq = body.find('=');
    Occurrence o;
    o.name = std::string(body.substr(0, eq));
    o.word = word;
    // Rejects "--=x" and "---x"; a plain "--" is handled by Execute before this call.
    if (o.name.empty() || o.name.front() == '-') {
      return util::Failf("malformed flag: {}", word);
    }
    const Flag* f = Resolve(at, o);
    if (f == nullptr) return util::Fail(UnknownFlag(o));
    o.isBool = f->IsBool();
    if (eq != std::string_view::npos) {
      o.value = std::string(body.substr(eq + 1));
    } else if (!o.isBool) {
      if (i + 1 >= args.size()) return util::Failf("flag {} needs a value", word);
      // The next word is taken as it stands, even if it begins with "-". Moving i makes the
      // caller's loop skip it. A bool flag never gets here, so in "--verbose false" the second
      // word stays separate.
      o.value = args[++i];
    }
    out.push_back(std::move(o));
    return {};
  }
  // One or more shorthands: bool ones stack (-abc), the first that takes a value takes the rest
  // of the word (-fvalue, -f=value) or the next word (-f value).
  for (size_t j = 1; j < word.size(); ++j) {
    // With v bool and o taking a value, "-vofile" records v, then o with "file", and ends there.
    Occurrence o;
    o.isShort = true;
    o.name = std::string(1, word[j]);
    o.word = word;
    if (word[j] == '=') return util::Failf("malformed flag: {}", word);
    if (static_cast<unsigned char>(word[j]) >= 0x80) {
      // Shorthands are ASCII letters; name the whole character, not one byte of it.
      size_t len = 1;
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte letter is reported
      // whole with len 2.
      while (j + len < word.size() && (static_cast<unsigned char>(word[j + len]) & 0xC0) == 0x80) {
        ++len;
      }
      o.name = word.substr(j, len);
      return util::Fail(UnknownFlag(o));
    }
    const Flag* f = Resolve(at, o);
    if (f == nullptr) return util::Fail(UnknownFlag(o));
    o.isBool = f->IsBool();
    std::string_view rest = std::string_view(word).substr(j + 1);
    // Tested before the kind of flag, so a bool one can be switched off with "-v=false".
    if (!rest.empty() && rest.front() == '=') {
      o.value = std::string(rest.substr(1));
      out.push_back(std::move(o));
      return {};
    }
    if (!o.isBool) {
      if (!rest.empty()) {
        o.value = std::string(rest);
      } else if (i + 1 < args.size()) {
        o.value = args[++i];
      } else {
        return util::Failf("flag -{} needs a value", word[j]);
      }
      out.push_back(std::move(o));
      return {};
    }
    out.push_back(std::move(o));
  }
  return {};
}

}  // namespace

util::Status Command::Execute(const std::vector<std::string>& args, Io& io,
                              const util::Context& ctx) {
  // Whichever command this is called on, the words are read from the root.
  Command& root = Root();
  root.InitDefaultHelpCommand();
  root.InitDefaultCompleteCommand();
  root.ResetFlagsRecursive();

  // Walk: find the command and read the flags where they stand.
  Command* cmd = &root;
  std::vector<Occurrence> occurrences;
  std::vector<std::string> positional;
  bool flagsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // From here on the words are passed through untouched, "--" included; flags read before the
    // command name still apply.
    if (cmd->DisableFlagParsing) {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                        args.end());
      break;
    }
    // Only the first "--" is dropped; a second one becomes an argument.
    if (!flagsEnded && word == "--") {
      flagsEnded = true;
      continue;
    }
    // A lone "-" is an argument, not a flag.
    if (!flagsEnded && word.size() > 1 && word[0] == '-') {
      VOKT_TRY(ReadFlagWord(*cmd, args, i, occurrences));
      continue;
    }
    // Subcommand names count only until the first argument or "--": in "app file status", if file
    // is no subcommand, status is an argument too.
    if (!flagsEnded && positional.empty()) {
      if (Command* child = cmd->FindChild(word)) {
        cmd = child;
        continue;
      }
    }
    positional.push_back(word);
  }

  // Apply the flags to the command that runs, in command-line order (the last write wins).
  for (const Occurrence& o : occurrences) {
    // Looked up again because the command may have changed since the word was read: a flag local
    // to a parent is unknown to its subcommand, and a subcommand's own flag takes the place of an
    // inherited one of that name.
    Flag* f = Resolve(*cmd, o);
    if (f == nullptr) return util::Fail(UnknownFlag(o));
    // The kind decided during the walk whether the next word was swallowed as a value. If it
    // differs now, the words were split wrongly, so the run stops.
    if (f->IsBool() != o.isBool) {
      return util::Failf("flag {} means something else for {}: write it after the command name",
                         o.word, util::Quote(cmd->CommandPath()));
    }
    VOKT_TRY(f->Set(o.value.value_or("true")));
  }

  RunContext rc{*cmd, std::move(positional), io, ctx};

  cmd->UpdateBuiltinFlags();
  auto builtinSet = [&](const FlagSet& set, std::string_view name) {
    const Flag* f = set.Lookup(name);
    // The flag must have been given, be true, so that "--help=false" runs the command, and not be
    // replaced by a caller's flag of the same name.
    return f != nullptr && f->Changed() && *f->Value<bool>() && cmd->FindFlag(name) == f;
  };
  // Comes before the argument and required-flag checks, so help works on an incomplete command
  // line; unknown flags have already failed by now.
  if (builtinSet(cmd->builtinHelp_, "help")) {
    cmd->WriteHelp(io.out);
    return {};
  }
  if (cmd->parent_ == nullptr && builtinSet(cmd->builtinVersion_, "version")) {
    io.out << cmd->Name() << " version " << cmd->Version << "\n";
    return {};
  }

  // A group without a handler shows its help and succeeds, but a leftover word is first reported
  // as an unknown command when there are visible subcommands.
  if (!cmd->IsRunnable()) {
    VOKT_TRY(DefaultArgs(*cmd, rc.args));
    cmd->WriteHelp(io.out);
    return {};
  }
  VOKT_TRY(cmd->Args ? cmd->Args(*cmd, rc.args) : DefaultArgs(*cmd, rc.args));

  // Only the nearest hook runs, starting with the command itself; a hook farther up is not called
  // unless the nearer one calls it.
  for (Command* p = cmd; p != nullptr; p = p->parent_) {
    if (p->PersistentPreRun) {
      VOKT_TRY(p->PersistentPreRun(rc));
      break;
    }
  }

  // Checked after the pre-run hook, so the hook has already run when this fails. All missing flags
  // go into one message, such as "--name, --size".
  std::string missing;
  for (const Flag* f : cmd->EffectiveFlags()) {
    if (f->IsRequired() && !f->Changed()) {
      missing += (missing.empty() ? "--" : ", --") + f->Name();
    }
  }
  if (!missing.empty()) return util::Failf("required flag(s) not given: {}", missing);

  return cmd->Run(rc);
}

}  // namespace cli
