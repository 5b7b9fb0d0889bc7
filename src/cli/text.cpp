/*
 * Renders text for messages and measures it for terminal columns. Quote and DisplayWidth both walk
 * the UTF-8 text one decoded rune at a time and sort each code point by the range tests at the
 * top, while PadRight builds on DisplayWidth. Invalid input is not an error: Quote escapes it and
 * DisplayWidth counts it.
 */
#include "cli/text.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "util/utf8.hpp"

namespace cli {
namespace {

// Characters that are not shown as themselves: control characters, format characters and the
// separators other than the ASCII blank.
bool IsPrintable(int32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) return false;
  if (cp >= 0x2000 && cp <= 0x200F) return false;
  if (cp >= 0x2028 && cp <= 0x202F) return false;
  if (cp >= 0x205F && cp <= 0x206F) return false;
  if (cp == 0x3000 || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return false;
  // The mask drops the plane and the lowest bit, so one test covers each plane: 0x1FFFE and
  // 0x1FFFF both give 0xFFFE.
  if ((cp & 0xFFFE) == 0xFFFE) return false;       // noncharacters U+xxFFFE and U+xxFFFF
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xF0000) return false;                 // supplementary private use
  return true;
}

bool IsZeroWidth(int32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x20D0 && cp <= 0x20FF);
}

bool IsWide(int32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
         (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const util::DecodedRune d = util::DecodeRune(text, i);
    const auto cp = static_cast<int32_t>(d.rune);
    const size_t len = d.size;
    // Tested first, since the rune of an invalid sequence says nothing about the input; the raw
    // byte is printed instead.
    if (!d.valid()) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (IsPrintable(cp)) {
      out.append(text.substr(i, len));
    } else {
      switch (cp) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (cp < 0x20 || cp == 0x7F) {
            out += fmt::format("\\x{:02x}", cp);
          } else if (cp < 0x10000) {
            out += fmt::format("\\u{:04x}", cp);
          } else {
            out += fmt::format("\\U{:08x}", cp);
          }
      }
    }
    // The step is the decoder's size, so the loop ends only if that is at least 1.
    i += len;
  }
  out += '"';
  return out;
}

// "中a" is 2 + 1 = 3 columns. Control characters, line breaks included, count one, so the result
// suits single-line text.
int DisplayWidth(std::string_view text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    const util::DecodedRune d = util::DecodeRune(text, i);
    const auto cp = static_cast<int32_t>(d.rune);
    if (!d.valid()) {
      width += 1;
    } else if (!IsZeroWidth(cp)) {
      width += IsWide(cp) ? 2 : 1;
    }
    i += d.size;
  }
  return width;
}

std::string PadRight(std::string_view text, int width) {
  std::string out(text);
  int w = DisplayWidth(text);
  // The comparison comes before the cast because a negative difference would become a huge size_t.
  // "中" padded to 4 gets two blanks.
  if (w < width) out.append(static_cast<size_t>(width - w), ' ');
  return out;
}

}  // namespace cli
