#include "util/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace util {
namespace {

constexpr const char* kSyntax = "not a decimal integer";
constexpr const char* kRange = "out of range";

// What ParseDecimal<T> gives for a text: its value, or the failure's message.
template <class T>
std::string Parsed(std::string_view text) {
  auto v = ParseDecimal<T>(text);
  return v ? std::to_string(*v) : v.error().message();
}

TEST(ParseDecimal, SignsDigitsAndWhatIsRefused) {
  struct Case {
    std::string text;
    std::string want;  // for 32 and 64 bits alike
  };
  const Case cases[] = {
      {"0", "0"},
      {"42", "42"},
      {"+7", "7"},
      {"-7", "-7"},
      {"007", "7"},
      {"-007", "-7"},
      {"-0", "0"},
      {"+0", "0"},
      // One sign at most, and digits after it.
      {"", kSyntax},
      {"+", kSyntax},
      {"-", kSyntax},
      {"+-1", kSyntax},
      {"-+1", kSyntax},
      {"--1", kSyntax},
      {"++1", kSyntax},
      // Nothing around the digits, no other notation.
      {" 1", kSyntax},
      {"1 ", kSyntax},
      {"1\n", kSyntax},
      {"12a", kSyntax},
      {"0x10", kSyntax},
      {"1_000", kSyntax},
      {"1.0", kSyntax},
      {"1e3", kSyntax},
      {"\xef\xbc\x91", kSyntax},  // a full-width digit one
      // Too many digits for either width; the syntax is judged before the range.
      {"99999999999999999999", kRange},
      {"-99999999999999999999", kRange},
      {"+99999999999999999999", kRange},
      {"99999999999999999999x", kSyntax},
      {"-99999999999999999999 ", kSyntax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parsed<int32_t>(c.text), c.want) << "int32 " << c.text;
    EXPECT_EQ(Parsed<int64_t>(c.text), c.want) << "int64 " << c.text;
  }
}

TEST(ParseDecimal, TheLimitsOfEachWidth) {
  struct Case {
    std::string text;
    std::string int32, int64;
  };
  const Case cases[] = {
      {"2147483647", "2147483647", "2147483647"},
      {"+2147483647", "2147483647", "2147483647"},
      {"-2147483648", "-2147483648", "-2147483648"},
      {"2147483648", kRange, "2147483648"},
      {"-2147483649", kRange, "-2147483649"},
      {"0002147483647", "2147483647", "2147483647"},
      {"9223372036854775807", kRange, "9223372036854775807"},
      {"-9223372036854775808", kRange, "-9223372036854775808"},
      {"9223372036854775808", kRange, kRange},
      {"-9223372036854775809", kRange, kRange},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parsed<int32_t>(c.text), c.int32) << c.text;
    EXPECT_EQ(Parsed<int64_t>(c.text), c.int64) << c.text;
  }
}

}  // namespace
}  // namespace util
