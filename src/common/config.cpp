#include "common/config.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "codec/yaml_document.hpp"
#include "codec/yaml_scalar.hpp"
#include "common/settings.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::common {

using util::Fail;
using util::Failf;

namespace {

std::string g_config_file_override;

// Joins onto the home directory; the literal relative "~/..." form when there is none (callers
// must not create it, see ConfigManager::Save).
std::string HomeJoin(std::string_view leaf) {
  auto home = util::HomeDir();
  if (!home) return "~/.vokt/" + std::string(leaf);
  return util::JoinPath({*home, ".vokt", leaf});
}

bool IsTildePath(std::string_view p) { return p == "~" || p.starts_with("~/"); }

// Values are written so that they come back as the same bytes, also those that are no UTF-8.
void AppendKey(std::string& out, int indent, std::string_view key, std::string_view value) {
  out.append(static_cast<size_t>(indent), ' ');
  out.append(key);
  out.append(": ");
  codec::yaml::AppendBytesScalar(out, value);
  out.push_back('\n');
}

using codec::yaml::tree::DocNode;
using codec::yaml::tree::Find;

bool IsNull(const DocNode* n) { return n == nullptr || n->type() == DocNode::kNull; }

// A scalar keeps its source text ("0123" stays "0123"), a binary one gives its bytes; null or
// missing is empty.
util::Status ReadText(const DocNode& map, std::string_view key, bool fold, std::string& out) {
  const DocNode* n = Find(map, key, fold);
  if (IsNull(n)) return {};
  if (!n->scalar()) {
    return Failf("1 error(s) decoding:\n\n* '{}' expected type 'string', got a {}", key,
                 n->type() == DocNode::kMap ? "mapping" : "sequence");
  }
  auto bytes = codec::yaml::ScalarBytes(n->tag(), n->text());
  if (!bytes) {
    return Failf("1 error(s) decoding:\n\n* '{}' is tagged !!binary: {}", key,
                 bytes.error().message());
  }
  out = std::move(*bytes);
  return {};
}

// A text of the list (an entry or the current path): its bytes, also those of a binary scalar.
util::Result<std::string> ListText(const DocNode& n, std::string_view what) {
  auto bytes = codec::yaml::ScalarBytes(n.tag(), n.text());
  if (!bytes) {
    return Failf("解析YAML配置失败: {} is tagged !!binary: {}", what, bytes.error().message());
  }
  return bytes;
}

std::mutex g_load_mutex;

}  // namespace

std::string RegionEndpoint(std::string_view region) {
  const auto& table = GetSettings().regionEndpoints;
  auto it = table.find(region);
  return it == table.end() ? std::string() : it->second;
}

std::string GetDefConfFile() { return HomeJoin("config"); }
std::string GetConfigManagerFile() { return HomeJoin("config_manager.yaml"); }
void SetGlobalConfigFile(std::string path) { g_config_file_override = std::move(path); }

std::string GetConfFile() {
  if (!g_config_file_override.empty()) return g_config_file_override;
  ConfigManager manager(GetConfigManagerFile());
  if (auto data = manager.Load(); data && !data->CurrentConfigPath.empty()) {
    if (auto exists = PathExists(data->CurrentConfigPath); exists && *exists) {
      return data->CurrentConfigPath;
    }
  }
  if (auto exists = PathExists(kLocalConfigPath); exists && *exists) return kLocalConfigPath;
  return GetDefConfFile();
}

util::Result<bool> PathExists(const std::string& path) { return util::PathExists(path); }

util::Result<VoktCliConfig> LoadVoktConf(const std::string& path) {
  if (path.empty()) return Fail("config file unset");
  if (auto exists = PathExists(path); !exists || !*exists) {
    return Failf("config file not exist.path:{}", path);
  }

  VoktConfig conf;
  {
    // One load at a time: batch job creation reads the profile from several threads.
    std::lock_guard lock(g_load_mutex);
    VOKT_ASSIGN_OR_RETURN(std::string text, util::ReadConfigFile(path, util::kSettingsFileLimit));
    // Parsed once; a key written twice is read where it is first written.
    codec::yaml::tree::Document doc;
    VOKT_TRY(codec::yaml::tree::Parse(text, doc, codec::yaml::tree::Keys::kRepeated),
             "While parsing config");
    const DocNode& root = *doc.root;
    if (root.type() != DocNode::kNull && root.type() != DocNode::kMap) {
      return Fail("While parsing config: the profile is not a YAML mapping");
    }
    // Credentials and the keys inside them are read only as written; the other keys also in
    // other letter cases. A credentials section under another spelling yields empty keys.
    if (const DocNode* creds = Find(root, "credentials"); !IsNull(creds)) {
      QizCredentials c;
      if (creds->type() == DocNode::kMap) {
        VOKT_TRY(ReadText(*creds, "accesskey", false, c.AccessKeyID));
        VOKT_TRY(ReadText(*creds, "secretkey", false, c.SecretAccessKey));
      }
      conf.Credentials = c;
    } else if (!IsNull(Find(root, "credentials", true))) {
      conf.Credentials = QizCredentials{};
    }
    const std::pair<const char*, std::string VoktConfig::*> texts[] = {
        {"region", &VoktConfig::Region},
        {"defaultpool", &VoktConfig::DefaultPool},
        {"defaultqueue", &VoktConfig::DefaultQueue},
        {"voktusername", &VoktConfig::VOKTUsername},
    };
    for (const auto& [key, field] : texts) {
      VOKT_TRY(ReadText(root, key, true, conf.*field));
    }
  }

  VoktCliConfig cfg;
  cfg.Region = conf.Region;
  cfg.Credentials = conf.Credentials;
  cfg.Endpoint = RegionEndpoint(conf.Region);
  cfg.UserAgent = std::string("vokt-cli/c++23/") + kVersion;
  cfg.Retry = 3;
  cfg.DefaultPool = conf.DefaultPool;
  cfg.DefaultQueue = conf.DefaultQueue;
  cfg.VOKTUsername = conf.VOKTUsername;
  return cfg;
}

std::string MarshalProfile(const VoktCliConfig& cfg) {
  std::string out;
  AppendKey(out, 0, "region", cfg.Region);
  if (cfg.Credentials) {
    out.append("credentials:\n");
    AppendKey(out, 4, "accesskey", cfg.Credentials->AccessKeyID);
    AppendKey(out, 4, "secretkey", cfg.Credentials->SecretAccessKey);
  } else {
    out.append("credentials: null\n");
  }
  AppendKey(out, 0, "endpoint", cfg.Endpoint);
  AppendKey(out, 0, "defaultpool", cfg.DefaultPool);
  AppendKey(out, 0, "defaultqueue", cfg.DefaultQueue);
  AppendKey(out, 0, "voktusername", cfg.VOKTUsername);
  return out;
}

std::string MarshalConfigData(const ConfigData& data) {
  std::string out;
  AppendKey(out, 0, "currentConfigPath", data.CurrentConfigPath);
  if (data.ConfigList.empty()) {
    out.append("configList: []\n");
  } else {
    out.append("configList:\n");
    for (const auto& p : data.ConfigList) {
      out.append("    - ");
      codec::yaml::AppendBytesScalar(out, p);
      out.push_back('\n');
    }
  }
  return out;
}

util::Status WriteProfileFile(const std::string& path, const VoktCliConfig& cfg) {
  VOKT_TRY(util::MkdirAll(util::DirName(path), 0755));
  return util::WriteFileAtomic(path, MarshalProfile(cfg), 0600);
}

// ---- the profile list ----

namespace {

// `path` cleaned and, when relative, joined to the working directory, which is asked for once
// per `cwd` and kept there.
util::Result<std::string> Absolute(const std::string& path,
                                   std::optional<util::Result<std::string>>& cwd) {
  std::string cleaned = util::CleanPath(path);
  if (cleaned.starts_with('/')) return cleaned;
  if (!cwd) cwd = util::AbsPath(".");
  if (!*cwd) return std::unexpected(cwd->error());
  return util::JoinPath(**cwd, cleaned);
}

}  // namespace

util::Result<std::string> ConfigManager::normalizePath(const std::string& path) {
  std::optional<util::Result<std::string>> cwd;
  VOKT_ASSIGN_OR_RETURN(auto abs, Absolute(path, cwd), "转换为绝对路径失败");
  return abs;
}

util::Status ConfigManager::Save(const ConfigData& data) const { return save(data, nullptr); }

util::Status ConfigManager::save(const ConfigData& data, const std::string* onDisk) const {
  // Without a home directory the list path is the literal "~/..."; a directory named "~" in the
  // working directory is never what the user wants, so the list is not written at all.
  if (IsTildePath(listFilePath)) {
    return Fail("创建配置目录失败: the home directory cannot be determined");
  }
  VOKT_TRY(util::MkdirAll(util::DirName(listFilePath), 0755), "创建配置目录失败");
  // Every run saves the list; when nothing changed the file already holds these bytes, and
  // skipping the rewrite (and its sync to disk) keeps start-up fast.
  const std::string text = MarshalConfigData(data);
  // A list that could not be read back would be dropped by every later run.
  if (text.size() > util::kProfileListLimit) {
    return Failf(
        "写入配置文件失败: the list would be larger than the limit of {} MiB it is read with",
        util::kProfileListLimit >> 20);
  }
  if (onDisk != nullptr) {
    if (*onDisk == text) return {};
  } else if (auto current = util::ReadConfigFile(listFilePath, util::kProfileListLimit);
             current && *current == text) {
    return {};
  }
  VOKT_TRY(util::WriteFileAtomic(listFilePath, text, 0644), "写入配置文件失败");
  return {};
}

util::Result<ConfigData> ConfigManager::Load() const {
  auto exists = PathExists(listFilePath);
  if (exists && !*exists) {
    ConfigData empty;
    VOKT_TRY(Save(empty), "创建默认配置失败");
    return empty;
  }
  VOKT_ASSIGN_OR_RETURN(auto text, util::ReadConfigFile(listFilePath, util::kProfileListLimit),
                        "读取配置文件失败");

  codec::yaml::tree::Document doc;
  VOKT_TRY(codec::yaml::tree::Parse(text, doc, codec::yaml::tree::Keys::kRepeated),
           "解析YAML配置失败");
  ConfigData data;
  const DocNode& root = *doc.root;
  if (root.type() != DocNode::kNull) {
    if (root.type() != DocNode::kMap)
      return Fail("解析YAML配置失败: the list is not a YAML mapping");
    if (const DocNode* current = Find(root, "currentConfigPath"); !IsNull(current)) {
      if (!current->scalar()) return Fail("解析YAML配置失败: currentConfigPath is not a text");
      VOKT_ASSIGN_OR_RETURN(data.CurrentConfigPath, ListText(*current, "currentConfigPath"));
    }
    if (const DocNode* list = Find(root, "configList"); !IsNull(list)) {
      if (list->type() != DocNode::kSequence) {
        return Fail("解析YAML配置失败: configList is not a list");
      }
      data.ConfigList.reserve(list->items().size());
      for (const DocNode* e : list->items()) {
        if (!e->scalar()) return Fail("解析YAML配置失败: configList holds a non-text entry");
        VOKT_ASSIGN_OR_RETURN(std::string entry, ListText(*e, "an entry of configList"));
        data.ConfigList.push_back(std::move(entry));
      }
    }
  }
  // Cleaned and saved, against the text just read.
  VOKT_TRY(cleanupConfigList(data, &text));
  return data;
}

util::Status ConfigManager::cleanupConfigList(ConfigData& data) const {
  return cleanupConfigList(data, nullptr);
}

util::Status ConfigManager::cleanupConfigList(ConfigData& data, const std::string* onDisk) const {
  // Linear in the list's length: the paths kept so far are looked up in a hash set. Each file is
  // asked about once, at its first spelling; a later one of the same path is dropped unasked.
  // Relative entries are made absolute as normalizePath does, against the working directory
  // asked for once.
  std::optional<util::Result<std::string>> cwd;
  std::vector<std::string> kept;
  kept.reserve(data.ConfigList.size());
  std::unordered_set<std::string> seen;
  seen.reserve(data.ConfigList.size());
  for (const auto& entry : data.ConfigList) {
    auto normalized = Absolute(entry, cwd);
    if (!normalized) continue;
    auto [at, added] = seen.insert(std::move(*normalized));
    if (!added) continue;
    auto exists = PathExists(*at);
    if (!exists || !*exists) continue;
    kept.push_back(*at);
  }
  data.ConfigList = std::move(kept);
  if (!data.CurrentConfigPath.empty()) {
    auto normalized = normalizePath(data.CurrentConfigPath);
    bool ok = false;
    if (normalized) {
      auto exists = PathExists(*normalized);
      ok = exists && *exists;
    }
    data.CurrentConfigPath = ok ? *normalized : std::string();
  }
  return save(data, onDisk);
}

// Paths are stored absolute, so an entry names the same file from any working directory.
util::Status ConfigManager::SetCurrentConfigPath(const std::string& path) const {
  VOKT_ASSIGN_OR_RETURN(ConfigData data, Load());
  std::string stored;
  if (!path.empty()) {
    auto exists = PathExists(path);
    if (!exists || !*exists) return Failf("配置路径不存在: {}", path);
    VOKT_ASSIGN_OR_RETURN(stored, normalizePath(path));
  }
  data.CurrentConfigPath = stored;
  return Save(data);
}

util::Status ConfigManager::AddToConfigList(const std::string& path) const {
  VOKT_ASSIGN_OR_RETURN(ConfigData data, Load());
  auto exists = PathExists(path);
  if (!exists || !*exists) return Failf("路径不存在: {}", path);
  VOKT_ASSIGN_OR_RETURN(std::string normalized, normalizePath(path));
  auto& list = data.ConfigList;
  if (std::find(list.begin(), list.end(), normalized) != list.end()) return {};
  list.push_back(normalized);
  return Save(data);
}

}  // namespace vokt::common
