/*
 * Creates or edits a profile file, either from flags or by asking for each value. Parsed flags
 * land in a ConfigOptions record owned by the command; a fill step completes it at run time, and
 * the number of flags written then picks the mode. Both modes settle the path, refuse a literal
 * "~" directory and load the profile already there before changing values. They meet again in
 * saveProfile, which writes the file and then registers it in the list of known profiles.
 */
#include "cmd/config/config.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "cmd/config/terminal.hpp"
#include "cmd/shared/visible.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::config {

using util::Fail;
using util::Failf;

namespace {

// The --path examples follow getConfigFilePath: "/path/to/dir/" becomes "/path/to/dir/config",
// while "/path/to/my-config.yaml" is used as written.
constexpr const char* kConfigLong =
    "Configure Client credentials and settings. You can:\n"
    "  1. Run without flags to enter the interactive mode, which asks for each value\n"
    "  2. Give the values with flags (flag mode); only the values given are changed\n"
    "\n"
    "Examples:\n"
    "  # Set the credentials\n"
    "  vokt config --ak <access-key> --sk <secret-key>\n"
    "\n"
    "  # Set the region\n"
    "  vokt config --region cn-bj\n"
    "\n"
    "  # Use a directory: the file \"config\" is created in it\n"
    "  vokt config --path /path/to/dir/ --ak <access-key> --sk <secret-key>\n"
    "\n"
    "  # Use an exact file path ending in \".yaml\"\n"
    "  vokt config --path /path/to/my-config.yaml --region cn-gz\n"
    "\n"
    "Available Regions:\n"
    "  \"cn-bj\":  华北-北京\n"
    "  \"cn-gz\":  华南-广州\n"
    "  \"cn-su\":  华东-苏州\n"
    "  \"cn-bd\":  华北-保定\n"
    "  \"cn-fwh\": 华中-武汉\n"
    "  \"cn-yq\":  华北-阳泉";

// Each candidate is the word, a tab and its description. Once a first word is present nothing more
// is offered, and file names are held back in both cases.
cli::Completion configCompletion(const cli::CompletionRequest& req) {
  if (!req.args.empty()) return {{}, cli::Directive::NoFileComp};
  return {{{"get\t获取当前配置"},
           {"set\t设置配置"},
           {"create\t创建新配置文件"},
           {"use\t切换配置文件"},
           {"list\t列出所有配置文件"}},
          cli::Directive::NoFileComp};
}

bool endsWithSeparator(std::string_view p) { return p.ends_with('/') || p.ends_with('\\'); }

// The extension of the last element: from its last "." on, empty when it has none.
std::string_view extensionOf(std::string_view p) {
  // The directory part is cut off first, so a dot in it does not count: "/etc/app.d/conf" has no
  // extension. A leading dot does count: ".vokt" gives ".vokt".
  size_t sep = p.find_last_of("/\\");
  std::string_view last = sep == std::string_view::npos ? p : p.substr(sep + 1);
  size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

// Without a home directory the default profile is the literal relative "~/.vokt/config"; creating
// a directory named "~" in the working directory is never what the user meant.
util::Status refuseTildeDirectory(const std::string& path, bool isDefault) {
  // Just "~" itself and paths below it match; "~name/x" and "dir/~" pass. isDefault changes the
  // wording of the refusal, not the decision.
  if (path != "~" && !path.starts_with("~/")) return {};
  if (isDefault) {
    return Failf(
        "failed to create config directory: the home directory cannot be determined, so the "
        "default configuration file {} has no place; name the file with --path",
        path);
  }
  return Failf(
      "failed to create config directory: refusing to create a directory named \"~\" for {}; "
      "give the path without \"~\"",
      path);
}

// The profile already at `path`, or nullopt when there is none. A file that is there but does not
// load as a profile (a YAML error, a directory, some other program's file) is left alone rather
// than replaced by a profile.
util::Result<std::optional<common::VoktCliConfig>> loadExisting(const std::string& path) {
  auto exists = common::PathExists(path);
  if (!exists) {
    return Failf("failed to check config file {}, it was left unchanged: {}", path,
                 exists.error().message());
  }
  // Callers take nullopt as leave to write a fresh profile at this path, so a check that failed
  // must stay an error and not count as "none".
  if (!*exists) return std::nullopt;
  auto cfg = common::LoadVoktConf(path);
  if (!cfg) {
    return failInLines("failed to load existing config file {}, it was left unchanged: {}", path,
                       cfg.error().message());
  }
  return std::optional<common::VoktCliConfig>(std::move(*cfg));
}

// The refusal of a value that is not UTF-8 text; the value itself (maybe a secret) is not shown.
std::unexpected<util::Error> invalidText(std::string_view what) {
  return Failf("invalid value for {}: not valid UTF-8 text; a profile value must be text", what);
}

// The common end of both modes: directory, endpoint, the file written whole, the list entry.
util::Status saveProfile(const std::string& path, common::VoktCliConfig cfg) {
  VOKT_TRY(util::MkdirAll(util::DirName(path), 0755), "failed to create config directory");
  // Derived from the region on every save, so a changed region cannot keep the previous endpoint;
  // this is why neither mode copies Endpoint from the old profile.
  cfg.Endpoint = common::RegionEndpoint(cfg.Region);
  VOKT_TRY(common::WriteProfileFile(path, cfg), "failed to write config file");
  // Listing comes last, so a profile whose write failed is not added. If listing itself fails, the
  // error is returned although the file has already been written.
  common::ConfigManager manager(common::GetConfigManagerFile());
  VOKT_TRY(manager.AddToConfigList(path), "failed to add config to list");
  return {};
}

}  // namespace

std::string maskSecret(std::string_view secret) {
  // Counted in characters, not bytes, so the kept tail never splits a character.
  std::vector<size_t> starts;
  // Records the byte offset at which each character starts. The step is at least one byte, so the
  // loop ends even if the decoder reports size 0.
  for (size_t pos = 0; pos < secret.size();) {
    starts.push_back(pos);
    size_t size = util::DecodeRune(secret, pos).size;
    pos += size == 0 ? 1 : size;
  }
  const size_t n = starts.size();
  // Also keeps the unsigned n - 4 below from wrapping around.
  if (n <= 4) return std::string(n, '*');
  std::string out(n - 4, '*');
  // With two 3-byte characters followed by "abcd", starts is 0, 3, 6, 7, 8, 9 and n is 6: two
  // stars, then the text from starts[2] = 6, giving "**abcd".
  out.append(secret.substr(starts[n - 4]));
  return out;
}

std::string readInput(cli::Io& io, bool secret) {
  std::optional<cli::Line> line;
  // Input that is piped in takes the plain branch, since there is no terminal echo to hide. The
  // scope object lives to the end of this block, so it covers just the one read.
  if (secret && AnswersFromTerminal(io)) {
    NoEchoScope hidden(STDIN_FILENO);
    line = io.ReadLine();
  } else {
    line = io.ReadLine();
  }
  // End of input looks the same to the caller as an empty line, so inputConfig keeps the values of
  // the questions still open.
  if (!line) return {};
  std::string_view text = util::TrimSpace(line->text);
  size_t end = 0;
  // Advances by whole characters, so the cut never splits one: "  cn-bj extra" gives "cn-bj".
  while (end < text.size()) {
    auto r = util::DecodeRune(text, end);
    if (util::IsSpace(r.rune)) break;
    end += r.size;
  }
  return std::string(text.substr(0, end));
}

std::string getConfigFilePath(const ConfigOptions& o) {
  const std::string configPath = o.configPath.value_or("");
  if (configPath.empty()) return common::GetDefConfFile();
  // "./.vokt/config" has no extension, so if it did not exist yet the last rule below would turn
  // it into "./.vokt/config/config".
  if (o.configPathIsFile) return configPath;
  if (endsWithSeparator(configPath)) return util::JoinPath(configPath, "config");
  // What is on disk outranks the guess by extension: an existing directory "my.yaml" yields
  // "my.yaml/config", and an existing file "conf" is used as it is. A failed check falls through
  // to the guess.
  if (auto exists = common::PathExists(configPath); exists && *exists) {
    return util::IsDir(configPath) ? util::JoinPath(configPath, "config") : configPath;
  }
  // For a path that does not exist, an extension marks a file: "conf.yaml" stays, while "conf"
  // becomes "conf/config".
  if (!extensionOf(configPath).empty()) return configPath;
  return util::JoinPath(configPath, "config");
}

util::Status updateConfig(const ConfigOptions& o, cli::Io& io) {
  const std::string path = getConfigFilePath(o);
  VOKT_TRY(refuseTildeDirectory(path, o.configPath.value_or("").empty()));

  // What is typed here is text: bytes that are no UTF-8 are refused before anything is touched.
  // (Values already in the file come back as they were, whatever their bytes.)
  const std::pair<const char*, const std::optional<std::string>*> values[] = {
      {o.akFlag, &o.ak},
      {o.skFlag, &o.sk},
      {"--region", &o.region},
      {"--default-pool", &o.defaultPool},
      {"--default-queue", &o.defaultQueue},
      {"--vokt-username", &o.voktUsername},
  };
  // Flags that were not written are skipped; the first bad value ends the run under the spelling
  // the user typed.
  for (const auto& [flag, value] : values) {
    if (*value && !util::ValidUTF8(**value)) return invalidText(flag);
  }

  common::VoktCliConfig cfg;
  // Credentials is optional in the profile, so it is filled here to make the dereferences below
  // valid.
  cfg.Credentials = common::QizCredentials{};
  if (o.ak) cfg.Credentials->AccessKeyID = *o.ak;
  if (o.sk) cfg.Credentials->SecretAccessKey = *o.sk;
  if (o.region) cfg.Region = *o.region;
  if (o.defaultPool) cfg.DefaultPool = *o.defaultPool;
  if (o.defaultQueue) cfg.DefaultQueue = *o.defaultQueue;
  if (o.voktUsername) cfg.VOKTUsername = *o.voktUsername;

  VOKT_TRY(util::MkdirAll(util::DirName(path), 0755), "failed to create config directory");
  VOKT_ASSIGN_OR_RETURN(auto existing, loadExisting(path));
  if (existing) {
    const common::VoktCliConfig& old = *existing;
    // A profile without credentials counts as one with empty keys.
    const common::QizCredentials keys = old.Credentials.value_or(common::QizCredentials{});
    // The test is whether the flag was written, not whether its text is empty: --region "" clears
    // the region, leaving the flag out keeps it. With cn-bj and pool p1 on file, --region cn-gz
    // alone saves cn-gz and p1. A new profile field needs a line in this group and in the one
    // above, or saving drops it.
    if (!o.ak) cfg.Credentials->AccessKeyID = keys.AccessKeyID;
    if (!o.sk) cfg.Credentials->SecretAccessKey = keys.SecretAccessKey;
    if (!o.region) cfg.Region = old.Region;
    if (!o.defaultPool) cfg.DefaultPool = old.DefaultPool;
    if (!o.defaultQueue) cfg.DefaultQueue = old.DefaultQueue;
    if (!o.voktUsername) cfg.VOKTUsername = old.VOKTUsername;
  }

  VOKT_TRY(saveProfile(path, std::move(cfg)));
  io.out << fmt::format("Configuration updated successfully in {}\n", path);
  return {};
}

util::Status inputConfig(const ConfigOptions& o, cli::Io& io, const util::Context& ctx) {
  const std::string path = getConfigFilePath(o);
  // Checked before the questions, so nobody types every answer only to see the write refused.
  VOKT_TRY(refuseTildeDirectory(path, o.configPath.value_or("").empty()));
  VOKT_ASSIGN_OR_RETURN(auto existing, loadExisting(path));

  common::VoktCliConfig cfg;
  cfg.Credentials = common::QizCredentials{};
  if (existing) {
    const common::VoktCliConfig& old = *existing;
    // Without stored credentials the empty ones set above stay, because the code below
    // dereferences Credentials unconditionally.
    if (old.Credentials) cfg.Credentials = old.Credentials;
    cfg.Region = old.Region;
    cfg.DefaultPool = old.DefaultPool;
    cfg.DefaultQueue = old.DefaultQueue;
    cfg.VOKTUsername = old.VOKTUsername;
  }

  if (!existing) {
    io.out << "No existing configuration found. Please input new values:\n";
  } else {
    // Masking is done on a copy; the real key must remain in cfg, since that is what gets saved
    // when the answer is empty.
    common::VoktCliConfig shown = cfg;
    shown.Credentials->SecretAccessKey = maskSecret(shown.Credentials->SecretAccessKey);
    io.out << "Current configuration:\n"
           << common::MarshalProfile(shown) << "\n"
           << "\nPress Enter to keep current value or input new value:\n";
  }

  common::QizCredentials& keys = *cfg.Credentials;
  struct Question {
    const char* label;
    std::string* value;
    bool secret;
  };
  // The pointers lead into cfg, so answers land directly in the profile to be saved, and cfg must
  // not be moved before the loop is over. Each label ends in " [" because the prompt closes the
  // bracket, as in "Region [cn-bj]: ", and the refusal below strips those two characters.
  const Question questions[] = {
      {"Access Key ID [", &keys.AccessKeyID, false},
      {"Secret Access Key [", &keys.SecretAccessKey, true},
      {"Region [", &cfg.Region, false},
      {"Default Pool [", &cfg.DefaultPool, false},
      {"Default Queue [", &cfg.DefaultQueue, false},
      {"VOKT Username [", &cfg.VOKTUsername, false},
  };
  for (const Question& q : questions) {
    io.out << q.label << (q.secret ? maskSecret(*q.value) : *q.value) << "]: ";
    std::string answer = readInput(io, q.secret);
    // An interrupt ends the run before anything is written: the file stays as it was.
    if (ctx.Done()) return Fail(ctx.Err());
    if (!util::ValidUTF8(answer)) {
      std::string_view label = q.label;
      label.remove_suffix(2);  // " ["
      return invalidText(label);
    }
    // An empty answer keeps the value, so this mode cannot clear one; flag mode can, with an empty
    // text.
    if (!answer.empty()) *q.value = std::move(answer);
  }

  VOKT_TRY(saveProfile(path, std::move(cfg)));
  io.out << fmt::format("\nConfiguration updated successfully in {}\n", path);
  return {};
}

namespace {

// The value flags and --path, with the usage texts of the command that defines them; the
// returned step fills the rest of the record when the command runs.
std::function<void(cli::RunContext&)> defineValueFlags(cli::Command& cmd, const char* poolUsage,
                                                       const char* queueUsage,
                                                       const char* userUsage) {
  // The flags write into the record held by the command, and the returned step refers to that
  // record and to two of the flags, so it must not outlive the command.
  auto& o = cmd.Options<ConfigOptions>();
  auto& f = cmd.Flags();
  const cli::Flag& ak = f.String("ak", 0, "", "Access Key ID", &o.ak);
  // Both spellings share one field. Only the first spelling's flag is kept for the returned step,
  // as whether it was written decides which name a refusal shows.
  f.String("access-key", 0, "", "Access Key ID", &o.ak);
  const cli::Flag& sk = f.String("sk", 0, "", "Secret Access Key", &o.sk);
  f.String("secret-key", 0, "", "Secret Access Key", &o.sk);
  f.String("region", 0, "", "Region", &o.region);
  f.String("default-pool", 0, "", poolUsage, &o.defaultPool);
  f.String("default-queue", 0, "", queueUsage, &o.defaultQueue);
  f.String("vokt-username", 0, "", userUsage, &o.voktUsername);
  f.String("path", 0, "", "set config directory path", &o.configPath);
  return [&o, &ak, &sk](cli::RunContext& rc) {
    // These depend on what was actually parsed, so they cannot be set while the flags are being
    // defined.
    o.flagsWritten = rc.NFlag();
    o.akFlag = ak.Changed() ? "--ak" : "--access-key";
    o.skFlag = sk.Changed() ? "--sk" : "--secret-key";
  };
}

util::Status runConfig(const ConfigOptions& o, cli::Io& io, const util::Context& ctx) {
  // --path counts as a flag too, so giving it alone selects flag mode and asks no questions.
  return o.flagsWritten > 0 ? updateConfig(o, io) : inputConfig(o, io, ctx);
}

}  // namespace

std::function<void(cli::RunContext&)> addEditFlags(cli::Command& cmd) {
  return defineValueFlags(cmd, "default pool", "default queue", "vokt username");
}

std::unique_ptr<cli::Command> NewConfigCommand(Context&) {
  auto cmd = std::make_unique<cli::Command>("config", "Configure Client credentials and settings");
  cmd->Long = kConfigLong;
  cmd->Args = cli::AnyArgs();
  cmd->ValidArgsFunction = configCompletion;
  auto fill = defineValueFlags(*cmd, "Default Pool", "Default Queue", "Job creator");
  const auto& o = cmd->Options<ConfigOptions>();
  cmd->Run = [fill, &o](cli::RunContext& rc) {
    // Must come before runConfig: flagsWritten starts at 0, which would select the interactive
    // mode even when flags were given.
    fill(rc);
    return runConfig(o, rc.io, rc.ctx);
  };

  // configCompletion lists these five names by hand, so a subcommand added or renamed here has to
  // be changed there as well.
  cmd->AddCommand(newGetCommand());
  cmd->AddCommand(newSetCommand());
  cmd->AddCommand(newCreateCommand());
  cmd->AddCommand(newUseCommand());
  cmd->AddCommand(newListCommand());
  return cmd;
}

}  // namespace vokt::cmd::config
