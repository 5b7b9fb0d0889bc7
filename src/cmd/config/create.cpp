/*
 * Builds the `create` command, which writes a profile either by asking for each value or directly
 * from flags. The handler first runs the filler returned by addEditFlags, then runCreate settles
 * the target path and picks the mode. Both modes receive the same adjusted copy of the options, so
 * they agree on the file to write.
 */
#include "cmd/config/config.hpp"

namespace vokt::cmd::config {

namespace {

constexpr const char* kCreateLong =
    "Create a new configuration file.\n"
    "\n"
    "Interactive mode: run without value flags and answer one question per value; the file\n"
    "\"./.vokt/config\" in the current directory is created by default.\n"
    "\n"
    "Flag mode: give the values with flags and the file is written without asking. At least one\n"
    "flag other than --path and at least two flags in all are needed; a single value flag starts\n"
    "the interactive mode.\n"
    "\n"
    "Examples:\n"
    "  # Interactive mode, creates ./.vokt/config\n"
    "  vokt config create\n"
    "\n"
    "  # Flag mode: access key, secret key and region\n"
    "  vokt config create --ak <access-key> --sk <secret-key> --region cn-bj\n"
    "\n"
    "  # A custom directory (interactive), creates /path/to/dir/config\n"
    "  vokt config create --path /path/to/dir/\n"
    "\n"
    "  # A custom directory with flags\n"
    "  vokt config create --path /path/to/dir/ --ak <access-key> --sk <secret-key> --region cn-bj";

util::Status runCreate(const ConfigOptions& o, cli::Io& io, const util::Context& ctx) {
  // Without --path the profile is the file ./.vokt/config itself, not a directory of that name
  // (commands run in this directory read that very path).
  ConfigOptions target = o;
  if (!o.configPath) {
    target.configPath = common::kLocalConfigPath;
    target.configPathIsFile = true;
  }
  const int given = o.flagsWritten;
  // --path is part of the flag count, so it is taken out to see whether a value was given. `--path
  // d --ak k` has given 2 and others 1, and is written at once; `--ak k` alone has given 1 and
  // others 1, and asks.
  const int others = given - (o.configPath ? 1 : 0);
  return others >= 1 && given >= 2 ? updateConfig(target, io) : inputConfig(target, io, ctx);
}

}  // namespace

std::unique_ptr<cli::Command> newCreateCommand() {
  auto cmd = std::make_unique<cli::Command>("create", "Create a new configuration file");
  cmd->Long = kCreateLong;
  cmd->Args = cli::AnyArgs();
  auto fill = addEditFlags(*cmd);
  const auto& o = cmd->Options<ConfigOptions>();
  cmd->Run = [fill, &o](cli::RunContext& rc) {
    fill(rc);
    return runCreate(o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::config
