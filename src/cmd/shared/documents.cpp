/*
 * Picks and checks the files a command reads its document from or writes it to, and converts JSON
 * text to YAML. A creation asks createDocumentFile for its source, where an empty optional means
 * that the flags describe the document. An export normalizes its format with documentFormat, takes
 * its text from exportText and its path from exportTargetPath, and ends with writeDocumentFile.
 */
#include "cmd/shared/documents.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/config.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd {

util::Result<std::string> genericYAMLFromJSON(std::string_view jsonText) {
  codec::Value value;
  VOKT_TRY(codec::json::Decode(jsonText, value));
  return codec::yaml::Encode(value);
}

util::Result<std::string> documentFormat(std::string_view format, bool emptyIsJSON) {
  std::string lower = util::ToLowerASCII(format);
  if (lower.empty() && emptyIsJSON) lower = "json";
  if (lower != "json" && lower != "yaml") {
    return util::Failf("unsupported format: {} (json / yaml)", format);
  }
  return lower;
}

util::Result<std::string> exportText(const std::string& indentedJSON, std::string_view format) {
  // An exact match: a format that skipped documentFormat, such as "YAML", would come out as JSON.
  if (format == "yaml") return genericYAMLFromJSON(indentedJSON);
  return indentedJSON;
}

util::Result<std::string> exportTargetPath(const std::string& output, std::string_view name,
                                           std::string_view format) {
  if (!output.empty()) return output;
  const std::string dir = util::JoinPath("workspace", "vokt");
  VOKT_TRY(util::MkdirAll(dir, 0755), "failed to create workspace directory");
  std::string base = util::BaseName(name);
  // A name such as "a/../../x" must not lead the export out of the workspace directory.
  std::string safe;
  // Single dots survive, so "v1.2" is unchanged, while "a..b" gives "a_b" and a base of ".." gives
  // "_".
  for (size_t i = 0; i < base.size();) {
    if (base.compare(i, 2, "..") == 0) {
      safe += '_';
      i += 2;
    } else {
      safe += base[i++];
    }
  }
  return util::JoinPath(dir, safe + "-copy." + (format == "yaml" ? "yaml" : "json"));
}

util::Status writeDocumentFile(const std::string& path, std::string_view text, bool holdsSecret) {
  return util::WriteFileAtomic(path, text, holdsSecret ? 0600 : 0644);
}

util::Result<std::optional<std::string>> createDocumentFile(const std::string& file, bool fromFlags,
                                                            std::string_view stem) {
  if (!file.empty()) {
    auto exists = common::PathExists(file);
    // A failed check counts as not found; testing it first also keeps *exists from being read
    // without a value.
    if (!exists || !*exists) return util::Failf("template file not found: {}", file);
    return file;
  }
  // Comes after the -f case, so a given file wins over the flags, and before the search, so a file
  // lying in the directory is not picked up in flag mode.
  if (fromFlags) return std::nullopt;
  // The working directory must be one the process can tell (a failure to is returned as it is).
  // Its documents are named relative to it, as it may lie deeper than a whole path can name.
  VOKT_TRY(util::AbsPath("."));
  // The order sets the preference: with the stem "svc" and both files present, svc.json is taken
  // and svc.yaml is ignored.
  for (const char* format : {"json", "yaml"}) {
    std::string path = fmt::format("{}.{}", stem, format);
    if (auto exists = common::PathExists(path); exists && *exists) return path;
  }
  return util::Failf(
      "no -f template file specified and no {0}.json/{0}.yaml found in current directory; use "
      "--name etc. for flag mode",
      stem);
}

util::Result<std::string> templateDir(const std::string& dir) {
  std::string path = dir;
  if (path.empty()) {
    // Only the empty case becomes an absolute path; a given directory is returned as typed.
    VOKT_ASSIGN_OR_RETURN(path, util::AbsPath("."));
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::string reason = std::strerror(errno);
    if (!reason.empty()) reason[0] = util::ToLowerASCII(reason[0]);
    return util::Failf("path does not exist or is not accessible: stat {}: {}", path, reason);
  }
  if (!S_ISDIR(st.st_mode)) return util::Failf("path is not a directory: {}", path);
  return path;
}

}  // namespace vokt::cmd
