/*
 * Turns a scalar's tag and text into a typed value, and names or spells that value for messages
 * and mapping keys. Resolve looks at the tag first: an untagged scalar goes to CoreResolve, which
 * tries null, bool, integer and float in that order, while a bool, int or float tag takes the same
 * result only when its kind fits. A default Scalar means a text, so a parse that fails ends as a
 * text and not as an error. TagName and KeyForm work from the resolved result.
 */
#include "codec/yaml_schema.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "codec/internal.hpp"
#include "codec/number.hpp"
#include "codec/yaml_scalar.hpp"

namespace codec::yaml::read {
namespace {

using internal::HexDigit;
using internal::IsDigit;

// Without the false, kind() would report a string whatever the value holds.
Scalar Typed(Value v) { return Scalar{std::move(v), false}; }

// Whether s is digits of the base (8, 10 or 16), one at least.
bool AllDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    const int d = HexDigit(c);
    // The base bounds the digit: "18" fails in base 8, because 8 is not below it.
    if (d < 0 || d >= base) return false;
  }
  return true;
}

bool ParseFloatText(std::string_view s, double& d) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  return ReadDecimal(s, d);
}

// A non-negative integer: signed where it fits, as the generic value keeps it.
Scalar Integer(uint64_t u) {
  // 9223372036854775807 is the last number kept signed; 9223372036854775808 stays unsigned.
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Typed(Value(static_cast<int64_t>(u)));
  }
  return Typed(Value(u));
}

// True means the text is an integer, even one too large for 64 bits. On false `out` is untouched,
// so CoreFloat can try next.
bool CoreInt(std::string_view s, Scalar& out) {
  // The prefix must come first, so "-0x10" is not read as hexadecimal; it fails the decimal check
  // below and ends as a text.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    const int base = s[1] == 'o' ? 8 : 16;
    const std::string_view digits = s.substr(2);
    if (!AllDigits(digits, base)) return false;
    uint64_t u = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
    // The digits are checked already, so overflow is the one failure left.
    if (res.ec != std::errc()) {
      // Too large for 64 bits: keep it as a float.
      double d = 0;
      // "0x10000000000000000" starts at 1 and is multiplied by 16 sixteen times, which gives 2^64.
      for (char c : digits) d = d * base + HexDigit(c);
      out = Typed(Value(d));
      out.beyond = true;
      return true;
    }
    out = Integer(u);
    return true;
  }
  std::string_view digits = s;
  const bool negative = !s.empty() && s[0] == '-';
  // Only `digits` loses the sign; `s` keeps it for ParseFloatText at the end.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) digits.remove_prefix(1);
  if (!AllDigits(digits, 10)) return false;
  uint64_t u = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u);
  if (!negative && res.ec == std::errc()) {
    out = Integer(u);
    return true;
  }
  if (res.ec == std::errc() &&
      u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
    // The unsigned subtraction wraps, and the cast gives the negative number: 5 becomes 2^64 - 5
    // and then -5. The limit of 2^63 lets the smallest int64_t through, which could not be made by
    // negating a signed value.
    out = Typed(Value(static_cast<int64_t>(0 - u)));
    return true;
  }
  // Reached by numbers of 2^64 and more, and by those below -2^63, such as -9223372036854775809.
  double d = 0;
  ParseFloatText(s, d);
  out = Typed(Value(d));
  out.beyond = true;
  return true;
}

bool CoreFloat(std::string_view s, Scalar& out) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out = Typed(Value(s[0] == '-' ? -HUGE_VAL : HUGE_VAL));
    return true;
  }
  // Compared with the sign still on, unlike infinity, so "-.nan" is a text.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    out = Typed(Value(std::numeric_limits<double>::quiet_NaN()));
    return true;
  }
  std::string text;
  double d = 0;
  if (!DecimalText(s, text) || !ReadDecimal(text, d)) return false;
  out = Typed(Value(d));
  return true;
}

}  // namespace

bool IsNullText(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

namespace {

// Whether a plain scalar starting with c can be anything but a text: a null, a bool or a number.
bool MayBeTyped(char c) {
  switch (c) {
    case '~':
    case 'n':
    case 'N':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case '-':
    case '+':
    case '.': return true;
    default: return IsDigit(c);
  }
}

// Integers come before floats, because CoreFloat would accept "12" too and lose that it is an
// integer. An empty text passes the first test so that it can become null.
Scalar CoreResolve(std::string_view s) {
  Scalar out;
  if (!s.empty() && !MayBeTyped(s[0])) return out;
  if (IsNullText(s)) {
    out = Typed(Value());
  } else if (s == "true" || s == "True" || s == "TRUE") {
    out = Typed(Value(true));
  } else if (s == "false" || s == "False" || s == "FALSE") {
    out = Typed(Value(false));
  } else if (!CoreInt(s, out) && !CoreFloat(s, out)) {
    out = Scalar{};
  }
  return out;
}

// Type of a scalar with its tag: plain scalars by the core schema, quoted ones are texts,
// explicit standard tags ask for their type (falling back to text when it does not parse).
Scalar Resolve(const std::string& tag, const std::string& text) {
  if (tag == "?" || tag.empty()) return CoreResolve(text);
  // The text is not looked at: "!!null abc" is null.
  if (tag == kTagNull) return Typed(Value());
  if (tag == kTagBool || tag == kTagInt || tag == kTagFloat) {
    Scalar r = CoreResolve(text);
    const Value::Kind k = r.kind();
    const bool integer = k == Value::Kind::Number && r.value.is_integer();
    const bool fits = (tag == kTagBool && k == Value::Kind::Bool) || (tag == kTagInt && integer) ||
                      (tag == kTagFloat && k == Value::Kind::Number);
    if (fits) {
      // "!!float 3" resolves to an integer first and is turned into 3.0 here.
      if (tag == kTagFloat && integer) r.value = Value(r.value.as_double());
      if (tag == kTagFloat) r.beyond = false;  // a float as asked, even of an integer's text
      return r;
    }
  }
  return Scalar{};  // text
}

}  // namespace

Scalar Resolve(const DocNode& n) {
  if (n.type() == DocNode::kNull) return Typed(Value());
  return Resolve(n.tag(), n.text());
}

Scalar Resolve(std::string_view tag, std::string_view text) {
  // Untagged scalars skip the two string copies that the tagged path makes.
  if (tag == "?" || tag.empty()) return CoreResolve(text);
  return Resolve(std::string(tag), std::string(text));
}

const char* TagName(const DocNode& n) {
  switch (n.type()) {
    case DocNode::kSequence: return "!!seq";
    case DocNode::kMap: return "!!map";
    case DocNode::kNull: return "!!null";
    case DocNode::kScalar: break;
  }
  const Scalar s = Resolve(n);
  switch (s.kind()) {
    case Value::Kind::Null: return "!!null";
    case Value::Kind::Bool: return "!!bool";
    case Value::Kind::Number: return s.value.is_integer() ? "!!int" : "!!float";
    default: return "!!str";
  }
}

std::string Line(const DocNode& n) { return std::to_string(n.line() + 1); }

// `text` must be the one `s` was resolved from, since a Scalar that is a text does not hold it.
std::string KeyForm(const Scalar& s, std::string_view text) {
  const Value& v = s.value;
  switch (s.kind()) {
    case Value::Kind::Null: return "<nil>";
    case Value::Kind::Bool: return v.as_bool() ? "true" : "false";
    case Value::Kind::Number:
      if (!v.is_integer()) return ShortestG(v.as_double());
      return v.is_unsigned() ? std::to_string(v.as_uint64()) : std::to_string(v.as_int64());
    default: return std::string(text);
  }
}

bool IsMergeKey(const DocNode& k) {
  return k.type() == DocNode::kScalar && k.text() == "<<" &&
         (k.tag() == "?" || k.tag() == kTagMerge);
}

}  // namespace codec::yaml::read
