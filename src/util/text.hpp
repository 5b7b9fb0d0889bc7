// Text helpers with the platform library's semantics: UTF-8 validity, quoting as Go's %q,
// padding by code points, Unicode blank trimming, hex digits, ASCII case. Decoding and encoding
// of UTF-8 are in util/utf8.hpp.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.hpp"

namespace util {

bool ValidUTF8(std::string_view s);

// Code points in s; each invalid byte counts as one.
size_t RuneCount(std::string_view s);

// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and U+0020.
bool IsPrint(char32_t r);
// Go's unicode.IsSpace (the Unicode White_Space set).
bool IsSpace(char32_t r);

// Go's strconv.Quote / fmt "%q": double quotes, \a \b \f \n \r \t \v \\ \", printable code points
// kept, other code points as \xXX (below U+0080), \uXXXX or \UXXXXXXXX, invalid bytes as \xXX.
std::string Quote(std::string_view s);

// The text as a terminal may show it: every control character a terminal obeys is written as
// Go's %q writes it, without the quotes around the whole and with everything else as it is
// (backslashes and quotes included). C0 controls are \a \b \t \n \v \f \r or \x00..\x1f, DEL is
// \x7f, the C1 controls U+0080..U+009F are \u0080..\u009f, and a byte that is not UTF-8 is \xNN
// (a lone 0x9b would be a CSI to an 8-bit terminal). For text shown in one line or one cell.
std::string Visible(std::string_view s);
// The same for text that runs over several lines by nature (release notes, documents): its line
// feeds stay line feeds.
std::string VisibleLines(std::string_view s);
// Whether s is its own visible form (Visible(s) == s), found without building it.
bool IsVisible(std::string_view s);

// The visible form of a text as a stream writes it: `out << AsVisibleLines(body)` writes what
// VisibleLines(body) holds without building it, the runs shown as they are straight from the text
// and each escape on its own, so a large answer is never held twice. The text must outlive the
// view (a temporary lives to the end of the statement that streams it).
struct VisibleView {
  std::string_view text;
  bool keepLineFeeds = false;
};
inline VisibleView AsVisible(std::string_view s) { return {s, false}; }
inline VisibleView AsVisibleLines(std::string_view s) { return {s, true}; }
std::ostream& operator<<(std::ostream& out, VisibleView v);

// The detail of an error whose own words run over several lines, with every text from elsewhere
// in it (a peer's, a file's, the user's) already escaped: it is shown with VisibleLines, its line
// feeds kept. Any other error is shown with Visible, on one line.
struct LaidOutInLines {};

// Pads with blanks to n code points, as fmt's "%-*s" does; a longer text is returned unchanged.
std::string PadRight(std::string_view s, size_t n);

// Terminal columns: East Asian wide and full-width code points take 2, combining marks,
// zero-width format characters and control characters 0, others (a byte that is not UTF-8
// included) 1. The one measure of display width for the whole tree.
size_t DisplayWidth(std::string_view s);

// Go's strings.TrimSpace: leading and trailing Unicode white space removed.
std::string_view TrimSpace(std::string_view s);

// ASCII case: only 'A'..'Z' and 'a'..'z' change; every other byte (UTF-8 included) is kept. The
// one implementation of ASCII case for the whole tree; inline, as the JSON reader matches keys
// with it.
constexpr char ToLowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ToUpperASCII(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerASCII(c);
  return out;
}
inline std::string ToUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperASCII(c);
  return out;
}
// Every code point by its Unicode simple case folding (lower case for nearly every letter: "É"
// and "é" both give "é", "Σ" and "ς" both "σ"); the length in code points never changes, and
// bytes that are not UTF-8 are kept.
std::string FoldCase(std::string_view s);
// ASCII-only case-insensitive equality.
constexpr bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  }
  return true;
}

// The value of an ASCII hex digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsHexDigit(char c) { return HexDigit(c) >= 0; }

// Go's strings.Split: an empty sep splits into code points; an empty s gives {""} for a non-empty
// sep.
std::vector<std::string> Split(std::string_view s, std::string_view sep);

}  // namespace util
