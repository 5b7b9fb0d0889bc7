/*
 * Makes an existing profile the current one for later commands. The argument goes through home
 * expansion, absolute-path resolution and normalizeConfigPath. The result must exist and load as a
 * profile before ConfigManager records it as current and adds it to the list, so a failed check
 * leaves the recorded choice as it was.
 */
#include <fmt/format.h>

#include "cmd/config/config.hpp"
#include "cmd/shared/visible.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::config {

namespace {

constexpr const char* kUseLong =
    "Switch to a different configuration file.\n"
    "\n"
    "The path may be the path of a configuration file (with or without the \".yaml\" extension)\n"
    "or a directory, in which case the file \"config\" inside it is used. The chosen file is\n"
    "used by all later commands.\n"
    "\n"
    "Examples:\n"
    "  # A configuration file under ~/.vokt\n"
    "  vokt config use ~/.vokt/config.yaml\n"
    "\n"
    "  # A directory: uses ~/.vokt/config\n"
    "  vokt config use ~/.vokt/\n"
    "\n"
    "  # A named file under /etc/vokt\n"
    "  vokt config use /etc/vokt/production.yaml";

// A path whose existence cannot be determined counts as no directory.
bool isDir(const std::string& p) {
  auto exists = common::PathExists(p);
  return exists && *exists && util::IsDir(p);
}

}  // namespace

// Turns a path into the profile file it stands for. A trailing separator means a directory, even
// one that does not exist. An existing path is kept if it is a file and gets `config` appended if
// it is a directory. For the rest, the name and the parent directory decide.
std::string normalizeConfigPath(const std::string& path) {
  if (path.ends_with('/') || path.ends_with('\\')) return util::JoinPath(path, "config");
  if (auto exists = common::PathExists(path); exists && *exists) {
    return util::IsDir(path) ? util::JoinPath(path, "config") : path;
  }
  const size_t sep = path.find_last_of("/\\");
  const std::string_view last =
      sep == std::string::npos ? std::string_view(path) : std::string_view(path).substr(sep + 1);
  const size_t dot = last.rfind('.');
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : last.substr(dot);
  // With /etc/vokt present and neither name in it, /etc/vokt/prod.yaml stays as it is, while
  // /etc/vokt/prod.txt becomes /etc/vokt/prod.txt/config. A name such as .vokt is all extension,
  // so it is treated as a directory too.
  if ((ext.empty() || ext == ".yaml" || ext == ".yml") && isDir(util::DirName(path))) return path;
  return util::JoinPath(path, "config");
}

namespace {

struct UseOptions {
  std::string path;  // the argument
};

util::Status runUse(const UseOptions& o, cli::Io& io) {
  std::string p = o.path;
  // Expansion has to precede AbsPath, which works on the expanded path. Dropping two characters
  // turns ~/a into a, joined to the home directory; a bare ~ is not expanded here.
  if (p.starts_with("~/")) {
    auto home = util::HomeDir();
    if (!home) {
      return util::Fail(
          "failed to get user home directory: $HOME is not set and the user has no home "
          "directory in the password database");
    }
    p = util::JoinPath(*home, std::string_view(p).substr(2));
  }
  VOKT_ASSIGN_OR_RETURN(auto abs, util::AbsPath(p), "failed to resolve absolute path");
  const std::string target = normalizeConfigPath(abs);

  if (auto exists = common::PathExists(target); !exists || !*exists) {
    return failInLines(
        "configuration file does not exist: {}\n\nPlease ensure the file exists or create it "
        "using 'vokt config set --path {}'",
        target, target);
  }
  if (auto cfg = common::LoadVoktConf(target); !cfg) {
    return failInLines(
        "invalid configuration file: {}\n\nPlease check the file format or fix it using 'vokt "
        "config set --path {}'",
        cfg.error().message(), target);
  }

  common::ConfigManager manager(common::GetConfigManagerFile());
  VOKT_TRY(manager.SetCurrentConfigPath(target), "failed to set current config path");
  VOKT_TRY(manager.AddToConfigList(target), "failed to add config to list");
  io.out << fmt::format("Successfully switched to configuration file: {}\n", target)
         << "\nThe configuration has been saved and will be used for all future commands.\n"
         << "To view all available configurations, run: vokt config list\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newUseCommand() {
  auto cmd = std::make_unique<cli::Command>("use", "Switch to a different configuration file");
  cmd->Long = kUseLong;
  cmd->Args = cli::ExactArgs(1);
  auto& o = cmd->Options<UseOptions>();
  cmd->Run = [&o](cli::RunContext& rc) {
    o.path = rc.args[0];
    return runUse(o, rc.io);
  };
  return cmd;
}

}  // namespace vokt::cmd::config
