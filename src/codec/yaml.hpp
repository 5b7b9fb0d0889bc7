// YAML writing and reading of records (see codec/record.hpp) and values.
//
//   auto doc = codec::yaml::Encode(detail);        // record: keys are lower-cased field names
//   auto gen = codec::yaml::Encode(value);         // codec::Value: sorted keys, %g numbers
//   codec::yaml::tree::Parse(text, doc);           // the text's first document
//   codec::yaml::Decode(doc, jobConfig);           // by YAML keys, case-sensitive
//   codec::yamlOrJSONUnmarshal(bytes, serviceConf);// JSON, or YAML by JSON's rules
#pragma once

#include <string>
#include <string_view>

#include "codec/record.hpp"
#include "codec/yaml_document.hpp"
#include "codec/yaml_scalar.hpp"
#include "util/error.hpp"

namespace codec::yaml {

util::Result<std::string> EncodeAny(const void* value, const TypeInfo* type);
util::Status DecodeAny(const tree::Document& doc, void* value, const TypeInfo* type);

// A YAML document in block style, four spaces per level, ending in a line break. Records
// write every field that has a YAML key (by default the field name in lower case), empty or
// not: texts quoted whenever a reader would type them otherwise (""), absent optionals as
// null, empty lists and maps as [] and {}, an embedded record as a mapping under its type
// name in lower case, times in RFC 3339. Values (codec::Value, also inside records) are
// written with their keys in byte order and numbers in the shortest %g form (2.5e+06).
template <class T>
util::Result<std::string> Encode(const T& value) {
  return EncodeAny(&value, TypeOf<T>());
}

// Reads a parsed document (see tree::Parse) into `out`: plain scalars are typed by the YAML 1.2
// core schema; keys match the fields' YAML keys exactly; unknown keys are skipped; text fields
// take any scalar's text; null or an empty document leaves things as they are (optionals,
// lists and maps are cleared by null). A value of the wrong kind makes the reading fail (the
// first one is reported; the rest is still read).
// Merge keys apply ("<<: *base", or a list of mappings of which the earlier ones win; the
// mapping's own keys win over merged ones). Nesting deeper than 1000 levels, and aliases that
// expand the document far beyond its text (more than 16 times its size plus 1 MiB of scalar
// text, and never more than 256 MiB beyond it; each mapping met counts all its keys, so that a
// mapping of many keys aliased over and over fails too) fail the reading, the latter with
// "yaml: line N: document too large (aliases expand too far)", N the line of the alias whose
// expansion ran over (the outermost one the walk was in).
template <class T>
util::Status Decode(const tree::Document& doc, T& out) {
  return DecodeAny(doc, &out, TypeOf<T>());
}

// The document as a generic value; mapping keys that are not texts are turned into their text
// form (1 -> "1", true -> "true", 2.50 -> "2.5", null -> "<nil>"). An empty document gives
// null. Merge keys and failures as for Decode.
util::Result<Value> DecodeValue(const tree::Document& doc);

}  // namespace codec::yaml

namespace codec {

util::Status YamlOrJsonUnmarshalAny(std::string_view data, void* target, const TypeInfo* type);

// A document that is JSON or YAML: when its first non-blank character is '{' or '[' it is
// read as JSON (exactly one value), otherwise as YAML, read into the target as the JSON text
// of its generic value would be (see DecodeValue; its mappings' keys in byte order, numbers in
// their JSON form) by the JSON rules: JSON keys, exact then in any case; the kinds, ranges and
// messages of json::Decode. A fault of the YAML (its syntax, a merge, a key that is a
// collection, aliases that expand too far) is "yaml parse failed: <reason>", NaN or an infinity
// anywhere "json: unsupported value: NaN" (+Inf, -Inf); an empty or blank document leaves the
// target untouched.
template <class T>
util::Status yamlOrJSONUnmarshal(std::string_view data, T& target) {
  return YamlOrJsonUnmarshalAny(data, &target, TypeOf<T>());
}

}  // namespace codec
