/*
 * Checks codec::Time with a table of texts, where each accepted one is formatted back and turned
 * into Unix seconds, and then with values built directly. Formatting keeps the offset a text was
 * written with, while Unix() gives the instant, so the two are checked apart.
 */
#include "codec/time.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Time, StrictRfc3339) {
  struct Case {
    std::string in;
    bool ok;
    std::string formatted;  // when ok
    // Whole seconds in UTC, with the offset taken off: 08:30:00.5-03:30 is 12:00:00.5 UTC, hence
    // 1714564800.
    int64_t unix = 0;
  };
  // Accepted fractions come back with at most nine digits and no trailing zeros, so .000000000
  // vanishes altogether.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", true, "1970-01-01T00:00:00Z", 0},
      {"2024-02-29T23:59:59+08:00", true, "2024-02-29T23:59:59+08:00", 1709222399},
      {"2024-05-01T08:30:00.5-03:30", true, "2024-05-01T08:30:00.5-03:30", 1714564800},
      {"2024-05-01T08:30:00.1234567891234Z", true, "2024-05-01T08:30:00.123456789Z", 1714552200},
      {"2024-05-01T08:30:00.000000000Z", true, "2024-05-01T08:30:00Z", 1714552200},
      {"0000-01-01T00:00:00Z", true, "0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59-23:59", true, "9999-12-31T23:59:59-23:59", 253402387139},
      {"", false, ""},
      {"2024-05-01", false, ""},
      {"2024-05-01T08:30:00", false, ""},   // no zone
      {"2024-05-01 08:30:00Z", false, ""},  // blank for T
      {"2024-05-01t08:30:00z", false, ""},
      {"2024-5-01T08:30:00Z", false, ""},
      {"2024-05-01T8:30:00Z", false, ""},
      {"2024-05-01T08:30:00.Z", false, ""},  // fraction needs a digit
      {"2024-05-01T08:30:00,5Z", false, ""},
      {"2024-05-01T08:30:00+0800", false, ""},
      {"2024-05-01T08:30:00+08", false, ""},
      {"2024-05-01T08:30:00+24:00", false, ""},
      {"2024-05-01T08:30:00+08:60", false, ""},
      {"2023-02-29T00:00:00Z", false, ""},
      {"2024-13-01T00:00:00Z", false, ""},
      {"2024-00-01T00:00:00Z", false, ""},
      {"2024-05-01T24:00:00Z", false, ""},
      {"2024-05-01T23:60:00Z", false, ""},
      {"2024-05-01T23:59:60Z", false, ""},
      {"2024-05-01T08:30:00ZZ", false, ""},
      {" 2024-05-01T08:30:00Z", false, ""},
      {"+2024-05-01T08:30:00Z", false, ""},
  };
  for (const auto& c : cases) {
    auto t = codec::Time::Parse(c.in);
    EXPECT_EQ(t.has_value(), c.ok) << c.in;
    // A wrong verdict has already been reported above; going on would dereference an empty result.
    if (!t || !c.ok) continue;
    EXPECT_EQ(t->Format(), c.formatted) << c.in;
    EXPECT_EQ(t->Unix(), c.unix) << c.in;
  }
}

TEST(Time, ZeroAndOffsets) {
  // The zero value stands at year 1, not at the Unix epoch.
  const codec::Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Format(), "0001-01-01T00:00:00Z");
  const auto t = *codec::Time::Parse("2024-05-01T08:30:00.25+08:00");
  EXPECT_FALSE(t.IsZero());
  EXPECT_EQ(codec::Time::FromUnix(-1).Format(), "1969-12-31T23:59:59Z");
  // A negative nanosecond count borrows from the seconds: 0 s less 1 ns is .999999999 of the
  // second before.
  EXPECT_EQ(codec::Time::FromUnix(0, -1).Format(), "1969-12-31T23:59:59.999999999Z");
  // The third argument is the offset in seconds; it changes the clock shown, 08:30 UTC becoming
  // 03:30, and leaves the instant alone.
  EXPECT_EQ(codec::Time::FromUnix(1714552200, 0, -5 * 3600).Format(), "2024-05-01T03:30:00-05:00");
  // Same instant written with another offset is another value: the offset is kept.
  EXPECT_NE(*codec::Time::Parse("2024-05-01T00:00:00Z"),
            *codec::Time::Parse("2024-05-01T08:00:00+08:00"));
  EXPECT_EQ(codec::Time::Parse("2024-05-01T00:00:00Z")->Unix(),
            codec::Time::Parse("2024-05-01T08:00:00+08:00")->Unix());
}

}  // namespace
