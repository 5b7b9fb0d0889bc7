// A tree of commands: names, help texts, flags, argument rules, handlers and completion data, and
// the run of one command line through it.
//
// A run: the words are walked from the root; a word that names a visible child (by name or alias,
// first match wins) descends, the first other word and everything after it are positional
// arguments, and "--" ends the flags. Flags may stand anywhere, also before the subcommand name,
// and must be known both where they stand and to the command that runs. Then, for the command
// reached: -h/--help prints its help; --version (root only) prints the version line; a command
// with subcommands but no handler prints its help; otherwise the argument rule is checked, the
// persistent pre-run hook of the nearest command that has one (the command itself or an
// ancestor) runs, required flags are checked and the handler runs. The framework prints no error:
// every failure comes back as the Status of Execute.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "cli/args.hpp"
#include "cli/completion.hpp"
#include "cli/flags.hpp"
#include "cli/io.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace cli {

class Command;

// What a handler or hook is given: the command being run, its positional arguments (flags
// removed), the streams and the cancellation of the run.
struct RunContext {
  Command& cmd;
  std::vector<std::string> args;
  Io& io;
  util::Context ctx;

  // The number of distinct flags written on the command line, as Command's.
  int NFlag() const;
};

using Handler = std::function<util::Status(RunContext&)>;

class Command {
 public:
  Command();
  explicit Command(std::string use, std::string short_help = {});
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // --- Settings ---------------------------------------------------------------------------
  std::string Use;    // "name [args...]": the first word is the name
  std::string Short;  // one line, shown in command lists
  std::string Long;   // shown at the top of the command's help (Short when empty)
  std::vector<std::string> Aliases;
  bool Hidden = false;  // runs, but is neither listed in help nor offered for completion
  std::string Version;  // root only: enables --version/-v, "<name> version <Version>"
  ArgRule Args;         // unset: DefaultArgs
  Handler Run;
  Handler PersistentPreRun;  // runs for this command and every descendant without its own
  std::vector<Candidate> ValidArgs;
  // Completes the positional arguments. When set, its answer (candidates, their order and the
  // directive) is what a shell is offered, as it returns it; subcommand names and ValidArgs are
  // offered only for commands without one.
  CompletionFunc ValidArgsFunction;
  // For a command whose ValidArgsFunction offers something other than its subcommands (texts
  // that describe them, say): the subcommand names matching the word are offered first, then
  // the function's candidates that do not repeat one of them.
  bool SubcommandsBesideArgsFunction = false;
  bool DisableFlagsInUseLine = false;  // no " [flags]" appended to the usage line
  bool DisableFlagParsing = false;     // every word after this command's name is positional

  // --- Tree -------------------------------------------------------------------------------
  // Adds a subcommand (no test of names: among duplicates the first reachable one wins).
  Command& AddCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  // Subcommands shown in help and offered for completion: not hidden, not inert, first of each
  // name, in the order they were added.
  std::vector<Command*> AvailableCommands() const;
  bool HasAvailableSubCommands() const { return !AvailableCommands().empty(); }

  Command* Parent() const { return parent_; }
  Command& Root();

  std::string Name() const;
  bool NameMatches(std::string_view word) const;  // the name or one of the aliases
  std::string CommandPath() const;                // "root sub subsub"
  std::string UseLine() const;                    // parent path + Use (+ " [flags]")

  bool IsRunnable() const { return static_cast<bool>(Run); }
  // No handler and no subcommand that is itself not inert: never listed, offered nor run.
  bool IsInert() const;
  bool IsAvailable() const { return !Hidden && !IsInert(); }

  // The first non-inert child named or aliased `word` (hidden ones included), or null.
  Command* FindChild(std::string_view word) const;
  // Follows a path of command words from this command; null when a word names no child.
  Command* Find(const std::vector<std::string>& path);

  // Adds the "help [command]" subcommand to this command unless it has no visible subcommands or
  // already has a child named "help". Execute calls it on the root; callers that walk the tree
  // before a run (completion scripts) may call it themselves. Idempotent.
  void InitDefaultHelpCommand();
  // Adds the hidden shell-completion request command ("__complete", see cli/complete.hpp) unless a
  // child of that name exists. Execute calls it on the root. Idempotent.
  void InitDefaultCompleteCommand();

  // --- Flags ------------------------------------------------------------------------------
  FlagSet& Flags() { return flags_; }                      // this command only
  FlagSet& PersistentFlags() { return persistentFlags_; }  // this command and descendants
  const FlagSet& Flags() const { return flags_; }
  const FlagSet& PersistentFlags() const { return persistentFlags_; }

  // This command's own flags (local, then persistent, then the built-in --help and, on a root
  // with a Version, --version).
  std::vector<Flag*> LocalFlags() const;
  // Persistent flags of the ancestors, nearest first, without those a nearer definition of the
  // same long name shadows.
  std::vector<Flag*> InheritedFlags() const;
  // LocalFlags then InheritedFlags: every flag the command accepts.
  std::vector<Flag*> EffectiveFlags() const;
  Flag* FindFlag(std::string_view name) const;
  Flag* FindShorthand(char shorthand) const;

  // The number of distinct flags written on the current command line (a repeated flag once).
  int NFlag() const;

  // --- Options record ---------------------------------------------------------------------
  // The record of flag values this command owns, of the caller's type T, made on first use.
  // Flags are bound into its fields where they are defined (f.String("name", 'n', "", "...",
  // &o.name)), so a handler reads fields instead of names, and code given only the command
  // reads the same record. Each run starts it afresh: the record is set back to T{}, then every
  // flag to its default, before the command line is applied, so nothing a run leaves in it
  // reaches the next run. Asking for another type than the one made aborts (a programming
  // error).
  template <class T>
  T& Options();

  // --- Help -------------------------------------------------------------------------------
  std::string HelpText() const;
  void WriteHelp(std::ostream& out) const { out << HelpText(); }

  // --- Running ----------------------------------------------------------------------------
  // Runs the words (program name excluded) from the root of this command's tree, with the given
  // streams and cancellation.
  util::Status Execute(const std::vector<std::string>& args, Io& io,
                       const util::Context& ctx = util::Context());

 private:
  void ResetFlagsRecursive();
  void UpdateBuiltinFlags() const;
  [[noreturn]] static void OptionsFault(const char* what);

  // The options record: owned here, reset before every run.
  struct OptionsRecord {
    std::shared_ptr<void> value;
    const std::type_info* type = nullptr;
    void (*reset)(void*) = nullptr;
  };
  OptionsRecord options_;

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_;
  FlagSet persistentFlags_;
  // Built-in flags, made on first use; their shorthands step aside for flags the caller defined.
  mutable FlagSet builtinHelp_;
  mutable FlagSet builtinVersion_;
};

template <class T>
T& Command::Options() {
  if (options_.value == nullptr) {
    options_.value = std::make_shared<T>();
    options_.type = &typeid(T);
    options_.reset = [](void* p) { *static_cast<T*>(p) = T{}; };
  } else if (*options_.type != typeid(T)) {
    OptionsFault("the options record was made of another type");
  }
  return *static_cast<T*>(options_.value.get());
}

}  // namespace cli
