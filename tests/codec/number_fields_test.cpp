// Numbers read into integer and float32 fields on every road: a JSON document (by the plain
// scanner, and by the library parser behind a byte order mark), a YAML document read along the
// field table (job files), and a YAML document read by JSON's rules (the development-instance
// and service documents). An integer field takes a number whose exact decimal value is whole and
// in its range, exactly, and refuses every other; a float32 field takes the float32 nearest to
// the decimal, rounded once. The integer reference is the text's own decimal digits shifted by
// its exponent, in big-number arithmetic on digit strings; the float32 one is the C library's
// correctly rounded strtof.
#include <gtest/gtest.h>
#include <locale.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "codec/yaml.hpp"

namespace number_fields {
namespace {

using codec_test::DecodeYamlText;
using codec_test::Kinds;

// --- Non-negative integers as decimal digits, most significant first, without leading zeros.

int Compare(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

std::string Trimmed(std::string s) {
  const size_t nz = s.find_first_not_of('0');
  return nz == std::string::npos ? "0" : s.substr(nz);
}

std::string Add(const std::string& a, const std::string& b) {
  std::string out;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    out.insert(out.begin(), static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  return Trimmed(out);
}

// a - b, for a >= b.
std::string Sub(const std::string& a, const std::string& b) {
  std::string out = a;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    out[a.size() - 1 - i] = static_cast<char>('0' + (d + 10) % 10);
  }
  return Trimmed(out);
}

std::string Pow2(int k) {
  std::string v = "1";
  for (int i = 0; i < k; ++i) v = Add(v, v);
  return v;
}

// The exact value of a decimal text ([+-]?digits[.digits][eE[+-]digits], a point on either side
// of the digits as YAML writes them), when it is an integer: its sign and magnitude.
struct Exact {
  bool whole = false;
  bool negative = false;
  std::string magnitude;
};

Exact ExactValue(std::string_view text) {
  Exact e;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) e.negative = text[i++] == '-';
  std::string digits;
  long point = -1;  // digits before the point
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = static_cast<long>(digits.size());
    } else {
      digits.push_back(text[i]);
    }
  }
  if (point < 0) point = static_cast<long>(digits.size());
  long exp = 0;
  if (i < text.size()) {
    std::string_view es = text.substr(i + 1);
    const bool negative = es.starts_with('-');
    if (negative || es.starts_with('+')) es.remove_prefix(1);
    // Beyond a hundred thousand, a nonzero mantissa of these texts is a fraction or far beyond
    // 64 bits all the same.
    const std::string bound = "100000";
    const std::string written = Trimmed(std::string(es));
    exp = Compare(written, bound) > 0 ? 100000 : std::stol(written);
    if (negative) exp = -exp;
  }
  // The point moves by the exponent; the digits past it must all be zeros.
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    e.whole = true;
    e.magnitude = "0";
    return e;
  }
  const long at = point + exp;  // digits before the point, among `digits`
  if (at <= static_cast<long>(first)) return e;
  if (at >= static_cast<long>(digits.size())) {
    e.whole = true;
    e.magnitude = Trimmed(digits + std::string(at - digits.size(), '0'));
    return e;
  }
  if (digits.find_first_not_of('0', at) != std::string::npos) return e;
  e.whole = true;
  e.magnitude = Trimmed(digits.substr(0, at));
  return e;
}

// An integer field: its key, its type's name and range.
struct IntField {
  std::string key, type;
  std::string min_magnitude;  // of the most negative value ("0" for the unsigned one)
  std::string max;
  int64_t Kinds::*member64 = nullptr;
  int32_t Kinds::*member32 = nullptr;
  uint32_t Kinds::*memberU = nullptr;

  bool YamlTakes() const { return memberU == nullptr; }  // job files hold no unsigned numbers
  int64_t Get(const Kinds& k) const {
    return member64 ? k.*member64 : member32 ? k.*member32 : static_cast<int64_t>(k.*memberU);
  }
  // The value the exact number stands for in this field, when it holds it.
  std::optional<int64_t> Expected(const Exact& e) const {
    if (!e.whole) return std::nullopt;
    if (Compare(e.magnitude, e.negative ? min_magnitude : max) > 0) return std::nullopt;
    uint64_t m = 0;
    std::from_chars(e.magnitude.data(), e.magnitude.data() + e.magnitude.size(), m);
    return e.negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  }
};

const IntField kIntFields[] = {
    {"i64", "int64", Pow2(63), Sub(Pow2(63), "1"), &Kinds::I64},
    {"i32", "int32", Pow2(31), Sub(Pow2(31), "1"), nullptr, &Kinds::I32},
    {"u32", "uint32", "0", Sub(Pow2(32), "1"), nullptr, nullptr, &Kinds::U32},
};

// Whether a text is a JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < s.size() && s[i] == '.' && (++i, digits() == 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// Texts at the edges of 2^31, 2^32, 2^53, 2^63 and 2^64 in many notations: points, exponents,
// many digits, leading and trailing zeros, tiny fractions, and some of YAML's own forms.
std::vector<std::string> IntegerTexts() {
  std::vector<std::string> magnitudes = {"0", "1", "7", "1000000000000000000"};
  for (int k : {31, 32, 53, 63, 64}) {
    for (int delta = 1; delta <= 2; ++delta) {
      magnitudes.push_back(Sub(Pow2(k), std::to_string(delta)));
      magnitudes.push_back(Add(Pow2(k), std::to_string(delta)));
    }
    magnitudes.push_back(Pow2(k));
  }
  const std::string zeros(400, '0');
  std::vector<std::string> out;
  for (const std::string& m : magnitudes) {
    const std::string len = std::to_string(m.size());
    const std::string sci = m.substr(0, 1) + (m.size() > 1 ? "." + m.substr(1) : "");
    const std::string forms[] = {
        m,
        m + ".0",
        m + "." + std::string(30, '0'),
        m + ".5",
        m + "." + std::string(25, '0') + "1",
        m + "." + std::string(25, '9'),
        sci + "e" + std::to_string(m.size() - 1),
        sci + "000E+" + std::to_string(m.size() - 1),
        sci + "e" + std::to_string(static_cast<long>(m.size()) - 2),  // a tenth of it
        "0." + m + "e" + len,
        "0.000" + m + "e" + std::to_string(m.size() + 3),
        m + "0e-1",
        m + "00000E-5",
        m + "5e-1",
        m + "e-1",
        m + "e+0",
        m + zeros + "e-400",
        m + zeros + "1e-401",
        "." + m + "e" + len,  // YAML's forms
        m + ".",
        "+" + m + ".0",
        "00" + m + ".0e0",
    };
    for (const std::string& f : forms) {
      out.push_back(f);
      if (f[0] != '+') out.push_back("-" + f);
    }
  }
  for (const char* t :
       {"0e99999999999999999999", "-0.0e-9223372036854775808", "-0", "-0e9223372036854775807",
        "1e-9223372036854775808", "1e-99999999999999999999", "1e19", "9.3e18", "-9.3e18",
        "1.8446744073709551615e19", "4.294967295e9", "-2.147483648e9",
        "0.00000000000000000000000000000000000000001e41"}) {
    out.push_back(t);
  }
  return out;
}

// How the text reads into the field on one road: the field's value, or the error.
struct Outcome {
  bool ok = false;
  int64_t value = 0;
  std::string message;
};

template <class F>
Outcome ReadInto(const IntField& f, F read) {
  Kinds k;
  const util::Status st = read(k);
  if (!st) return {false, 0, st.error().message()};
  return {true, f.Get(k), ""};
}

TEST(NumberFields, IntegerFieldsTakeTheExactWholeValue) {
  static const std::string kMark = "\xEF\xBB\xBF";
  size_t differ = 0;
  for (const std::string& text : IntegerTexts()) {
    const Exact exact = ExactValue(text);
    for (const IntField& f : kIntFields) {
      const std::optional<int64_t> want = f.Expected(exact);
      struct Road {
        const char* name;
        Outcome got;
        std::string refusal;  // the start of the message a refusal gives
      };
      std::vector<Road> roads;
      if (IsJsonNumber(text)) {
        const std::string doc = "{\"" + f.key + "\":" + text + "}";
        const std::string refusal = "json: cannot unmarshal number " + text + " into field Kinds." +
                                    f.key + " of type " + f.type;
        roads.push_back(
            {"json", ReadInto(f, [&](Kinds& k) { return codec::json::Decode(doc, k); }), refusal});
        roads.push_back({"json (library)",
                         ReadInto(f, [&](Kinds& k) { return codec::json::Decode(kMark + doc, k); }),
                         refusal});
      }
      const std::string yaml = f.key + ": " + text + "\n";
      if (f.YamlTakes()) {
        roads.push_back({"yaml", ReadInto(f, [&](Kinds& k) { return DecodeYamlText(yaml, k); }),
                         "yaml: line 1: cannot unmarshal !!"});
      }
      roads.push_back({"yaml by json's rules",
                       ReadInto(f, [&](Kinds& k) { return codec::yamlOrJSONUnmarshal(yaml, k); }),
                       "json: cannot unmarshal number "});
      for (const Road& r : roads) {
        const bool right = want ? r.got.ok && r.got.value == *want
                                : !r.got.ok && r.got.message.starts_with(r.refusal) &&
                                      r.got.message.ends_with(" " + f.type);
        if (!right && ++differ <= 30) {
          ADD_FAILURE() << r.name << ", " << f.type << " " << text.substr(0, 60)
                        << (text.size() > 60 ? "..." : "") << ": want "
                        << (want ? std::to_string(*want) : "a refusal") << ", got "
                        << (r.got.ok ? std::to_string(r.got.value) : r.got.message);
        }
      }
    }
  }
  EXPECT_EQ(differ, 0u);
}

// The shortest exact decimal of a double, in exponent form ("7.00649...e-46").
std::string ExactDecimal(double d) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, "%.800e", d);
  std::string s = buf;
  const size_t e = s.find('e');
  size_t last = s.find_last_not_of('0', e - 1);
  if (s[last] == '.') --last;
  return s.substr(0, last + 1) + s.substr(e);
}

// Decimals at and beside the midpoints between neighbouring float32s, where a double on the way
// would round a second time: the exact midpoint (a tie, to the even one), a little above it and
// a little below it; and the edges of the range.
std::vector<std::string> Float32Texts() {
  std::vector<std::string> out = {
      "3.40282356779733661637539395458142568448e38",  // the midpoint above the largest float32
      "3.40282356779733661637539395458142568447e38",
      "3.4028235677973366e38",
      "3.4028234663852886e38",
      "7.0064923216240855e-46",  // just above half the smallest subnormal
      "7.006492321624085e-46",
      "1.4e-45",
      "-0.0",  // ("-0" is an integer in YAML, a zero without a sign)
      "0.000e-9223372036854775808",
      "1e-400",
      "1.5",
      "16777217",
      "16777217.000000000000000000001",
      "0.1",
  };
  const float starts[] = {1.0f,
                          3.0f,
                          16777216.0f,
                          0.1f,
                          1e10f,
                          FLT_MIN,
                          std::nextafter(0.0f, 1.0f) * 3,
                          std::nextafter(FLT_MAX, 0.0f)};
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (float f : starts) {
    for (float g : {f, std::nextafter(f, kInf)}) {  // an even and an odd one below the midpoint
      if (std::isinf(std::nextafter(g, kInf))) continue;  // written out above
      const double mid = (static_cast<double>(g) + std::nextafter(g, kInf)) / 2;
      const std::string tie = ExactDecimal(mid);
      const size_t e = tie.find('e');
      std::string below = tie.substr(0, e);
      below.back() = static_cast<char>(below.back() - 1);  // the last digit is not a zero
      out.push_back(tie);
      out.push_back(tie.substr(0, e) + "0000000000000000000001" + tie.substr(e));
      out.push_back(below + "9999999999999999999999" + tie.substr(e));
    }
  }
  const size_t n = out.size();
  for (size_t i = 0; i < n; ++i) {
    if (out[i][0] != '-') out.push_back("-" + out[i]);
  }
  return out;
}

std::string Shown(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", f);
  return buf;
}

TEST(NumberFields, Float32FieldsRoundOnceFromTheText) {
  static const std::string kMark = "\xEF\xBB\xBF";
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  ASSERT_NE(c, locale_t{});
  size_t differ = 0;
  for (const std::string& text : Float32Texts()) {
    const float want = strtof_l(text.c_str(), nullptr, c);
    const std::string doc = "{\"f32\":" + text + "}";
    const std::string yaml = "f32: " + text + "\n";
    struct Road {
      const char* name;
      util::Status st;
      float got;
    };
    std::vector<Road> roads;
    auto read = [&](const char* name, auto decode) {
      Kinds k;
      k.F32 = 42;
      util::Status st = decode(k);
      roads.push_back({name, std::move(st), k.F32});
    };
    read("json", [&](Kinds& k) { return codec::json::Decode(doc, k); });
    read("json (library)", [&](Kinds& k) { return codec::json::Decode(kMark + doc, k); });
    read("yaml by json's rules", [&](Kinds& k) { return codec::yamlOrJSONUnmarshal(yaml, k); });
    for (const Road& r : roads) {
      const bool right =
          std::isinf(want)
              ? !r.st && r.st.error().message().starts_with("json: cannot unmarshal number ") &&
                    r.st.error().message().ends_with(" into field Kinds.f32 of type float32")
              : r.st && std::bit_cast<uint32_t>(r.got) == std::bit_cast<uint32_t>(want);
      if (!right && ++differ <= 30) {
        ADD_FAILURE() << r.name << " " << text.substr(0, 60) << (text.size() > 60 ? "..." : "")
                      << ": want " << Shown(want) << ", got "
                      << (r.st ? Shown(r.got) : r.st.error().message());
      }
    }
  }
  freelocale(c);
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace number_fields
