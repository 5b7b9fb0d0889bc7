// Helpers shared by the development-instance and inference-service commands: the check of a
// reply's own error code, documents in YAML or JSON, JSON and generic YAML printing, the
// key=value syntax of list flags, the one-key paging prompt, status names, local times and the
// files that templates and exports write.
//
//   // the command context's client over the profile read afresh
//   VOKT_ASSIGN_OR_RETURN(auto client, ctx.Dev());
//   auto res = client.StopDevInstance({.DevInstanceId = id});
//   if (!res) return util::Failf("failed to stop dev: {}", res.error().message());
//   if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "cli/io.hpp"
#include "codec/json.hpp"
#include "codec/value.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// What a secret shows as wherever a record is printed.
inline constexpr const char* kMaskedSecret = "******";

// A reply below status 400 whose body carries a non-empty code is a failure:
// "API error: code=<code> message=<message> requestId=<requestId>".
util::Status checkAPIErr(std::string_view code, std::string_view message,
                         std::string_view requestId);

// Documents: JSON when the first non-blank character is '{' or '[', YAML otherwise (mapping
// keys of any type become their text form, so no separate key conversion is needed); keys
// match a field's JSON key exactly, else regardless of case; unknown keys are ignored; an
// empty document leaves the target as it was. A YAML error is "yaml parse failed: <reason>",
// a JSON error the reader's own.
using codec::yamlOrJSONUnmarshal;

// Writes the value as JSON indented by two spaces (<, > and & escaped) and a line break.
template <class T>
util::Status printJSON(std::ostream& out, const T& value) {
  VOKT_ASSIGN_OR_RETURN(auto text, codec::json::EncodeIndented(value));
  out << text << "\n";
  return {};
}

// A JSON text as the generic YAML form: mapping keys sorted, four-space indentation, numbers
// as doubles in their shortest form (so Unix times print as 1.742e+09). Ends in a line break.
util::Result<std::string> genericYAMLFromJSON(std::string_view jsonText);

// The record through its JSON form as generic YAML (see genericYAMLFromJSON).
template <class T>
util::Result<std::string> genericYAML(const T& value) {
  VOKT_ASSIGN_OR_RETURN(auto text, codec::json::Encode(value));
  return genericYAMLFromJSON(text);
}

// One "key=value" piece, blanks around both trimmed; the value may be empty and may hold
// further "=". No "=" or a leading "=" fails with "segment <%q of the piece as given> is
// missing '='".
util::Result<std::pair<std::string, std::string>> splitOneKV(std::string_view segment);

// "k1=v1,k2=v2": pieces split at every comma, blank pieces skipped, a later key replaces an
// earlier one. A faulty piece fails as splitOneKV does.
util::Result<std::map<std::string, std::string>> splitKV(std::string_view text);

enum PagingAction : int {
  PagingNext = 0,
  PagingPrev = 1,
  PagingQuit = 2,
};

// The one-key pager prompt. With neither page it returns PagingQuit at once without a prompt.
// Otherwise it prints "[n: next, p: prev, q: quit]: " (only the moves that exist) and reads a
// line: blank or "q" quits, "n"/"p" (any case, blanks around) move when that page exists, and
// anything else prints "Invalid input" and asks again. The end of input (an interrupt
// included) is an error, "EOF", after which the caller must stop as for PagingQuit.
util::Result<PagingAction> readPagingAction(cli::Io& io, bool hasPrev, bool hasNext);

// Development-instance statuses by code (13 rows; 12 to 18 have none).
const std::map<int32_t, std::string>& devStatusNames();
// The name of a code, or the code in decimal when it has none ("12", "-1").
std::string devStatusText(int32_t code);

// Unix seconds as the local date and time "2006-01-02 15:04:05".
std::string formatLocalTime(int64_t unixSeconds);

// Formats of exports and templates: the word lower-cased is "json" or "yaml", else
// "unsupported format: <format as typed> (json / yaml)". An empty word is allowed only where
// emptyIsJSON says so.
util::Result<std::string> documentFormat(std::string_view format, bool emptyIsJSON);

// The export text of a document given as indented JSON: the JSON itself for "json", the
// generic YAML form for "yaml" (format as returned by documentFormat).
util::Result<std::string> exportText(const std::string& indentedJSON, std::string_view format);

// Where an export goes: `output` when not empty (as typed); otherwise
// "workspace/vokt/<name's last element, '..' replaced by '_'>-copy.<json|yaml>", relative to
// the working directory, whose "workspace/vokt" is created first ("failed to create workspace
// directory: <reason>").
util::Result<std::string> exportTargetPath(const std::string& output, std::string_view name,
                                           std::string_view format);

// Writes an export or template whole (util::WriteFileAtomic: a regular file through a temporary
// file and a rename, a FIFO, device or /dev/stdout in place): a new file gets mode 0600 when it
// carries a secret (a registry password), 0644 otherwise; a file already there keeps its mode,
// narrowed to 0600 for a secret.
util::Status writeDocumentFile(const std::string& path, std::string_view text, bool holdsSecret);

// The directory a template goes into: `dir`, or the working directory when empty. A missing or
// unreadable one fails with "path does not exist or is not accessible: <reason>", a file with
// "path is not a directory: <dir>".
util::Result<std::string> templateDir(const std::string& dir);

}  // namespace vokt::cmd
