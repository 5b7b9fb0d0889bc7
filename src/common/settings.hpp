// Deployment settings: endpoints, keys and addresses that differ between installations.
//
// Compiled defaults are placeholders; a YAML file named by the environment variable VOKT_SETTINGS
// overrides any of them. The file is read once, on first use.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace vokt::common {

// The 17 region names of the region table, in table order.
inline constexpr std::array<std::string_view, 17> kRegionNames = {
    "cn-beijing", "cn-guangzhou", "cn-suzhou",  "cn-baoding", "cn-wuhan",  "cn-yangquan",
    "cn-bj",      "cn-gz",        "cn-su",      "cn-bd",      "cn-fwh",    "cn-yq",
    "cn-bjtest",  "cn-bjtest1",   "cn-bjtest2", "cn-bjtest3", "cn-bjtest4"};

// The aliases of the region table and the full names whose endpoint they share. An alias takes
// its full name's endpoint unless the settings file names the alias itself.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kRegionAliases = {{
    {"cn-bj", "cn-beijing"},
    {"cn-gz", "cn-guangzhou"},
    {"cn-su", "cn-suzhou"},
    {"cn-bd", "cn-baoding"},
    {"cn-fwh", "cn-wuhan"},
    {"cn-yq", "cn-yangquan"},
    {"cn-bjtest1", "cn-beijing"},
}};

struct HostsFiles {
  std::string mac;
  std::string linux;
  std::string windows;
};

struct Settings {
  std::map<std::string, std::string, std::less<>> regionEndpoints;
  std::string platformGlobalEndpoint;
  std::string platformBeijingEndpoint;
  std::string identityEndpoint;
  std::string kvqDefaultEndpoint;
  std::string kvqServiceDomain;
  std::vector<std::string> kvqCdnSuffixes;
  std::string shareLinkEndpoint;
  std::string releaseStoreBase;
  std::string consoleBaseUrl;
  std::string docsUrl;
  std::string codeUploadKey;  // 32 hexadecimal digits; empty when the deployment sets none
  HostsFiles hostsFiles;
};

// The compiled defaults.
Settings DefaultSettings();

// Defaults overridden by the YAML text; `source` names the file in messages.
util::Result<Settings> ParseSettings(std::string_view yaml, std::string_view source);

// Reads VOKT_SETTINGS (when set) over the defaults, once per process. The first call decides;
// a named file that is missing, unreadable or invalid is an error naming the file and the cause.
util::Status InitSettings();

// Settles the process's settings at the compiled defaults without reading VOKT_SETTINGS, for a
// run that uses none of them (the version flag); a later InitSettings changes nothing.
void InitDefaultSettings();

// The process's settings; InitSettings must have succeeded (the defaults otherwise).
const Settings& GetSettings();

}  // namespace vokt::common
