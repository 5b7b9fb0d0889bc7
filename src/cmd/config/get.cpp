/*
 * Prints a profile with its secret key masked, taking the path from --path, else from the current
 * path ConfigManager recorded, else from the default file.
 */
#include <fmt/format.h>

#include "cmd/config/config.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::config {

namespace {

struct GetOptions {
  std::string configPath;  // --path
};

util::Status runGet(const GetOptions& o, cli::Io& io) {
  std::string path = o.configPath;
  if (path.empty()) {
    common::ConfigManager manager(common::GetConfigManagerFile());
    auto data = manager.Load();
    // A manager file that fails to load is no error here: it counts as having no current path, so
    // the default file is shown.
    path = data && !data->CurrentConfigPath.empty() ? data->CurrentConfigPath
                                                    : common::GetDefConfFile();
  }
  auto cfg = common::LoadVoktConf(path);
  if (!cfg) return failInLines("failed to load config: {}", cfg.error().message());
  // Masking must come before MarshalProfile below, which turns this same object into the printed
  // text; a profile without credentials has nothing to mask.
  if (cfg->Credentials) {
    cfg->Credentials->SecretAccessKey = maskSecret(cfg->Credentials->SecretAccessKey);
  }
  io.out << fmt::format("Current config file: {}\n\n", path) << "Configuration content:\n\n"
         << common::MarshalProfile(*cfg) << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newGetCommand() {
  auto cmd = std::make_unique<cli::Command>("get", "Get current configuration");
  cmd->Long = "Get current configuration from the config file";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<GetOptions>();
  cmd->Flags().String("path", 0, "", "set config directory path", &o.configPath);
  cmd->Run = [&o](cli::RunContext& rc) { return runGet(o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::config
