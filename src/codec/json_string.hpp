// String literals of JSON text, read piece by piece: the one place that knows their grammar and
// how text that is not well-formed is mended. The plain reader decodes literals with it, the
// mending ahead of the library parser rewrites them with it, and the re-indenter checks them
// with it. Not part of the codec's interface.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/internal.hpp"

namespace codec::internal {

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Bytes that stand for themselves inside a string literal: printable ASCII but the quote and
// the backslash.
inline constexpr auto kPlainStringByte = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x80; ++b) t[static_cast<size_t>(b)] = b != '"' && b != '\\';
  return t;
}();

// Whether any of the eight bytes at p is not a plain byte: a quote, a backslash, a control
// character or a byte of a multi-byte sequence.
inline bool HasSpecialStringByte(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const uint64_t control = (v - 0x20 * kOnes) & ~v & kHigh;  // bytes below 0x20
  return ((v & kHigh) | control | zeroByte(v ^ ('"' * kOnes)) | zeroByte(v ^ ('\\' * kOnes))) != 0;
}

// Reads the string literal whose text starts at s[i] (just past its opening quote) and returns
// the index of its closing quote, or npos when it is not well-formed: a control character, an
// escape JSON does not know, \u without four hex digits, or no closing quote.
//
// Text that is well-formed but not valid is mended, as servers that do not clean their strings
// (pod logs, messages) send it now and then and the library parser would refuse the whole
// document for it: a byte that starts no valid UTF-8 sequence, and a surrogate escape without
// its partner (the escape after a lone high surrogate is read on its own), each read as
// U+FFFD. The literal is handed over in pieces; the bytes between them stand for themselves:
//   out.Escape(at, end, cp)  the escape s[at, end) stands for the code point cp (a surrogate
//                            pair is one escape of twelve bytes)
//   out.Mended(at, end)      s[at, end) reads as U+FFFD: one byte, or a six-byte escape
template <class Out>
size_t ReadStringLiteral(std::string_view s, size_t i, Out& out) {
  constexpr size_t npos = std::string_view::npos;
  for (;;) {
    // Eight bytes at a time while none of them is special, then byte by byte.
    while (s.size() - i >= 8 && !HasSpecialStringByte(s.data() + i)) i += 8;
    while (i < s.size() && kPlainStringByte[static_cast<unsigned char>(s[i])]) ++i;
    if (i >= s.size()) return npos;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '"') return i;
    if (b < 0x20) return npos;
    if (b >= 0x80) {
      if (const util::DecodedRune d = util::DecodeRune(s, i); d.valid()) {
        i += d.size;
      } else {
        out.Mended(i, i + 1);
        ++i;
      }
      continue;
    }
    // A backslash.
    if (i + 1 >= s.size()) return npos;
    uint32_t plain = 0;
    switch (s[i + 1]) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return npos;
    }
    if (plain != 0) {
      out.Escape(i, i + 2, plain);
      i += 2;
      continue;
    }
    const int32_t cp = Hex4(s, i + 2);
    if (cp < 0) return npos;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const int32_t low =
          i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u' ? Hex4(s, i + 8) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.Escape(i, i + 12,
                   0x10000 + ((static_cast<uint32_t>(cp) - 0xD800) << 10) +
                       (static_cast<uint32_t>(low) - 0xDC00));
        i += 12;
        continue;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      out.Mended(i, i + 6);
    } else {
      out.Escape(i, i + 6, static_cast<uint32_t>(cp));
    }
    i += 6;
  }
}

}  // namespace codec::internal
