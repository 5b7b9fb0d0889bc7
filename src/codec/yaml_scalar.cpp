/*
 * Chooses how a string is spelled as a YAML scalar, and gets bytes and decimal numbers back out of
 * scalar text. When writing, AppendScalar asks CanBePlain, which refuses what PlainWouldBeTyped
 * says a reader would take for another type and then checks the indicators and the code points; a
 * refused text goes to AppendQuoted. AppendBytesScalar stands in front of that path and turns to
 * Base64 when the bytes are not UTF-8, which ScalarBytes undoes by looking at the tag. The
 * functions keep no state between calls.
 */
#include "codec/yaml_scalar.hpp"

#include "codec/internal.hpp"
#include "codec/number.hpp"

#include <array>
#include <cstdint>

#include "util/crypto.hpp"

namespace codec::yaml {
namespace {

using internal::IsDigit;
using internal::IsHexDigit;

// An empty text fails, so a missing run of digits does not pass for a match.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

// Code points a YAML stream may not hold as they are, or that readers treat as blanks, line
// breaks or a byte order mark.
bool NeedsEscape(uint32_t cp) {
  // Printable lets tab, LF, CR and NEL through because a stream may hold them, but inside a scalar
  // they would be folded or taken for blanks. The extra tests bring them back in.
  return !Printable(cp) || cp < 0x20 || cp == 0x85 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

bool IsNumberChar(char c) {
  return IsDigit(c) || c == '_' || c == '.' || c == ':' || c == 'e' || c == 'E' || c == '+' ||
         c == '-';
}
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsBinaryOrSep(char c) { return c == '0' || c == '1' || c == '_'; }
bool IsHexOrSep(char c) { return IsHexDigit(c) || c == '_'; }

// Null and bool words of both schemas (YAML 1.1 knows y/n, yes/no and on/off as well), the merge
// and value keys, and not-a-number.
constexpr std::array<std::string_view, 32> kTypedWords = {
    "",   "~",  "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
    "y",  "Y",  "yes",  "Yes",  "YES",  "n",    "N",    "no",   "No",    "NO",    "on",
    "On", "ON", "off",  "Off",  "OFF",  "<<",   "=",    ".nan", ".NaN",  ".NAN"};

bool IsInfinity(std::string_view s) { return s == ".inf" || s == ".Inf" || s == ".INF"; }

}  // namespace

bool Printable(char32_t cp) {
  return cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E) || cp == 0x85 ||
         (cp >= 0xA0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool DecimalText(std::string_view text, std::string& out) {
  DecimalParts parts;
  if (!SplitDecimal(text, parts)) return false;
  // Cleared only once the text has split, so a refused text leaves the old content. A plus sign is
  // dropped, and a missing whole part or fraction becomes "0": "+.5" comes out as "0.5".
  out.clear();
  if (parts.negative) out.push_back('-');
  out.append(parts.whole.empty() ? "0" : parts.whole);
  if (parts.point) {
    out.push_back('.');
    out.append(parts.fraction.empty() ? "0" : parts.fraction);
  }
  out.append(parts.exponent);
  return true;
}

bool PlainWouldBeTyped(std::string_view text) {
  // Compared with the whole text, sign included, so "-.nan" or "+true" does not match.
  for (std::string_view w : kTypedWords) {
    if (text == w) return true;
  }
  std::string_view s = text;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // A lone sign is no number, and the reads of s[0] below need at least one character.
  if (s.empty()) return false;
  if (IsInfinity(s)) return true;
  // For "0x1F" the rest is "1F" and the text is typed. An octal with only a leading zero, such as
  // "017", needs no case here, as the decimal test below takes it.
  if (s.size() > 2 && s[0] == '0') {
    const std::string_view rest = s.substr(2);
    if ((s[1] == 'x' || s[1] == 'X') && AllOf(rest, IsHexOrSep)) return true;
    if (s[1] == 'o' && AllOf(rest, IsOctal)) return true;
    if (s[1] == 'b' && AllOf(rest, IsBinaryOrSep)) return true;
  }
  // Decimal integers and floats of either schema, with '_' separators, exponents and base-60
  // forms; a few texts that no reader takes for a number ("1e", "1.2.3") are quoted as well,
  // which costs nothing.
  if (IsDigit(s[0]) || (s[0] == '.' && s.size() > 1 && IsDigit(s[1]))) {
    // '-' is a number character, so "2001-01-02" is already caught here. The date test below is
    // for texts that go on with something else, such as a 'T' and a time.
    if (AllOf(s, IsNumberChar)) return true;
  }
  // Timestamps start with a date: yyyy-m-d or yyyy-mm-dd.
  if (text.size() >= 8 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
      IsDigit(text[3]) && text[4] == '-') {
    // Month and day take one or two digits each. In "2001-12-3x" the month ends at index 7 on '-',
    // one day digit follows, and the answer is true: what comes after the day is not looked at.
    size_t i = 5, n = 0;
    while (i < text.size() && IsDigit(text[i]) && n < 2) ++i, ++n;
    if (n > 0 && i < text.size() && text[i] == '-') {
      ++i;
      n = 0;
      while (i < text.size() && IsDigit(text[i]) && n < 2) ++i, ++n;
      if (n > 0) return true;
    }
  }
  return false;
}

namespace {

bool CanBePlain(std::string_view text) {
  if (text.empty() || PlainWouldBeTyped(text)) return false;
  // YAML allows '-', '?' and ':' in front when no blank follows, but they are refused outright, so
  // "-abc" is quoted.
  switch (text.front()) {
    case '-':
    case '?':
    case ':':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '#':
    case '&':
    case '*':
    case '!':
    case '|':
    case '>':
    case '\'':
    case '"':
    case '%':
    case '@':
    case '`':
    case ' ':
    case '\t': return false;
    default: break;
  }
  // A reader strips blanks at the end, and a final ':' would make the text a mapping key.
  if (text.back() == ' ' || text.back() == '\t' || text.back() == ':') return false;
  // At the start of a line this ends the document. The other marker, "---", has already been
  // refused by its first character.
  if (text.starts_with("...")) return false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // "a:b" stays plain, since only a ':' before a blank starts a value. A tab next to ':' or '#'
    // needs no test, because NeedsEscape refuses tabs wherever they stand.
    if (c == ':' && i + 1 < text.size() && text[i + 1] == ' ') return false;
    if (c == '#' && text[i - 1] == ' ') return false;  // i > 0: '#' first was refused above
    const util::DecodedRune d = util::DecodeRune(text, i);
    if (!d.valid() || NeedsEscape(d.rune)) return false;
    i += d.size;
  }
  return true;
}

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    const util::DecodedRune d = util::DecodeRune(text, i);
    const uint32_t cp = d.rune;
    const size_t n = d.size;
    if (!d.valid()) {
      out.append("\xEF\xBF\xBD");  // U+FFFD
      // Moves on by one byte, so decoding starts again at the very next one and a good character
      // after a bad byte is kept.
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case 0: out.append("\\0"); break;
      case 0x07: out.append("\\a"); break;
      case 0x08: out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case 0x0B: out.append("\\v"); break;
      case 0x0C: out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      case 0x1B: out.append("\\e"); break;
      case 0x2028: out.append("\\L"); break;
      case 0x2029: out.append("\\P"); break;
      default:
        // U+0085 could be written "\N", but not every reader decodes that escape right.
        if (cp < 0x100 && NeedsEscape(cp)) {
          out.append("\\x");
          out.push_back(kHex[cp >> 4]);
          out.push_back(kHex[cp & 0xF]);
        } else if (NeedsEscape(cp)) {
          out.append("\\u");
          // Four digits are enough: above U+00FF, what NeedsEscape picks from decoded text lies
          // below U+10000. U+FEFF gives F, E, F, F at shifts 12, 8, 4 and 0.
          for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out.push_back('"');
}

}  // namespace

void AppendScalar(std::string& out, std::string_view text) {
  if (CanBePlain(text)) {
    out.append(text);
  } else {
    AppendQuoted(out, text);
  }
}

namespace {

// The long form of the "!!binary" that AppendBytesScalar writes; "!!" is YAML's shorthand for
// "tag:yaml.org,2002:".
const std::string_view kTagBinary = "tag:yaml.org,2002:binary";

}  // namespace

void AppendBytesScalar(std::string& out, std::string_view bytes) {
  // UTF-8 as AppendQuoted decodes it: what passes is written without a U+FFFD.
  if (util::ValidUTF8(bytes)) {
    AppendScalar(out, bytes);
    return;
  }
  // The explicit tag settles the type, so the Base64 goes out unquoted even where it looks like a
  // number.
  out.append("!!binary ");
  out.append(util::Base64Encode(bytes));
}

util::Result<std::string> ScalarBytes(std::string_view tag, std::string_view text) {
  if (tag != kTagBinary) return std::string(text);
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    // Just these four are dropped; other characters reach Base64Decode, whose failure is handed to
    // the caller.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') digits.push_back(c);
  }
  return util::Base64Decode(digits);
}

std::string QuoteScalar(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendScalar(out, text);
  return out;
}

}  // namespace codec::yaml
