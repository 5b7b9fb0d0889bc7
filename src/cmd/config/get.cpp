#include <fmt/format.h>

#include "cmd/config/config.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::config {

util::Status ConfigCmd::View(cli::Io& io) {
  std::string path = configPath;
  if (path.empty()) {
    common::ConfigManager manager(common::GetConfigManagerFile());
    auto data = manager.Load();
    path = data && !data->CurrentConfigPath.empty() ? data->CurrentConfigPath
                                                    : common::GetDefConfFile();
  }
  auto cfg = common::LoadVoktConf(path);
  if (!cfg) return failInLines("failed to load config: {}", cfg.error().message());
  if (cfg->Credentials) {
    cfg->Credentials->SecretAccessKey = maskSecret(cfg->Credentials->SecretAccessKey);
  }
  io.out << fmt::format("Current config file: {}\n\n", path) << "Configuration content:\n\n"
         << common::MarshalProfile(*cfg) << "\n";
  return {};
}

std::unique_ptr<cli::Command> newGetCommand(const std::shared_ptr<ConfigCmd>& c) {
  auto cmd = std::make_unique<cli::Command>("get", "Get current configuration");
  cmd->Long = "Get current configuration from the config file";
  cmd->Args = cli::AnyArgs();
  cmd->Flags().String("path", 0, "", "set config directory path", &c->configPath);
  cmd->Run = [c](cli::RunContext& rc) { return c->View(rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::config
