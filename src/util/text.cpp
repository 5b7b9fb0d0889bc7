#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "util/unicode_tables.hpp"

namespace util {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

void AppendHex(std::string& out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
}

// The %q escape of a code point that is not shown as itself.
void AppendEscaped(std::string& out, char32_t r) {
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    AppendHex(out, r, 4);
  } else {
    out += "\\U";
    AppendHex(out, r, 8);
  }
}

// The %q escape of a byte that is not UTF-8.
void AppendEscapedByte(std::string& out, char c) {
  out += "\\x";
  AppendHex(out, static_cast<unsigned char>(c), 2);
}

}  // namespace

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    auto d = DecodeRune(s, i);
    if (d.rune == kRuneError && d.size == 1) return false;
    i += d.size;
  }
  return true;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += DecodeRune(s, i).size;
  return n;
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  return unicode::IsPrintTable(r);
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto [r, width] = DecodeRune(s, i);
    if (width == 1 && r == kRuneError) {
      AppendEscapedByte(out, s[i]);
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (IsPrint(r)) {
      out.append(s.substr(i, width));
    } else {
      AppendEscaped(out, r);
    }
    i += width;
  }
  out += '"';
  return out;
}

namespace {

// A code point that a terminal obeys instead of showing it: C0, DEL and C1. A line feed counts
// unless it is kept.
bool IsTerminalControl(char32_t r, bool keepLineFeeds) {
  return (r < 0x20 && !(keepLineFeeds && r == '\n')) || (r >= 0x7F && r <= 0x9F);
}

// Whether none of the eight bytes of w is a C0 control, DEL or a byte above 0x7F: the common case
// of table cells, checked a word at a time.
constexpr bool PlainAsciiWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t belowSpace = (w - 0x20 * kOnes) & ~w;  // high bit set where a byte is < 0x20
  const uint64_t del = w ^ (0x7F * kOnes);
  const uint64_t isDel = (del - kOnes) & ~del;  // high bit set where a byte is 0x7F
  return ((w | belowSpace | isDel) & kHighs) == 0;
}

// The end of the run of s from `at` that is shown as it is: the first code point (or byte that is
// not UTF-8) to be escaped, or the end of s. Plain ASCII text is checked a word at a time (the
// last word ending with the text, overlapping the one before: a plain word holds nothing that is
// escaped, whatever run its first bytes belong to); a word that is not plain, and a text shorter
// than a word, code point by code point, and then a word at a time again.
size_t ShownRun(std::string_view s, size_t at, bool keepLineFeeds) {
  auto word = [&s](size_t from) {
    uint64_t w;
    std::memcpy(&w, s.data() + from, sizeof w);
    return w;
  };
  constexpr size_t kWord = sizeof(uint64_t);
  size_t i = at;
  while (i < s.size()) {
    while (i + kWord <= s.size() && PlainAsciiWord(word(i))) i += kWord;
    if (i == s.size()) break;
    if (i + kWord > s.size() && s.size() >= kWord && PlainAsciiWord(word(s.size() - kWord))) {
      return s.size();
    }
    for (const size_t stop = std::min(s.size(), i + kWord); i < stop;) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        if (IsTerminalControl(c, keepLineFeeds)) return i;
        ++i;
        continue;
      }
      const auto d = DecodeRune(s, i);
      if ((d.rune == kRuneError && d.size == 1) || IsTerminalControl(d.rune, keepLineFeeds)) {
        return i;
      }
      i += d.size;
    }
  }
  return s.size();
}

bool ShownAsIs(std::string_view s, bool keepLineFeeds) {
  return ShownRun(s, 0, keepLineFeeds) == s.size();
}

// Hands the visible form of s from `at` to emit, piece by piece: each run shown as it is as a
// view into s, each escape on its own.
template <class Emit>
void EmitVisible(std::string_view s, size_t at, bool keepLineFeeds, Emit&& emit) {
  std::string escape;
  for (size_t i = at; i < s.size();) {
    const size_t end = ShownRun(s, i, keepLineFeeds);
    if (end > i) emit(s.substr(i, end - i));
    if (end == s.size()) return;
    const auto d = DecodeRune(s, end);
    escape.clear();
    if (d.rune == kRuneError && d.size == 1) {
      AppendEscapedByte(escape, s[end]);
    } else {
      AppendEscaped(escape, d.rune);
    }
    emit(std::string_view(escape));
    i = end + d.size;
  }
}

std::string MakeVisible(std::string_view s, bool keepLineFeeds) {
  const size_t run = ShownRun(s, 0, keepLineFeeds);
  if (run == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  out.append(s.substr(0, run));
  EmitVisible(s, run, keepLineFeeds, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace

std::string Visible(std::string_view s) { return MakeVisible(s, false); }
std::string VisibleLines(std::string_view s) { return MakeVisible(s, true); }
bool IsVisible(std::string_view s) { return ShownAsIs(s, false); }

std::ostream& operator<<(std::ostream& out, VisibleView v) {
  // Long runs go out straight from the text; escapes and the short runs between them are
  // gathered first, so a text full of controls is not written a few bytes at a time.
  constexpr size_t kGathered = 64 * 1024;
  std::string gathered;
  auto flush = [&out, &gathered] {
    out.write(gathered.data(), static_cast<std::streamsize>(gathered.size()));
    gathered.clear();
  };
  EmitVisible(v.text, 0, v.keepLineFeeds, [&](std::string_view piece) {
    if (piece.size() >= kGathered / 16) {
      flush();
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      return;
    }
    gathered.append(piece);
    if (gathered.size() >= kGathered) flush();
  });
  flush();
  return out;
}

std::string PadRight(std::string_view s, size_t n) {
  std::string out(s);
  size_t have = RuneCount(s);
  if (have < n) out.append(n - have, ' ');
  return out;
}

namespace {

size_t RuneWidth(char32_t r) {
  if (r < 0x20 || (r >= 0x7F && r < 0xA0)) return 0;
  if (r < 0x300) return 1;
  if (unicode::IsZeroWidth(r)) return 0;
  return unicode::IsWide(r) ? 2 : 1;
}

}  // namespace

size_t DisplayWidth(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size();) {
    auto d = DecodeRune(s, i);
    w += RuneWidth(d.rune);
    i += d.size;
  }
  return w;
}

std::string_view TrimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    auto d = DecodeRune(s, start);
    if (d.size == 1 && d.rune == kRuneError) break;
    if (!IsSpace(d.rune)) break;
    start += d.size;
  }
  size_t end = s.size();
  while (end > start) {
    // The last code point: back over up to three continuation bytes to a lead byte that decodes to
    // exactly the rest of the text; anything else is an invalid byte, which is not a blank.
    size_t j = end - 1;
    while (j > start && end - j < 4 && IsCont(static_cast<unsigned char>(s[j]))) --j;
    auto d = DecodeRune(s.substr(0, end), j);
    if (j + d.size != end || (d.size == 1 && d.rune == kRuneError)) break;
    if (!IsSpace(d.rune)) break;
    end = j;
  }
  return s.substr(start, end - start);
}

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto d = DecodeRune(s, i);
    if (d.size == 1 && d.rune == kRuneError) {
      out += s[i];  // a byte that is not UTF-8 stays as it is
    } else {
      AppendRune(out, unicode::SimpleCaseFold(d.rune));
    }
    i += d.size;
  }
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    for (size_t i = 0; i < s.size();) {
      size_t w = DecodeRune(s, i).size;
      out.emplace_back(s.substr(i, w));
      i += w;
    }
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t k = s.find(sep, start);
    if (k == std::string_view::npos) break;
    out.emplace_back(s.substr(start, k - start));
    start = k + sep.size();
  }
  out.emplace_back(s.substr(start));
  return out;
}

}  // namespace util
