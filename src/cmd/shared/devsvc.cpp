/*
 * Turns API replies, flag text and documents into values or text that a command can act on. The
 * functions share no state beyond one constant status table. For an export the order of calls
 * matters: documentFormat comes first, because exportText and exportTargetPath compare the format
 * with lower-case "yaml" exactly and treat any other word as JSON. exportTargetPath then settles
 * the path that writeDocumentFile needs, creating the default directory on the way.
 */
#include "cmd/shared/devsvc.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd {

util::Status checkAPIErr(std::string_view code, std::string_view message,
                         std::string_view requestId) {
  // The code alone decides: a reply with a message but no code passes.
  if (code.empty()) return {};
  return util::Failf("API error: code={} message={} requestId={}", code, message, requestId);
}

util::Result<std::string> genericYAMLFromJSON(std::string_view jsonText) {
  codec::Value value;
  VOKT_TRY(codec::json::Decode(jsonText, value));
  return codec::yaml::Encode(value);
}

util::Result<std::pair<std::string, std::string>> splitOneKV(std::string_view segment) {
  const std::string_view s = util::TrimSpace(segment);
  const size_t eq = s.find('=');
  // s is trimmed already, so a position above 0 guarantees a key that is not blank: " =v" fails.
  // Only the first '=' splits, so "a = b=c" gives "a" and "b=c".
  if (eq == std::string_view::npos || eq == 0) {
    return util::Failf("segment {} is missing '='", util::Quote(segment));
  }
  return std::pair<std::string, std::string>{std::string(util::TrimSpace(s.substr(0, eq))),
                                             std::string(util::TrimSpace(s.substr(eq + 1)))};
}

util::Result<std::map<std::string, std::string>> splitKV(std::string_view text) {
  std::map<std::string, std::string> out;
  for (const auto& piece : util::Split(text, ",")) {
    const std::string_view p = util::TrimSpace(piece);
    // Lets a doubled or trailing comma pass: "a=1,,b=2," gives two entries. A value can't hold a
    // comma, since "a=1,2" leaves the piece "2", which fails the whole call.
    if (p.empty()) continue;
    VOKT_ASSIGN_OR_RETURN(auto kv, splitOneKV(p));
    out[kv.first] = std::move(kv.second);
  }
  return out;
}

util::Result<PagingAction> readPagingAction(cli::Io& io, bool hasPrev, bool hasNext) {
  if (!hasPrev && !hasNext) return PagingQuit;
  const char* prompt = hasPrev && hasNext ? "[n: next, p: prev, q: quit]: "
                       : hasPrev          ? "[p: prev, q: quit]: "
                                          : "[n: next, q: quit]: ";
  // A move the prompt does not offer counts as invalid: "n" on the last page asks again instead of
  // returning PagingNext, so callers need no range check of their own.
  for (;;) {
    io.out << prompt;
    auto line = io.ReadLine();
    // A last line without its line feed is what the input ended in, not an answer.
    if (!line || !line->terminated) return util::Fail("EOF");
    const std::string answer = util::ToLowerASCII(util::TrimSpace(line->text));
    if (answer.empty() || answer == "q") return PagingQuit;
    if (answer == "n" && hasNext) return PagingNext;
    if (answer == "p" && hasPrev) return PagingPrev;
    io.out << "Invalid input\n";
  }
}

const std::map<int32_t, std::string>& devStatusNames() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  // Codes 7 and 8 share a name, so a text can't always be turned back into one code.
  static const std::map<int32_t, std::string> names = {
      {0, "creating"},     {1, "queued"},      {2, "deploying"},       {3, "running"},
      {4, "powering-off"}, {5, "powered-off"}, {6, "powering-on"},     {7, "updating"},
      {8, "updating"},     {9, "scaling"},     {10, "image-building"}, {11, "deleting"},
      {19, "abnormal"},
  };
  return names;
}

std::string devStatusText(int32_t code) {
  const auto& names = devStatusNames();
  if (auto it = names.find(code); it != names.end()) return it->second;
  return std::to_string(code);
}

std::string formatLocalTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm lt {};
  // The conversion fails when the year does not fit tm_year; the raw seconds are shown then.
  if (localtime_r(&t, &lt) == nullptr) return std::to_string(unixSeconds);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", lt.tm_year + 1900, lt.tm_mon + 1,
                     lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

util::Result<std::string> documentFormat(std::string_view format, bool emptyIsJSON) {
  std::string lower = util::ToLowerASCII(format);
  // With emptyIsJSON false an empty word stays empty and the next test refuses it.
  if (lower.empty() && emptyIsJSON) lower = "json";
  if (lower != "json" && lower != "yaml") {
    return util::Failf("unsupported format: {} (json / yaml)", format);
  }
  return lower;
}

util::Result<std::string> exportText(const std::string& indentedJSON, std::string_view format) {
  if (format == "yaml") return genericYAMLFromJSON(indentedJSON);
  return indentedJSON;
}

util::Result<std::string> exportTargetPath(const std::string& output, std::string_view name,
                                           std::string_view format) {
  if (!output.empty()) return output;
  const std::string dir = util::JoinPath("workspace", "vokt");
  if (auto st = util::MkdirAll(dir, 0755); !st) {
    return util::Failf("failed to create workspace directory: {}", st.error().message());
  }
  std::string base = util::BaseName(name);
  // A name such as "a/../../x" must not lead the export out of the workspace directory.
  std::string safe;
  // Goes left to right and takes two dots at a time: "v1...2" becomes "v1_.2". At the last
  // character compare sees just that one, so it neither matches nor reads past the end.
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

util::Result<std::string> templateDir(const std::string& dir) {
  std::string path = dir;
  if (path.empty()) {
    VOKT_ASSIGN_OR_RETURN(path, util::AbsPath("."));
  }
  struct stat st {};
  // stat follows symbolic links, so a link to a directory is accepted. errno is read right after
  // the failure, before another call can change it.
  if (::stat(path.c_str(), &st) != 0) {
    std::string reason = std::strerror(errno);
    if (!reason.empty()) reason[0] = util::ToLowerASCII(reason[0]);
    return util::Failf("path does not exist or is not accessible: stat {}: {}", path, reason);
  }
  if (!S_ISDIR(st.st_mode)) return util::Failf("path is not a directory: {}", path);
  return path;
}

}  // namespace vokt::cmd
