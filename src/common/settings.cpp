/*
 * Builds one process-wide settings object by laying an optional YAML file over compiled defaults.
 * The file's text is parsed into a node tree, and its entries are checked and written one at a
 * time onto a fresh copy of the defaults, which replaces the shared object only if the whole
 * document is accepted. A single once-flag guards the shared settings and the stored error, so
 * whichever initialiser runs first decides the outcome for the process. Reading the settings
 * triggers that initialisation if it has not happened yet.
 */
#include "common/settings.hpp"

#include "codec/yaml_document.hpp"
#include "util/fs.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace vokt::common {
namespace {

Settings MakeDefaults() {
  Settings s;
  const std::string beijing = "https://vokt.cn-beijing.example";
  const std::string guangzhou = "https://vokt.cn-guangzhou.example";
  const std::string suzhou = "https://vokt.cn-suzhou.example";
  const std::string baoding = "https://vokt.cn-baoding.example";
  const std::string wuhan = "https://vokt.cn-wuhan.example";
  const std::string yangquan = "https://vokt.cn-yangquan.example";
  // The rows also define which region names a settings file may override, since Apply rejects a
  // name not found here. Both names of each kRegionAliases pair must have a row, because Apply
  // dereferences those lookups unchecked.
  s.regionEndpoints = {
      {"cn-beijing", beijing},
      {"cn-guangzhou", guangzhou},
      {"cn-suzhou", suzhou},
      {"cn-baoding", baoding},
      {"cn-wuhan", wuhan},
      {"cn-yangquan", yangquan},
      {"cn-bj", beijing},
      {"cn-gz", guangzhou},
      {"cn-su", suzhou},
      {"cn-bd", baoding},
      {"cn-fwh", wuhan},
      {"cn-yq", yangquan},
      {"cn-bjtest", "https://test1.vokt.example:8443"},
      {"cn-bjtest1", beijing},
      {"cn-bjtest2", "https://sandbox.vokt.example"},
      {"cn-bjtest3", "https://test3.vokt.example:8443"},
      {"cn-bjtest4", "https://test4.vokt.example:8443"},
  };
  s.platformGlobalEndpoint = "https://vokt.global.example";
  s.platformBeijingEndpoint = beijing;
  s.identityEndpoint = "https://iam.vokt.example";
  s.kvqDefaultEndpoint = "https://bj.kvq.example";
  s.kvqServiceDomain = "kvq.example";
  s.kvqCdnSuffixes = {"kvqcdn.example"};
  s.shareLinkEndpoint = "https://share.kvq.example";
  s.releaseStoreBase = "https://releases.vokt.example/cli/release";
  s.consoleBaseUrl = "https://console.vokt.example";
  s.docsUrl = "https://docs.vokt.example/vokt";
  // Filled by position: mac, linux, windows.
  s.hostsFiles = {"/etc/hosts", "/etc/hosts", R"(C:\Windows\System32\drivers\etc\hosts)"};
  return s;
}

using util::Fail;
using util::Failf;

using codec::yaml::tree::DocNode;

util::Result<std::string> Text(const DocNode& n, std::string_view key) {
  if (!n.scalar()) return Failf("{}: expected a text", key);
  return std::string(n.text());
}

// The text of a mapping's i-th key; empty for a key that is no scalar.
std::string Key(const DocNode& map, size_t i) {
  // A mapping's items alternate key and value, so pair i sits at 2i and 2i+1; for i = 1 these are
  // items 2 and 3.
  const DocNode& k = *map.items()[2 * i];
  return k.scalar() ? std::string(k.text()) : std::string();
}

const DocNode& Value(const DocNode& map, size_t i) { return *map.items()[2 * i + 1]; }

util::Status ReadText(const DocNode& n, std::string_view key, std::string& out) {
  VOKT_ASSIGN_OR_RETURN(out, Text(n, key));
  return {};
}

// Writes straight into `s`, so a failure midway leaves earlier entries applied; ParseSettings
// works on a local copy and drops it on error.
util::Status Apply(const DocNode& root, Settings& s) {
  if (root.type() == DocNode::kNull) return {};
  if (root.type() != DocNode::kMap) return Fail("the document is not a mapping");
  // Regions the file sets itself, kept so that the alias pass below does not overwrite them.
  std::vector<std::string> namedRegions;
  for (size_t i = 0; i < root.items().size() / 2; ++i) {
    const std::string& key = Key(root, i);
    const DocNode& v = Value(root, i);
    util::Status st;
    if (key == "regionEndpoints") {
      // A null section keeps the default endpoints; a null kvqCdnSuffixes or hostsFiles is an
      // error instead.
      if (v.type() == DocNode::kNull) continue;
      if (v.type() != DocNode::kMap) return Fail("regionEndpoints: expected a mapping");
      for (size_t r = 0; r < v.items().size() / 2; ++r) {
        const std::string& name = Key(v, r);
        auto it = s.regionEndpoints.find(name);
        if (it == s.regionEndpoints.end()) {
          return Failf("regionEndpoints: unknown region {:?}", name);
        }
        st = ReadText(Value(v, r), "regionEndpoints." + name, it->second);
        if (!st) return st;
        namedRegions.push_back(name);
      }
    } else if (key == "kvqCdnSuffixes") {
      if (v.type() != DocNode::kSequence) return Fail("kvqCdnSuffixes: expected a list of texts");
      // The file's list replaces the default suffixes rather than extending them, so an empty list
      // leaves none.
      s.kvqCdnSuffixes.clear();
      for (const DocNode* e : v.items()) {
        VOKT_ASSIGN_OR_RETURN(std::string t, Text(*e, key));
        s.kvqCdnSuffixes.push_back(std::move(t));
      }
    } else if (key == "hostsFiles") {
      if (v.type() != DocNode::kMap) return Fail("hostsFiles: expected a mapping");
      for (size_t h = 0; h < v.items().size() / 2; ++h) {
        const std::string& os = Key(v, h);
        // Systems are overridden one by one; those the file omits keep their default path.
        std::string* dst = os == "mac"       ? &s.hostsFiles.mac
                           : os == "linux"   ? &s.hostsFiles.linux
                           : os == "windows" ? &s.hostsFiles.windows
                                             : nullptr;
        if (dst == nullptr) return Failf("hostsFiles: unknown system {:?}", os);
        st = ReadText(Value(v, h), "hostsFiles." + os, *dst);
        if (!st) return st;
      }
    } else {
      // Plain text settings map to their members here; a new one needs a row, or its key is
      // refused as unknown.
      static const std::pair<const char*, std::string Settings::*> kTexts[] = {
          {"platformGlobalEndpoint", &Settings::platformGlobalEndpoint},
          {"platformBeijingEndpoint", &Settings::platformBeijingEndpoint},
          {"identityEndpoint", &Settings::identityEndpoint},
          {"kvqDefaultEndpoint", &Settings::kvqDefaultEndpoint},
          {"kvqServiceDomain", &Settings::kvqServiceDomain},
          {"shareLinkEndpoint", &Settings::shareLinkEndpoint},
          {"releaseStoreBase", &Settings::releaseStoreBase},
          {"consoleBaseUrl", &Settings::consoleBaseUrl},
          {"docsUrl", &Settings::docsUrl},
          {"codeUploadKey", &Settings::codeUploadKey},
      };
      auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                             [&](const auto& e) { return key == e.first; });
      if (it == std::end(kTexts)) return Failf("unknown setting {:?}", key);
      st = ReadText(v, key, s.*(it->second));
      if (!st) return st;
    }
  }
  // Runs after all entries are read, so their order in the file does not matter. If only
  // cn-beijing is set, cn-bj and cn-bjtest1 follow it; if cn-bj is set too, it keeps its own
  // value.
  for (const auto& [alias, full] : kRegionAliases) {
    if (std::find(namedRegions.begin(), namedRegions.end(), alias) != namedRegions.end()) continue;
    s.regionEndpoints.find(alias)->second = s.regionEndpoints.find(full)->second;
  }
  if (!s.codeUploadKey.empty()) {
    // The unsigned char parameter matters: std::isxdigit is undefined for negative values, which
    // bytes above 127 can be as plain char.
    bool hex = s.codeUploadKey.size() == 32 &&
               std::all_of(s.codeUploadKey.begin(), s.codeUploadKey.end(),
                           [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!hex) return Fail("codeUploadKey: expected 32 hexadecimal digits");
  }
  return {};
}

// Shared by both initialisers; a separate flag for each would let the later call overwrite
// settings already in use.
std::once_flag g_once;
Settings g_settings;
// Kept after the single attempt, so later InitSettings calls report the same failure without
// reading the file again.
std::optional<util::Error> g_error;

}  // namespace

Settings DefaultSettings() { return MakeDefaults(); }

util::Result<Settings> ParseSettings(std::string_view yaml, std::string_view source) {
  Settings s = MakeDefaults();
  codec::yaml::tree::Document doc;
  auto st = codec::yaml::tree::Parse(yaml, doc, codec::yaml::tree::Keys::kRepeated);
  // Skipped when parsing failed, so the message below carries whichever error came first.
  if (st) st = Apply(*doc.root, s);
  if (!st) return Failf("invalid settings file {}: {}", source, st.error().message());
  return s;
}

util::Status InitSettings() {
  std::call_once(g_once, [] {
    // Set before anything can fail, so the early returns below leave complete defaults behind.
    g_settings = MakeDefaults();
    const char* path = std::getenv("VOKT_SETTINGS");
    if (path == nullptr || *path == '\0') return;
    auto text = util::ReadConfigFile(path, util::kSettingsFileLimit);
    if (!text) {
      g_error = util::Error(
          fmt::format("cannot read settings file {}: {}", path, text.error().message()));
      return;
    }
    auto s = ParseSettings(*text, path);
    if (!s) {
      g_error = s.error();
      return;
    }
    // Reached only with a fully valid file, so a partly applied one is never visible.
    g_settings = std::move(*s);
  });
  if (g_error) return std::unexpected(*g_error);
  return {};
}

void InitDefaultSettings() {
  std::call_once(g_once, [] { g_settings = MakeDefaults(); });
}

// A failed load is not reported here; callers that must know call InitSettings and check its
// status. The reference stays valid, and the object is not changed once the once-flag is settled.
const Settings& GetSettings() {
  (void)InitSettings();
  return g_settings;
}

}  // namespace vokt::common
