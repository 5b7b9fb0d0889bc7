/*
 * Prints the profiles ConfigManager knows and marks the current one, naming the default file when
 * none is current.
 */
#include <fmt/format.h>

#include "cmd/config/config.hpp"

namespace vokt::cmd::config {

namespace {

util::Status runList(cli::Io& io) {
  common::ConfigManager manager(common::GetConfigManagerFile());
  // The path and the list come from separate loads, each with its own error text; either failure
  // ends the command before anything is printed.
  VOKT_ASSIGN_OR_RETURN(auto forCurrent, manager.Load(), "failed to get current config path");
  VOKT_ASSIGN_OR_RETURN(auto forList, manager.Load(), "failed to get config list");
  const std::string& current = forCurrent.CurrentConfigPath;
  const std::vector<std::string>& list = forList.ConfigList;

  // With neither a current path nor a list, the hint is the whole output. A list without a current
  // path is still printed below, with no line marked.
  if (current.empty()) {
    io.out << (list.empty() ? "No configurations found in ConfigManager.\n"
                            : "No current configuration set.\n\n")
           << fmt::format("Using default configuration: {}\n\n", common::GetDefConfFile())
           << "To add configurations, use: vokt config use <path>\n";
    if (list.empty()) return {};
  } else {
    io.out << fmt::format("Current configuration: {}\n\n", current);
  }

  if (!list.empty()) {
    io.out << "Available configurations:\n";
    for (size_t i = 0; i < list.size(); ++i) {
      // The mark needs an exact string match, so a current path absent from the list marks
      // nothing. Index 0 is shown as 1.
      io.out << fmt::format("{}{}. {}\n", list[i] == current ? "* " : "  ", i + 1, list[i]);
    }
    io.out << "\n* = current configuration\n";
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "List all configuration files");
  cmd->Long =
      "List all configuration files managed by ConfigManager, showing the current active config";
  cmd->Args = cli::AnyArgs();
  cmd->Run = [](cli::RunContext& rc) { return runList(rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::config
