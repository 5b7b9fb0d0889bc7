// Profiles (YAML files holding keys, region, default pool and queue, user name) and the profile
// list that records the known profiles and the current one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_version.hpp"
#include "util/error.hpp"

namespace vokt::common {

inline constexpr const char* kLocalConfigPath = "./.vokt/config";

// The keys of a profile (not the request core's credentials record).
struct QizCredentials {
  std::string AccessKeyID;
  std::string SecretAccessKey;
};

// A profile as read from the file.
struct VoktConfig {
  std::string Region;
  std::optional<QizCredentials> Credentials;  // absent when the key is missing or null
  std::string DefaultPool;
  std::string DefaultQueue;
  std::string VOKTUsername;
};

// A loaded profile; also what every writer serialises.
struct VoktCliConfig {
  std::string Region;
  std::optional<QizCredentials> Credentials;
  std::string Endpoint;   // from the region table, empty for an unknown region
  std::string UserAgent;  // not stored
  int Retry = 0;          // not stored
  std::string DefaultPool;
  std::string DefaultQueue;
  std::string VOKTUsername;
};

// The profile list as stored.
struct ConfigData {
  std::string CurrentConfigPath;
  std::vector<std::string> ConfigList;
};

// The platform API endpoint of a region; empty for a name the table lacks (exact match).
std::string RegionEndpoint(std::string_view region);

std::string GetDefConfFile();
std::string GetConfigManagerFile();
std::string GetConfFile();
void SetGlobalConfigFile(std::string path);

util::Result<VoktCliConfig> LoadVoktConf(const std::string& path);

// The profile file text: region, credentials (null when absent), endpoint, defaultpool,
// defaultqueue, voktusername; block style with four-blank indentation.
std::string MarshalProfile(const VoktCliConfig& cfg);
std::string MarshalConfigData(const ConfigData& data);

// Writes a profile whole with mode 0600 (it holds the secret key).
util::Status WriteProfileFile(const std::string& path, const VoktCliConfig& cfg);

// True when the path can be stat'ed; false without error when it does not exist.
util::Result<bool> PathExists(const std::string& path);

class ConfigManager {
 public:
  explicit ConfigManager(std::string listFilePath) : listFilePath(std::move(listFilePath)) {}

  util::Result<ConfigData> Load() const;
  util::Status Save(const ConfigData& data) const;
  util::Status SetCurrentConfigPath(const std::string& path) const;
  util::Status AddToConfigList(const std::string& path) const;

  util::Status cleanupConfigList(ConfigData& data) const;
  static util::Result<std::string> normalizePath(const std::string& path);

  std::string listFilePath;

 private:
  // Drops vanished and repeated entries and a vanished current path, then saves; `onDisk` as
  // for save.
  util::Status cleanupConfigList(ConfigData& data, const std::string* onDisk) const;
  // Save, where `onDisk` is what the file holds when the caller has just read it (nothing is
  // read again), else nullptr.
  util::Status save(const ConfigData& data, const std::string* onDisk) const;
};

}  // namespace vokt::common
