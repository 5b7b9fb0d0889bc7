#include "codec/number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace codec {
namespace {

// Digits and decimal exponent of the shortest round-trip form of v (v finite).
struct Digits {
  bool negative = false;
  char digits[32];
  int count = 0;
  int exponent = 0;  // value = 0.d1d2d3... * 10^(exponent + 1)
};

template <class F>
Digits ShortestDigits(F v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  Digits d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  int exp = 0;
  if (p < res.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, res.ptr, exp);
  d.exponent = exp;
  return d;
}

// Fixed notation of the shortest digits (sign not included): 1e20 is
// "100000000000000000000", not the exact binary value's digits.
void AppendFixed(std::string& out, const Digits& d) {
  const int dp = d.exponent + 1;  // digits before the decimal point
  if (dp <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-dp), '0');
    out.append(d.digits, d.count);
  } else if (dp >= d.count) {
    out.append(d.digits, d.count);
    out.append(static_cast<size_t>(dp - d.count), '0');
  } else {
    out.append(d.digits, dp);
    out.push_back('.');
    out.append(d.digits + dp, d.count - dp);
  }
}

template <class F>
void AppendG(std::string& out, F v) {
  if (std::isnan(v)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out.append(v > 0 ? "+Inf" : "-Inf");
    return;
  }
  const Digits d = ShortestDigits(v);
  if (d.negative) out.push_back('-');
  const int exp = d.exponent;
  if (exp < -4 || exp >= 6) {
    out.push_back(d.digits[0]);
    if (d.count > 1) {
      out.push_back('.');
      out.append(d.digits + 1, d.count - 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    const int a = exp < 0 ? -exp : exp;
    if (a < 10) out.push_back('0');
    AppendInt(out, a);
    return;
  }
  AppendFixed(out, d);
}

template <class F>
bool AppendJson(std::string& out, F v) {
  if (!std::isfinite(v)) return false;
  const F a = std::fabs(v);
  if (a != 0 && (a < F(1e-6) || a >= F(1e21))) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    size_t n = static_cast<size_t>(res.ptr - buf);
    // "1e-07" becomes "1e-7"; larger exponents keep their digits.
    if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
      buf[n - 2] = buf[n - 1];
      --n;
    }
    out.append(buf, n);
    return true;
  }
  const Digits d = ShortestDigits(v);
  if (d.negative) out.push_back('-');
  AppendFixed(out, d);
  return true;
}

template <class F>
bool ReadNumber(std::string_view s, F& v) {
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ptr != s.data() + s.size() || s.empty()) return false;
  if (res.ec != std::errc::result_out_of_range) return res.ec == std::errc();
  // from_chars leaves v alone when the value is too large or too small: the place of the
  // first significant digit and the exponent tell which.
  const bool negative = s[0] == '-';
  std::string_view m = negative ? s.substr(1) : s;
  const size_t e = m.find_first_of("eE");
  // The exponent, held within a bound so far beyond every type's range, and beyond the number
  // of digits any text can hold, that adding the place of a digit to it cannot overflow.
  constexpr long kBound = std::numeric_limits<long>::max() / 4;
  long exp = 0;
  if (e != m.npos) {
    std::string_view es = m.substr(e + 1);
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    // An exponent beyond long's range is far beyond any type's range: its sign tells.
    if (std::from_chars(es.data(), es.data() + es.size(), exp).ec != std::errc()) {
      exp = es.starts_with('-') ? -kBound : kBound;
    }
    exp = std::clamp(exp, -kBound, kBound);
    m = m.substr(0, e);
  }
  const size_t dot = m.find('.');
  const std::string_view int_part = m.substr(0, dot);
  const size_t first = int_part.find_first_not_of('0');
  long magnitude;  // decimal exponent of the first significant digit, plus one
  if (first != std::string_view::npos) {
    magnitude = static_cast<long>(int_part.size() - first);
  } else {
    const std::string_view frac = dot == m.npos ? std::string_view() : m.substr(dot + 1);
    const size_t nz = frac.find_first_not_of('0');
    if (nz == std::string_view::npos) {  // all zeros: never out of range, but a zero
      v = negative ? -F(0) : F(0);
      return true;
    }
    magnitude = -static_cast<long>(nz);
  }
  const F huge = std::numeric_limits<F>::infinity();
  v = magnitude + exp > 0 ? (negative ? -huge : huge) : (negative ? -F(0) : F(0));
  return true;
}

// The exact value of a decimal number's text when it is whole (see ReadDecimalInteger): its sign,
// and its magnitude when 64 bits hold it (Refused when they do not).
IntegerReading ReadWhole(std::string_view text, bool& negative, uint64_t& magnitude) {
  DecimalParts parts;
  if (!SplitDecimal(text, parts)) return IntegerReading::NotDecimal;
  negative = parts.negative;
  // The exponent, held within a bound far beyond the 20 digits of 64 bits and the length of any
  // text, so that adding a count of digits to it cannot overflow.
  constexpr long kBound = 1L << 52;
  long exp = 0;
  if (!parts.exponent.empty()) {
    std::string_view digits = parts.exponent.substr(1);
    const bool exp_negative = digits[0] == '-';
    if (digits[0] == '-' || digits[0] == '+') digits.remove_prefix(1);
    for (const char c : digits) {
      if (exp < kBound) exp = exp * 10 + (c - '0');
    }
    if (exp_negative) exp = -exp;
  }

  // The digits before and after the point as one string, whose integer times ten to the power
  // of the exponent less the digits after the point is the value.
  const size_t n_int = parts.whole.size();
  const size_t n = n_int + parts.fraction.size();
  auto at = [&](size_t k) { return k < n_int ? parts.whole[k] : parts.fraction[k - n_int]; };
  size_t first = 0;
  while (first < n && at(first) == '0') ++first;
  magnitude = 0;
  if (first == n) return IntegerReading::Taken;  // a zero, of any exponent
  size_t last = n;
  while (at(last - 1) == '0') --last;
  // The significant digits [first, last), then ten to the power `zeros`: a fraction when that
  // is negative, as the last digit is not a zero.
  const long zeros = exp - static_cast<long>(n - n_int) + static_cast<long>(n - last);
  if (zeros < 0) return IntegerReading::Refused;
  if (static_cast<long>(last - first) + zeros > 20) return IntegerReading::Refused;
  uint64_t m = 0;
  for (size_t k = first; k < last; ++k) {
    if (__builtin_mul_overflow(m, 10u, &m) || __builtin_add_overflow(m, at(k) - '0', &m)) {
      return IntegerReading::Refused;
    }
  }
  for (long z = 0; z < zeros; ++z) {
    if (__builtin_mul_overflow(m, 10u, &m)) return IntegerReading::Refused;
  }
  magnitude = m;
  return IntegerReading::Taken;
}

}  // namespace

bool SplitDecimal(std::string_view text, DecimalParts& parts) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(from, i - from);
  };
  parts = DecimalParts{};
  parts.negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  parts.whole = digits();
  parts.point = i < text.size() && text[i] == '.';
  if (parts.point) {
    ++i;
    parts.fraction = digits();
  }
  if (parts.whole.empty() && parts.fraction.empty()) return false;
  const size_t exponent = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (digits().empty()) return false;
  }
  parts.exponent = text.substr(exponent, i - exponent);
  return i == text.size();
}

IntegerReading ReadDecimalInteger(std::string_view text, int64_t& v) {
  bool negative = false;
  uint64_t m = 0;
  const IntegerReading r = ReadWhole(text, negative, m);
  if (r != IntegerReading::Taken) return r;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (m > (negative ? kMax + 1 : kMax)) return IntegerReading::Refused;
  v = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  return IntegerReading::Taken;
}

IntegerReading ReadDecimalInteger(std::string_view text, uint64_t& v) {
  bool negative = false;
  uint64_t m = 0;
  const IntegerReading r = ReadWhole(text, negative, m);
  if (r != IntegerReading::Taken) return r;
  if (negative && m != 0) return IntegerReading::Refused;
  v = m;
  return IntegerReading::Taken;
}

bool ReadDecimal(std::string_view text, double& v) { return ReadNumber(text, v); }
bool ReadDecimal(std::string_view text, float& v) { return ReadNumber(text, v); }

bool AppendJsonNumber(std::string& out, double v) { return AppendJson(out, v); }
bool AppendJsonNumber(std::string& out, float v) { return AppendJson(out, v); }
void AppendShortestG(std::string& out, double v) { AppendG(out, v); }
void AppendShortestG(std::string& out, float v) { AppendG(out, v); }

std::string ShortestG(double v) {
  std::string s;
  AppendG(s, v);
  return s;
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void AppendUint(std::string& out, uint64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace codec
