#include "util/text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace util {
namespace {

// What a stream receives of the visible form, written as it is made.
std::string Streamed(VisibleView v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

TEST(Quote, MatchesGoQuoting) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0", 1), R"("\x00")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      {"\xc2\x80", R"("\u0080")"},  // C1 control
      {"h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c", "\"h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600 is printable
      {"e\xcc\x81", "\"e\xcc\x81\""},                // combining accent kept
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // a real U+FFFD is printable
      {"\xc2\xa0", R"("\u00a0")"},                   // no-break space is not printable
      {"\xe2\x80\x8b", R"("\u200b")"},               // zero-width space
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},          // private use
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // supplementary private use
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},  // unassigned
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // format character above the BMP
      {"\xff", R"("\xff")"},
      {"a\xe4\xb8", R"("a\xe4\xb8")"},                // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong "/"
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want) << want;
}

TEST(DecodeRune, Table) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t size;
  };
  const Case cases[] = {
      {"", kRuneError, 0},
      {"a", U'a', 1},
      {"\xc3\xa9", U'\u00e9', 2},
      {"\xe4\xb8\xad", U'\u4e2d', 3},
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"\xe4\xb8", kRuneError, 1},
      {"\x80", kRuneError, 1},
      {"\xe0\x80\xaf", kRuneError, 1},
      {"\xf0\x80\x80\xaf", kRuneError, 1},
      {"\xed\xbf\xbf", kRuneError, 1},
      {"\xef\xbf\xbd", kRuneError, 3},
  };
  for (const auto& c : cases) {
    auto d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << Quote(c.in);
    EXPECT_EQ(d.size, c.size) << Quote(c.in);
  }
  // A U+FFFD written in the text is a code point like any other; a stray byte and the end are not.
  EXPECT_TRUE(DecodeRune("\xef\xbf\xbd").valid());
  EXPECT_TRUE(DecodeRune("a").valid());
  EXPECT_FALSE(DecodeRune("\x80").valid());
  EXPECT_FALSE(DecodeRune("\xe4\xb8").valid());
  EXPECT_FALSE(DecodeRune("").valid());
  std::string out;
  for (char32_t r : {U'a', U'\u00e9', U'\u4e2d', U'\U0001F600', char32_t{0xD800}})
    AppendRune(out, r);
  EXPECT_EQ(out, "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xef\xbf\xbd");
  EXPECT_TRUE(ValidUTF8(out));
  EXPECT_FALSE(ValidUTF8("ok\xff"));
}

TEST(Padding, CountsCodePointsAndColumns) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("\xe4\xb8\xad\xe6\x96\x87", 4), "\xe4\xb8\xad\xe6\x96\x87  ");  // 中文
  EXPECT_EQ(PadRight("toolong", 3), "toolong");
  EXPECT_EQ(RuneCount("a\xff\xe4\xb8\xad"), 3u);

  EXPECT_EQ(DisplayWidth("\xe4\xb8\xad\xe6\x96\x87"
                         "ab"),
            6u);                                            // CJK takes two columns
  EXPECT_EQ(DisplayWidth("e\xcc\x81"), 1u);                 // e + combining accent
  EXPECT_EQ(DisplayWidth("\xef\xbd\xb1"), 1u);              // half-width katakana
  EXPECT_EQ(DisplayWidth("\xef\xbc\xa1"), 2u);              // full-width A
  EXPECT_EQ(DisplayWidth("\xf0\x9f\x98\x80"), 2u);          // emoji
  EXPECT_EQ(DisplayWidth("\xef\xbc\x8c\xef\xbc\x9a"), 4u);  // full-width punctuation
  EXPECT_EQ(DisplayWidth("a\xff"
                         "b"),
            3u);  // a byte that is not UTF-8 takes a column
}

TEST(TrimSpace, UnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b \r\n", "a b"},
      {"\xe3\x80\x80x\xc2\xa0", "x"},  // ideographic space, no-break space
      {"\xc2\x85x\xe2\x80\xa9", "x"},  // NEL, paragraph separator
      {"\xe2\x80\x80\xe2\x80\x8ax\xe2\x80\xaf", "x"},
      {"\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},  // zero-width space is not blank
      {"\xe1\xa0\x8ex", "\xe1\xa0\x8ex"},  // U+180E is no longer white space
      {" \xffx\xc2 ", "\xffx\xc2"},        // invalid bytes stop the trim
      {"\xc2\xa0\xc2", "\xc2"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TrimSpace(in), want) << Quote(in);
}

TEST(Ascii, CaseAndSplit) {
  EXPECT_EQ(ToLowerASCII("AbC-\xc3\x89"), "abc-\xc3\x89");
  EXPECT_EQ(ToUpperASCII("aBc"), "ABC");
  EXPECT_TRUE(EqualFoldASCII("Content-Type", "content-type"));
  EXPECT_FALSE(EqualFoldASCII("ab", "abc"));
  EXPECT_FALSE(EqualFoldASCII("[", "{"));

  using V = std::vector<std::string>;
  EXPECT_EQ(Split("a,b,,c", ","), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Split("", ","), (V{""}));
  EXPECT_EQ(Split("a--b--", "--"), (V{"a", "b", ""}));
  EXPECT_EQ(Split("a\xe4\xb8\xad", ""), (V{"a", "\xe4\xb8\xad"}));
  EXPECT_EQ(Split("", ""), V{});
}

TEST(Visible, ControlCharactersShownAsQuotingWritesThem) {
  struct Case {
    std::string in;
    std::string line;   // Visible
    std::string lines;  // VisibleLines
  };
  const Case cases[] = {
      {"", "", ""},
      {"plain text", "plain text", "plain text"},
      // Backslashes and quotes are the text's own: nothing is quoted or doubled.
      {R"(C:\dir "q")", R"(C:\dir "q")", R"(C:\dir "q")"},
      {"\x1b", R"(\x1b)", R"(\x1b)"},
      {"a\x1b[2Jb", R"(a\x1b[2Jb)", R"(a\x1b[2Jb)"},
      {"t\x1b]0;owned\x07", R"(t\x1b]0;owned\a)", R"(t\x1b]0;owned\a)"},
      {std::string("n\0m", 3), R"(n\x00m)", R"(n\x00m)"},
      {"\a\b\f\r\t\v", R"(\a\b\f\r\t\v)", R"(\a\b\f\r\t\v)"},
      {"\x01\x1f\x7f", R"(\x01\x1f\x7f)", R"(\x01\x1f\x7f)"},
      // A line feed is shown in a line; text of several lines keeps it (and nothing else).
      {"one\ntwo\r\n", R"(one\ntwo\r\n)", "one\ntwo\\r\n"},
      // C1 controls as code points, as quoting writes them.
      {"\xc2\x80", R"(\u0080)", R"(\u0080)"},
      {"\xc2\x9b"
       "2J",
       R"(\u009b2J)", R"(\u009b2J)"},
      {"\xc2\x9f", R"(\u009f)", R"(\u009f)"},
      {"\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},  // U+00A0 is no control
      // Bytes that are no UTF-8, a lone 0x9b above all (a CSI to an 8-bit terminal).
      {"\x9b"
       "2J",
       R"(\x9b2J)", R"(\x9b2J)"},
      {"a\xff\xe4\xb8", R"(a\xff\xe4\xb8)", R"(a\xff\xe4\xb8)"},
      {"\xc0\x9b", R"(\xc0\x9b)", R"(\xc0\x9b)"},  // overlong form of U+001B
      // Everything else stays: CJK, emoji, combining marks, format characters.
      {"\xe8\xae\xad\xe7\xbb\x83 \xf0\x9f\x98\x80 e\xcc\x81 \xe2\x80\x8b",
       "\xe8\xae\xad\xe7\xbb\x83 \xf0\x9f\x98\x80 e\xcc\x81 \xe2\x80\x8b",
       "\xe8\xae\xad\xe7\xbb\x83 \xf0\x9f\x98\x80 e\xcc\x81 \xe2\x80\x8b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Visible(c.in), c.line) << Quote(c.in);
    EXPECT_EQ(VisibleLines(c.in), c.lines) << Quote(c.in);
    EXPECT_EQ(IsVisible(c.in), c.line == c.in) << Quote(c.in);
    EXPECT_EQ(Streamed(AsVisible(c.in)), c.line) << Quote(c.in);
    EXPECT_EQ(Streamed(AsVisibleLines(c.in)), c.lines) << Quote(c.in);
  }
}

// Plain text is checked eight bytes at a time: a control byte anywhere in a word, or just past
// the last whole word, must still be found, and the bytes around it kept.
TEST(Visible, AControlIsFoundAtEveryPlaceOfALongText) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view byte;
    std::string_view shown;
  } kinds[] = {{"\x00"sv, "\\x00"},     {"\x1b", "\\x1b"}, {"\x1f", "\\x1f"}, {"\x7f", "\\x7f"},
               {"\xc2\x9b", "\\u009b"}, {"\x9b", "\\x9b"}, {"\xff", "\\xff"}};
  const std::string plain = "The quick brown fox, 0123456789 ~!";
  EXPECT_TRUE(IsVisible(plain));
  for (const auto& k : kinds) {
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + std::string(k.byte) + plain.substr(at);
      EXPECT_FALSE(IsVisible(in)) << Quote(in);
      const std::string want = plain.substr(0, at) + std::string(k.shown) + plain.substr(at);
      EXPECT_EQ(Visible(in), want) << Quote(in);
      EXPECT_EQ(Streamed(AsVisible(in)), want) << Quote(in);
    }
  }
  // Multi-byte text that is not a control stays as it is.
  EXPECT_TRUE(IsVisible("作业名称 job-é ünïcödé 名前"));
}

// After an escape, and after a line feed kept in text of several lines, the rest of the text is
// checked again a word at a time: a second control must be found wherever it is, however close
// to the first or to the end.
TEST(Visible, EveryControlAfterTheFirstIsFoundToo) {
  const std::string plain = "a text of more than a few words, 0123456789 ~!";
  for (size_t first = 0; first <= plain.size(); ++first) {
    for (size_t second = first; second <= plain.size(); ++second) {
      const std::string head = plain.substr(0, first);
      const std::string mid = plain.substr(first, second - first);
      const std::string tail = plain.substr(second);
      // A line feed (kept by VisibleLines) or an "é" at the first place, an ESC at the second.
      for (std::string kept : {"\n", "\xc3\xa9"}) {
        const std::string in = head + kept + mid + "\x1b" + tail;
        const std::string lines = head + kept + mid + "\\x1b" + tail;
        const std::string line = head + (kept == "\n" ? "\\n" : kept) + mid + "\\x1b" + tail;
        SCOPED_TRACE(Quote(in));
        EXPECT_EQ(Visible(in), line);
        EXPECT_EQ(VisibleLines(in), lines);
        EXPECT_EQ(Streamed(AsVisible(in)), line);
        EXPECT_EQ(Streamed(AsVisibleLines(in)), lines);
      }
    }
  }
}

// A stream gets long runs straight from the text and short pieces gathered: in the order of the
// text whatever their sizes, escapes of many times the gathering's size included.
TEST(Visible, AStreamGetsLongAndShortPiecesInTheirOrder) {
  std::string controls;
  for (int i = 0; i < 40000; ++i) controls += i % 2 == 0 ? "\x01" : "c\n";
  const std::string texts[] = {
      "\x1b" + std::string(5000, 'a') + "\x07" + std::string(100, 'b') + controls +
          std::string(9000, 'd') + "\x9b",
      std::string(70000, 'e') + "\x1b" + std::string(3000, 'f'),
      controls + std::string(4096, 'g'),
  };
  for (const auto& in : texts) {
    EXPECT_EQ(Streamed(AsVisible(in)), Visible(in));
    EXPECT_EQ(Streamed(AsVisibleLines(in)), VisibleLines(in));
  }
}

}  // namespace
}  // namespace util
