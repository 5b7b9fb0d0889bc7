/*
 * Edits the profile at --path, asking for the values when that is the only flag and writing the
 * given ones otherwise.
 */
#include "cmd/config/config.hpp"

namespace vokt::cmd::config {

namespace {

util::Status runSet(const ConfigOptions& o, cli::Io& io, const util::Context& ctx) {
  // A missing --path prints this hint and returns success, so the caller sees no failure although
  // nothing was changed.
  if (!o.configPath) {
    io.out << "Please use the --path flag to specify the path where the configuration should be "
              "modified.\n";
    return {};
  }
  // --path alone asks; --path with any other flag writes the values given.
  return o.flagsWritten < 2 ? inputConfig(o, io, ctx) : updateConfig(o, io);
}

}  // namespace

std::unique_ptr<cli::Command> newSetCommand() {
  auto cmd = std::make_unique<cli::Command>("set", "Set configuration values");
  cmd->Long = "Set configuration values interactively";
  cmd->Args = cli::AnyArgs();
  auto fill = addEditFlags(*cmd);
  const auto& o = cmd->Options<ConfigOptions>();
  cmd->Run = [fill, &o](cli::RunContext& rc) {
    fill(rc);
    return runSet(o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::config
