// The config command group: creates and edits profiles from flags or interactively, shows the
// profile in force, switches the current profile and lists the known ones.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cli/io.hpp"
#include "cmd/context.hpp"
#include "common/config.hpp"
#include "util/error.hpp"

namespace vokt::cmd::config {

// State shared by `config` and all its subcommands: their flags bind to these same fields, so
// the operations read whichever command's flags were written.
struct ConfigCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;  // the `config` command itself

  std::string ak;             // --ak / --access-key
  std::string sk;             // --sk / --secret-key
  std::string region;         // --region
  std::string vokt_username;  // --vokt-username
  std::string defaultPool;    // --default-pool
  std::string defaultQueue;   // --default-queue
  std::string configPath;     // --path

  // Set by `config create` when it supplies the local default "./.vokt/config": that text names
  // the profile file itself, so getConfigFilePath takes it as written.
  bool configPathIsFile = false;

  // The profile file that UpdateConfig and InputConfig write.
  std::string getConfigFilePath() const;

  // Flag mode: only the value flags written on the command line change a value; everything else
  // is kept from the existing file.
  util::Status UpdateConfig(cli::RunContext& rc);
  // Interactive mode: one question per value, an empty answer keeps the value shown.
  util::Status InputConfig(cli::RunContext& rc);
  // `config use`: makes the profile at `path` (a file or a directory) the current one.
  util::Status UseConfig(cli::Io& io, const std::string& path);
  // The path rule of `config use`.
  static std::string normalizeConfigPath(const std::string& path);
  // `config get`.
  util::Status View(cli::Io& io);
  // `config list`.
  util::Status ListConfigs(cli::Io& io);
};

// Builds `config` with its subcommands get, set, create, use and list.
std::unique_ptr<cli::Command> NewConfigCommand(Context& c);

// One answer: the first blank-free word of the next input line, surrounding blanks removed; an
// empty line or the end of the input gives "". When `secret` is set and the answer comes from a
// terminal, what is typed is not echoed.
std::string readInput(cli::Io& io, bool secret = false);

// The only form in which a secret key is shown: every character but the last four replaced by
// "*", and a key of at most four characters entirely.
std::string maskSecret(std::string_view secret);

// The subcommands (one file each); they share the group's ConfigCmd.
std::unique_ptr<cli::Command> newGetCommand(const std::shared_ptr<ConfigCmd>& c);
std::unique_ptr<cli::Command> newSetCommand(const std::shared_ptr<ConfigCmd>& c);
std::unique_ptr<cli::Command> newCreateCommand(const std::shared_ptr<ConfigCmd>& c);
std::unique_ptr<cli::Command> newUseCommand(const std::shared_ptr<ConfigCmd>& c);
std::unique_ptr<cli::Command> newListCommand(const std::shared_ptr<ConfigCmd>& c);

// Defines the value flags and --path of `config set` and `config create` on `cmd`.
void addEditFlags(cli::Command& cmd, ConfigCmd& c);

}  // namespace vokt::cmd::config
