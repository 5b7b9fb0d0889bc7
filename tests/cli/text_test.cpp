/*
 * Checks exact output for quoting text and for measuring and padding it by display columns instead
 * of bytes. The tests share no state.
 */
#include "cli/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

TEST(Quote, GoStyleEscapes) {
  struct Case {
    std::string in, out;
  };
  // The NUL case passes its length because a string built from a plain literal stops at the first
  // NUL. "\xff" and "a" are separate literals because the hex escape would otherwise take in the
  // a.
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"tcsh", "\"tcsh\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {std::string("\0", 1), "\"\\x00\""},
      {"中文 ok", "\"中文 ok\""},
      {"\xff"
       "a",
       "\"\\xffa\""},
      {"\xe4\xb8", "\"\\xe4\\xb8\""},           // truncated sequence: each byte escaped
      {"\xc0\xaf", "\"\\xc0\\xaf\""},           // overlong
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // surrogate
      {"\u00a0\u2028\ufeff", "\"\\u00a0\\u2028\\ufeff\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"\U000F0000", "\"\\U000f0000\""},
      {"\ufffd", "\"\ufffd\""},  // a replacement character written in the text is kept
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.out) << c.out;
}

TEST(DisplayWidth, WideAndZeroWidthCharacters) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("配置"), 4);
  EXPECT_EQ(DisplayWidth("a配b"), 4);
  EXPECT_EQ(DisplayWidth("，："), 4);  // full-width punctuation
  EXPECT_EQ(DisplayWidth("e\u0301"), 1);
  EXPECT_EQ(DisplayWidth("\xff"), 1);
  // The two characters fill four columns, so two spaces are added to reach six. Text already wider
  // than asked is not cut.
  EXPECT_EQ(PadRight("配置", 6), "配置  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
}

}  // namespace
}  // namespace cli
