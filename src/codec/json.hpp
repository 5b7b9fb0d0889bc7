// JSON writing and reading of records (see codec/record.hpp), values and times.
//
//   api::Job job;
//   auto text = codec::json::Encode(job);            // compact
//   auto pretty = codec::json::EncodeIndented(job);  // two spaces, no final line break
//   VOKT_TRY(codec::json::Decode(body, job));
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "codec/record.hpp"
#include "util/error.hpp"

namespace codec::json {

// Typed detail of reading errors: error.As<codec::json::DecodeError>().
struct DecodeError {
  enum class Kind {
    EndOfInput,  // nothing but blanks: the input holds no value
    Syntax,      // not JSON (truncated input included); nothing after it was read
    Type,        // a value of the wrong kind or out of range; the other fields were filled
    Time,        // a time that is not RFC 3339 text; reading stopped there
    Depth,       // nested deeper than 1000 levels
    Size,        // its lists and maps would hold more than a text of its length may (Budget)
  };
  Kind kind;
};

util::Result<std::string> EncodeAny(const void* value, const TypeInfo* type, bool indent);
util::Status AppendAny(std::string& out, const void* value, const TypeInfo* type, bool indent);
util::Status DecodeAny(std::string_view text, void* value, const TypeInfo* type);
util::Status DecodeStrictAny(std::string_view text, void* value, const TypeInfo* type);

// Compact JSON: keys in field order, no blanks. Fails for NaN or infinite numbers and for
// times whose year has no four-digit form.
template <class T>
util::Result<std::string> Encode(const T& value) {
  return EncodeAny(&value, TypeOf<T>(), false);
}

// Indented by two spaces per level, "key": value, [] and {} inline, no final line break.
template <class T>
util::Result<std::string> EncodeIndented(const T& value) {
  return EncodeAny(&value, TypeOf<T>(), true);
}

// Reads one JSON value into `out` (anything after it is not looked at). Keys match a field's
// key exactly, else ignoring case (the first such field wins); unknown keys are skipped;
// null leaves scalars and records alone and clears optionals, lists, maps and values. Fields
// the input does not name keep what they held. A value of the wrong kind or out of range is
// remembered (the first one is returned) while the rest is still read; a bad time stops at
// once. Empty input is an end-of-input error.
template <class T>
util::Status Decode(std::string_view text, T& out) {
  return DecodeAny(text, &out, TypeOf<T>());
}

// As Decode, but the text must hold exactly one value (blanks around it aside).
template <class T>
util::Status DecodeStrict(std::string_view text, T& out) {
  return DecodeStrictAny(text, &out, TypeOf<T>());
}

// Re-indents a JSON text token by token: one member or element per line, two spaces per
// level, a blank after each colon; keys, numbers and string escapes stay exactly as written,
// [] and {} stay inline. Leading blanks are dropped, trailing blanks kept. Fails when the
// text is not exactly one JSON value (blanks around it aside) or is nested deeper than the
// decoders accept (1000 levels). The indented text is written to `out` in pieces as it is
// produced, so it is never held whole; when the text is refused nothing is written.
util::Status IndentTo(std::ostream& out, std::string_view text, std::string_view prefix = "",
                      std::string_view indent = "  ");

}  // namespace codec::json
