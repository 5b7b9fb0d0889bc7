// Helpers shared by the codec's readers and writers; not part of its interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/record.hpp"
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
