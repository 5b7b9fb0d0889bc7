// Helpers shared by the codec's readers and writers; not part of its interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/record.hpp"

namespace codec::internal {

// Character classes of the JSON and YAML grammars (ASCII only, whatever the locale).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The value of a hex digit, or -1 for any other character.
inline int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
inline bool IsHex(char c) { return HexDigit(c) >= 0; }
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
// JSON's whitespace, which is also what separates YAML's flow tokens.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How deep JSON text may nest, for the reader and the re-indenter alike. Deeper documents are
// refused: nothing real nests that far, and a value nested deeper than this could exhaust the
// stack when it is copied, written or destroyed.
inline constexpr size_t kMaxJsonDepth = 1000;

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes there are not
// valid UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
inline size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t n;
  uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

inline void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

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
