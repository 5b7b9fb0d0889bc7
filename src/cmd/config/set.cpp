#include "cmd/config/config.hpp"

namespace vokt::cmd::config {

std::unique_ptr<cli::Command> newSetCommand(const std::shared_ptr<ConfigCmd>& c) {
  auto cmd = std::make_unique<cli::Command>("set", "Set configuration values");
  cmd->Long = "Set configuration values interactively";
  cmd->Args = cli::AnyArgs();
  addEditFlags(*cmd, *c);
  cmd->Run = [c](cli::RunContext& rc) -> util::Status {
    c->configPathIsFile = false;
    if (!rc.Changed("path")) {
      rc.io.out << "Please use the --path flag to specify the path where the configuration "
                   "should be modified.\n";
      return {};
    }
    // --path alone asks; --path with any other flag writes the values given.
    return rc.NFlag() < 2 ? c->InputConfig(rc) : c->UpdateConfig(rc);
  };
  return cmd;
}

}  // namespace vokt::cmd::config
