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

}  // namespace

std::unique_ptr<cli::Command> newCreateCommand(const std::shared_ptr<ConfigCmd>& c) {
  auto cmd = std::make_unique<cli::Command>("create", "Create a new configuration file");
  cmd->Long = kCreateLong;
  cmd->Args = cli::AnyArgs();
  addEditFlags(*cmd, *c);
  cmd->Run = [c](cli::RunContext& rc) -> util::Status {
    const bool pathGiven = rc.Changed("path");
    // Without --path the profile is the file ./.vokt/config itself, not a directory of that name
    // (commands run in this directory read that very path).
    c->configPathIsFile = !pathGiven;
    if (!pathGiven) c->configPath = common::kLocalConfigPath;
    const int given = rc.NFlag();
    const int others = given - (pathGiven ? 1 : 0);
    return others >= 1 && given >= 2 ? c->UpdateConfig(rc) : c->InputConfig(rc);
  };
  return cmd;
}

}  // namespace vokt::cmd::config
