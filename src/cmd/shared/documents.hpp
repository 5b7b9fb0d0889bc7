// Documents of the development-instance and inference-service commands: reading one in YAML or
// JSON, printing a record as JSON or generic YAML, and the files that templates and exports
// write.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "codec/value.hpp"
#include "codec/yaml.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// What a secret shows as wherever a record is printed.
inline constexpr const char* kMaskedSecret = "******";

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

// The file a creation's document is read from: `file` (-f) when given ("template file not
// found: <file>" when it is not there, or can't be told to be); none when `fromFlags` (the flags
// describe the document); else <stem>.json or <stem>.yaml in the working directory, the first
// that is there, named relative to it ("no -f template file specified and no
// <stem>.json/<stem>.yaml found in current directory; use --name etc. for flag mode").
util::Result<std::optional<std::string>> createDocumentFile(const std::string& file, bool fromFlags,
                                                            std::string_view stem);

// A creation's document: fromFile(o, path) of the file createDocumentFile names, else
// fromFlags(o) when the flags describe it, that is when the options' name (-n) is not empty.
template <class Doc, class O>
util::Result<Doc> createDocument(const O& o, const std::string& file, std::string_view stem,
                                 util::Result<Doc> (*fromFlags)(const O&),
                                 util::Result<Doc> (*fromFile)(const O&, const std::string&)) {
  VOKT_ASSIGN_OR_RETURN(auto path, createDocumentFile(file, !o.name.value_or("").empty(), stem));
  if (!path) return fromFlags(o);
  return fromFile(o, *path);
}

// The directory a template goes into: `dir`, or the working directory when empty. A missing or
// unreadable one fails with "path does not exist or is not accessible: <reason>", a file with
// "path is not a directory: <dir>".
util::Result<std::string> templateDir(const std::string& dir);

}  // namespace vokt::cmd
