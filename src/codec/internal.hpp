// Helpers shared by the codec's readers and writers; not part of its interface.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "codec/number.hpp"
#include "codec/record.hpp"
#include "util/error.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace codec::internal {

// Character classes of the JSON and YAML grammars (ASCII only, whatever the locale).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
using util::HexDigit;
using util::IsHexDigit;
// The value of the four hex digits at s[i] (those of a \u escape), or -1 when there are not
// four hex digits there.
inline int32_t Hex4(std::string_view s, size_t i) {
  if (i > s.size() || s.size() - i < 4) return -1;
  int32_t v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const int d = HexDigit(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}
// The value of an integer field, of 32 or 64 bits (see TypeInfo::width).
inline int64_t LoadInt(const void* p, uint8_t width) {
  return width == 4 ? *static_cast<const int32_t*>(p) : *static_cast<const int64_t*>(p);
}
inline uint64_t LoadUint(const void* p, uint8_t width) {
  return width == 4 ? *static_cast<const uint32_t*>(p) : *static_cast<const uint64_t*>(p);
}

// Stores an integer into a field of 32 or 64 bits (see TypeInfo::width); false, storing
// nothing, when the field cannot hold it. With p null the value is only checked.
inline bool StoreInt(void* p, uint8_t width, int64_t v) {
  if (width == 4 && (v < INT32_MIN || v > INT32_MAX)) return false;
  if (p == nullptr) return true;
  if (width == 4) {
    *static_cast<int32_t*>(p) = static_cast<int32_t>(v);
  } else {
    *static_cast<int64_t*>(p) = v;
  }
  return true;
}
inline bool StoreUint(void* p, uint8_t width, uint64_t v) {
  if (width == 4 && v > UINT32_MAX) return false;
  if (p == nullptr) return true;
  if (width == 4) {
    *static_cast<uint32_t*>(p) = static_cast<uint32_t>(v);
  } else {
    *static_cast<uint64_t*>(p) = v;
  }
  return true;
}
// The integer of a float value that is whole and within 64 bits ("1e3", "2.0"; not "2.5").
inline std::optional<int64_t> WholeInt(double d) {
  if (d != std::floor(d) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
    return std::nullopt;
  }
  return static_cast<int64_t>(d);
}
inline std::optional<uint64_t> WholeUint(double d) {
  if (d != std::floor(d) || !(d >= 0 && d < 18446744073709551616.0)) return std::nullopt;
  return static_cast<uint64_t>(d);
}
// The integer of a number that is whole and within 64 bits, decided on the exact value of its
// decimal text ("9007199254740993.0" is 9007199254740993; "1.00000000000000001" is none); from
// its float value only where the text is no decimal number (a hexadecimal YAML scalar tagged as
// a float, or the library's text of a locale whose decimal point is not '.').
template <class I>
std::optional<I> WholeNumber(std::string_view text, double d) {
  I v = 0;
  switch (ReadDecimalInteger(text, v)) {
    case IntegerReading::Taken: return v;
    case IntegerReading::Refused: return std::nullopt;
    case IntegerReading::NotDecimal: break;
  }
  if constexpr (std::is_signed_v<I>) {
    return WholeInt(d);
  } else {
    return WholeUint(d);
  }
}

// The events of one JSON value as the JSON decoder takes them, in the order of the text (see
// json_scan.hpp); each returns false when reading must stop. Texts are valid until the next
// event.
class JsonEvents {
 public:
  virtual bool Null() = 0;
  virtual bool Bool(bool b) = 0;
  virtual bool Int(int64_t v) = 0;
  virtual bool Uint(uint64_t v) = 0;
  // `text` is the number's JSON text; `digits`, when not empty, the decimal it was read from,
  // whose exact value an integer or float32 field takes in place of the text's (a YAML scalar's,
  // of which the JSON text is the shortest form of its double).
  virtual bool Float(double d, std::string_view text, std::string_view digits) = 0;
  virtual bool Text(std::string_view v) = 0;
  virtual bool StartObject() = 0;
  virtual bool Key(std::string_view k) = 0;
  virtual bool EndObject() = 0;
  virtual bool StartArray() = 0;
  virtual bool EndArray() = 0;

 protected:
  ~JsonEvents() = default;
};

// What gives the events of a value that is not JSON text (a YAML document's tree).
class JsonSource {
 public:
  virtual void Walk(JsonEvents& events) = 0;

 protected:
  ~JsonSource() = default;
};

// Reads the value that `source` walks into `value` as the JSON text of those events reads
// (json::Decode): the same matching of keys, the same checks and messages, and the budget of a
// text of `text_size` bytes (the source's own).
util::Status DecodeJsonEvents(JsonSource& source, void* value, const TypeInfo* type,
                              size_t text_size);

// The event of a JSON number's text when it is a whole number ("-12", "7"; not "7.0", "7e0")
// that 64 bits hold: Int when it is negative, else Uint. Nothing (and no event) for any other,
// negative zero included, whose sign an integer would lose: those go as floats.
template <class Events>
std::optional<bool> IntegerEvent(Events& e, std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto whole = [&](auto& v) {
    const auto res = std::from_chars(first, last, v);
    return res.ec == std::errc() && res.ptr == last;
  };
  if (!text.empty() && text[0] == '-') {
    int64_t v = 0;
    if (!whole(v) || v == 0) return std::nullopt;
    return e.Int(v);
  }
  uint64_t v = 0;
  if (!whole(v)) return std::nullopt;
  return e.Uint(v);
}

// The end of the JSON number that starts at s[i] (its longest form there), or npos when no
// number starts there. `whole`, when given, tells whether it has neither fraction nor exponent.
inline size_t JsonNumberEnd(std::string_view s, size_t i, bool* whole = nullptr) {
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return std::string_view::npos;
  if (s[i] == '0') {
    ++i;
  } else if (s[i] < '1' || s[i] > '9' || !digits()) {
    return std::string_view::npos;
  }
  bool integer = true;
  if (i < s.size() && s[i] == '.') {
    integer = false;
    ++i;
    if (!digits()) return std::string_view::npos;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    integer = false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return std::string_view::npos;
  }
  if (whole != nullptr) *whole = integer;
  return i;
}

// The characters a number's text is made of, which a number is never followed by in JSON.
inline bool IsNumberChar(char c) {
  return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// JSON's whitespace, which is also what separates YAML's flow tokens.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How deep JSON text may nest, for the reader and the re-indenter alike. Deeper documents are
// refused: nothing real nests that far, and a value nested deeper than this could exhaust the
// stack when it is copied, written or destroyed.
inline constexpr size_t kMaxJsonDepth = 1000;

// A JSON string literal: quotes, the escapes \" \\ \n \r \t, \u00XX for other control
// characters, \u003c \u003e \u0026 for < > &, \u2028 \u2029, and \ufffd for each byte that is
// not valid UTF-8.
void AppendJsonString(std::string& out, std::string_view s);

// Returns false (and sets err) when a value cannot be written, e.g. NaN.
struct JsonWriteOptions {
  bool indent = false;
};
bool WriteJson(std::string& out, const void* p, const TypeInfo* t, const JsonWriteOptions& opts,
               util::Error& err);

}  // namespace codec::internal
