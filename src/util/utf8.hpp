// UTF-8 decoding and encoding, for every layer: the codec's readers and writers, the text helpers,
// the command framework. Inline, as the JSON writer and scanner decode in their inner loops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline constexpr char32_t kRuneError = U'\uFFFD';

// A code point and the bytes it took. What is not well-formed UTF-8 decodes as {kRuneError, 1},
// so the caller steps over one byte; nothing left to decode is {kRuneError, 0}.
struct DecodedRune {
  char32_t rune;
  size_t size;
  // Whether this is a code point the text holds (a U+FFFD written in it included), not a byte
  // that is no UTF-8 or the end.
  constexpr bool valid() const { return rune != kRuneError || size > 1; }
};

// Decodes the code point at s[pos]. Overlong forms, surrogates, values above U+10FFFF and
// truncated sequences are not well-formed.
constexpr DecodedRune DecodeRune(std::string_view s, size_t pos = 0) {
  if (pos >= s.size()) return {kRuneError, 0};
  auto at = [&s, pos](size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const unsigned char c0 = at(0);
  if (c0 < 0x80) return {c0, 1};
  // The ranges of well-formed UTF-8: the first continuation byte's range depends on the lead
  // byte, which rules out overlong forms, surrogates and everything past U+10FFFF.
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 2;
    r = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 3;
    r = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 4;
    r = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    return {kRuneError, 1};
  }
  if (s.size() - pos < need) return {kRuneError, 1};
  if (at(1) < lo || at(1) > hi) return {kRuneError, 1};
  r = (r << 6) | (at(1) & 0x3F);
  for (size_t k = 2; k < need; ++k) {
    if ((at(k) & 0xC0) != 0x80) return {kRuneError, 1};
    r = (r << 6) | (at(k) & 0x3F);
  }
  return {r, need};
}

// Appends the UTF-8 form of r; a surrogate or a value above U+10FFFF is written as U+FFFD.
inline void AppendRune(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

}  // namespace util
