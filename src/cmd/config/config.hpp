// The config command group: creates and edits profiles from flags or interactively, shows the
// profile in force, switches the current profile and lists the known ones.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cli/io.hpp"
#include "cmd/context.hpp"
#include "common/config.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::config {

// The flags of `config`, `config set` and `config create` (and --path of `config get`): the
// values of a profile, empty unless written (a written one replaces the profile's value, an
// empty text included), and where the profile is.
struct ConfigOptions {
  std::optional<std::string> ak;  // --ak / --access-key: the one written later wins
  std::optional<std::string> sk;  // --sk / --secret-key
  std::optional<std::string> region;
  std::optional<std::string> defaultPool;
  std::optional<std::string> defaultQueue;
  std::optional<std::string> voktUsername;
  std::optional<std::string> configPath;  // --path

  // Set for `config create` when it supplies the local default "./.vokt/config": that text names
  // the profile file itself, so getConfigFilePath takes it as written.
  bool configPathIsFile = false;

  // Filled when the command runs: the number of distinct flags written, and the spelling that
  // names each of the two values with two spellings when its value is refused (--ak when it was
  // written, else --access-key; the same for --sk).
  int flagsWritten = 0;
  const char* akFlag = "--ak";
  const char* skFlag = "--sk";
};

// The profile file that updateConfig and inputConfig write.
std::string getConfigFilePath(const ConfigOptions& o);
// Flag mode: only the value flags written on the command line change a value; everything else
// is kept from the existing file.
util::Status updateConfig(const ConfigOptions& o, cli::Io& io);
// Interactive mode: one question per value, an empty answer keeps the value shown; `ctx` ends
// the questions, and nothing is written then.
util::Status inputConfig(const ConfigOptions& o, cli::Io& io, const util::Context& ctx);
// The path rule of `config use`.
std::string normalizeConfigPath(const std::string& path);

// Builds `config` with its subcommands get, set, create, use and list.
std::unique_ptr<cli::Command> NewConfigCommand(Context& c);

// One answer: the first blank-free word of the next input line, surrounding blanks removed; an
// empty line or the end of the input gives "". When `secret` is set and the answer comes from a
// terminal, what is typed is not echoed.
std::string readInput(cli::Io& io, bool secret = false);

// The only form in which a secret key is shown: every character but the last four replaced by
// "*", and a key of at most four characters entirely.
std::string maskSecret(std::string_view secret);

// The subcommands (one file each).
std::unique_ptr<cli::Command> newGetCommand();
std::unique_ptr<cli::Command> newSetCommand();
std::unique_ptr<cli::Command> newCreateCommand();
std::unique_ptr<cli::Command> newUseCommand();
std::unique_ptr<cli::Command> newListCommand();

// Defines the value flags and --path of `config set` and `config create` on `cmd`, bound into its
// ConfigOptions record; the returned step fills the rest of the record when the command runs.
std::function<void(cli::RunContext&)> addEditFlags(cli::Command& cmd);

}  // namespace vokt::cmd::config
