// Whole decimal numbers read from text, with one rule for every reader of them.
#pragma once

#include <charconv>
#include <concepts>
#include <string_view>
#include <system_error>

#include "util/error.hpp"

namespace util {

// One optional sign ("+" or "-") and then one or more ASCII digits, leading zeros allowed; no
// blanks, no base prefix, nothing after the digits. The failures read "not a decimal integer" and,
// for digits that do not fit T, "out of range" (the syntax is judged first: "99999999999999999999x"
// is not a decimal integer).
template <std::signed_integral T>
Result<T> ParseDecimal(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a "-" but not a "+"; after a "+" nothing may be a second sign.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return Fail("not a decimal integer");
  }
  if (digits.empty()) return Fail("not a decimal integer");
  const char* const end = digits.data() + digits.size();
  T v{};
  auto [p, ec] = std::from_chars(digits.data(), end, v, 10);
  if (ec == std::errc::result_out_of_range) {
    // from_chars stops at the first non-digit even when out of range.
    for (const char* q = p; q != end; ++q) {
      if (*q < '0' || *q > '9') return Fail("not a decimal integer");
    }
    return Fail("out of range");
  }
  if (ec != std::errc() || p != end) return Fail("not a decimal integer");
  return v;
}

}  // namespace util
