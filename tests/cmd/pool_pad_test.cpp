// Display-width padding of the pool table.
#include <gtest/gtest.h>

#include <string>

#include "cmd/pool/pool.hpp"

namespace {

using vokt::cmd::pool::formatUTC;
using vokt::cmd::pool::padString;

TEST(PoolPadString, PadsToDisplayWidthAndNeverCuts) {
  struct Case {
    std::string text;
    size_t width;
    std::string want;
  };
  const std::string chinese = "训练资源池一二三四五";  // 10 wide characters, 20 columns
  const std::string fifty(50, 'x');
  const Case cases[] = {
      {"NAME", 45, "NAME" + std::string(41, ' ')},
      {chinese, 45, chinese + std::string(25, ' ')},
      {fifty, 45, fifty},
      {"abcde", 5, "abcde"},
      {"", 3, "   "},
      // U+1FFF is still narrow, U+2000 already counts two columns.
      {"\u1FFF", 3, "\u1FFF  "},
      {"\u2000", 3, "\u2000 "},
      // Each byte that is not UTF-8 counts as a replacement character (two columns).
      {"\xff\xfe", 6, "\xff\xfe  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(padString(c.text, c.width), c.want) << c.text << " to " << c.width;
  }
}

TEST(PoolPadString, FormatsInstantsInUTC) {
  EXPECT_EQ(formatUTC(0), "1970-01-01 00:00:00");
  EXPECT_EQ(formatUTC(1714528800), "2024-05-01 02:00:00");
  EXPECT_EQ(formatUTC(-1), "1969-12-31 23:59:59");
}

}  // namespace
