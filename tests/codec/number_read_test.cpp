// The reading of decimal texts is held to the C library's correctly rounded conversion (strtod
// and strtof in the C locale) over exponents at every edge of the types and of the integers an
// exponent is held in, and over mantissas of 1 to 800 digits.
#include <gtest/gtest.h>
#include <locale.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/number.hpp"

namespace {

// The exponents: zero, one, the edges of double's and float's range (normal and subnormal),
// the edges of 32 and 64 bits, and beyond.
const char* const kExponents[] = {
    "0",
    "1",
    "-1",
    "37",
    "38",
    "39",
    "-38",
    "-39",
    "-45",
    "-46",
    "308",
    "309",
    "-308",
    "-309",
    "324",
    "325",
    "-324",
    "-325",
    "+309",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967296",
    "9223372036854775806",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775807",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "-18446744073709551616",
    "99999999999999999999999999999999",
    "-99999999999999999999999999999999",
    "0009223372036854775807",
};

// Mantissas of n digits in several shapes: a whole number, a point after the first digit, a
// fraction behind leading zeros, nines that carry when rounded, and a one with zeros after it.
std::vector<std::string> Mantissas(size_t n) {
  std::string digits;
  for (size_t i = 0; i < n; ++i) digits.push_back(static_cast<char>('1' + (i * 7) % 9));
  std::vector<std::string> out;
  out.push_back(digits);
  if (n > 1) out.push_back(digits.substr(0, 1) + "." + digits.substr(1));
  out.push_back("0." + std::string(n % 13, '0') + digits);
  out.push_back(std::string(n, '9'));
  out.push_back("1" + std::string(n - 1, '0'));
  return out;
}

TEST(ReadDecimal, AgreesWithTheCLibraryAtEveryEdge) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  ASSERT_NE(c, locale_t{});
  size_t checked = 0, differ = 0;
  for (size_t n : {1,   2,   15,  16,  17,  18,  19,  20,  21,  39, 40,
                   308, 309, 310, 325, 400, 767, 768, 769, 770, 800}) {
    for (const std::string& m : Mantissas(n)) {
      for (const char* exp : kExponents) {
        for (const char* sign : {"", "-"}) {
          const std::string text = sign + m + "e" + exp;
          char* end = nullptr;
          const double want = strtod_l(text.c_str(), &end, c);
          ASSERT_EQ(end, text.c_str() + text.size()) << text;
          double got = 1;
          ASSERT_TRUE(codec::ReadDecimal(text, got)) << text;
          const float want32 = strtof_l(text.c_str(), &end, c);
          float got32 = 1;
          ASSERT_TRUE(codec::ReadDecimal(text, got32)) << text;
          ++checked;
          if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(want) ||
              std::bit_cast<uint32_t>(got32) != std::bit_cast<uint32_t>(want32)) {
            if (++differ <= 20) {
              ADD_FAILURE() << sign << m.substr(0, 40) << (m.size() > 40 ? "..." : "") << "e" << exp
                            << ": got " << got << " / " << got32 << ", want " << want << " / "
                            << want32;
            }
          }
        }
      }
    }
  }
  freelocale(c);
  EXPECT_EQ(differ, 0u) << "of " << checked;
}

// Texts without an exponent, and the values halfway between two floats, at the edges.
TEST(ReadDecimal, AgreesWithTheCLibraryWithoutAnExponent) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  ASSERT_NE(c, locale_t{});
  const std::string texts[] = {
      "0",
      "-0",
      "0.0",
      "000",
      "-0.000e99999999999999999999",
      "0e9223372036854775807",
      "1" + std::string(308, '0'),
      "1" + std::string(309, '0'),
      "-1" + std::string(309, '0') + ".5",
      "17976931348623157" + std::string(292, '0'),
      "17976931348623158" + std::string(292, '0'),  // halfway to the next: rounds to infinity
      "0." + std::string(323, '0') + "247032822920623272",  // half the least subnormal, and more
      "0." + std::string(323, '0') + "2470328229206232720000000001",
      "0." + std::string(324, '0') + "1",
      "9007199254740993",  // halfway between two doubles: to the even one
      "9007199254740993" + std::string(800, '0') + "1e-800",
      "0.0000000001e-9223372036854775808",
      "1e-9223372036854775808",
  };
  for (const std::string& text : texts) {
    char* end = nullptr;
    const double want = strtod_l(text.c_str(), &end, c);
    double got = 1;
    ASSERT_TRUE(codec::ReadDecimal(text, got)) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
        << text.substr(0, 60) << ": got " << got << ", want " << want;
  }
  freelocale(c);
  // What is no such number.
  for (const char* text : {"", "-", "e5", "1e", "1e+", "abc", "1.5x", " 1"}) {
    double d = 0;
    EXPECT_FALSE(codec::ReadDecimal(text, d)) << text;
  }
}

}  // namespace
