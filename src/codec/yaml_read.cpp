// YAML reading: the document is parsed once into nodes of our own while the source is checked
// for what the parser lets through although YAML forbids it, plain scalars are typed by the
// YAML 1.2 core schema, and the nodes are walked (merge keys applied, within bounds) along the
// field tables or turned into values.
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "codec/internal.hpp"
#include "codec/json.hpp"
#include "codec/number.hpp"
#include "codec/yaml.hpp"
#include "codec/yaml_document.hpp"
#include "util/text.hpp"

namespace codec::yaml {
namespace {

constexpr int kMaxDepth = 1000;

const std::string kTagStr = "tag:yaml.org,2002:str";
const std::string kTagInt = "tag:yaml.org,2002:int";
const std::string kTagFloat = "tag:yaml.org,2002:float";
const std::string kTagBool = "tag:yaml.org,2002:bool";
const std::string kTagNull = "tag:yaml.org,2002:null";
const std::string kTagMerge = "tag:yaml.org,2002:merge";

// A scalar node with its type resolved.
struct Scalar {
  enum Kind { kNull, kBool, kInt, kUint, kFloat, kString } kind = kString;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

using internal::HexDigit;
using internal::IsDigit;
using tree::DocNode;
using tree::Document;

// Whether s is digits of the base (8, 10 or 16), one at least.
bool AllDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0 || d >= base) return false;
  }
  return true;
}

bool ParseFloatText(std::string_view s, double& d) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  const auto res = std::from_chars(s.data(), s.data() + s.size(), d);
  if (res.ptr != s.data() + s.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves d alone when the value is too large or too small: the position of
    // the first significant digit and the exponent tell which.
    const bool negative = s[0] == '-';
    std::string_view m = negative ? s.substr(1) : s;
    const size_t e = m.find_first_of("eE");
    int exp = 0;
    if (e != m.npos) {
      std::string_view es = m.substr(e + 1);
      if (!es.empty() && es[0] == '+') es.remove_prefix(1);
      std::from_chars(es.data(), es.data() + es.size(), exp);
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
      magnitude = nz == std::string_view::npos ? -100000 : -static_cast<long>(nz);
    }
    const bool huge = magnitude + exp > 0;
    d = huge ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    return true;
  }
  return res.ec == std::errc();
}

bool CoreInt(std::string_view s, Scalar& out) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    const int base = s[1] == 'o' ? 8 : 16;
    const std::string_view digits = s.substr(2);
    if (!AllDigits(digits, base)) return false;
    uint64_t u = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
    if (res.ec != std::errc()) {
      // Too large for 64 bits: keep it as a float.
      double d = 0;
      for (char c : digits) d = d * base + HexDigit(c);
      out.kind = Scalar::kFloat;
      out.d = d;
      return true;
    }
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out.kind = Scalar::kInt;
      out.i = static_cast<int64_t>(u);
    } else {
      out.kind = Scalar::kUint;
      out.u = u;
    }
    return true;
  }
  std::string_view digits = s;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) digits.remove_prefix(1);
  if (!AllDigits(digits, 10)) return false;
  uint64_t u = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u);
  if (res.ec != std::errc()) {
    out.kind = Scalar::kFloat;
    ParseFloatText(s, out.d);
    return true;
  }
  if (!negative) {
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out.kind = Scalar::kInt;
      out.i = static_cast<int64_t>(u);
    } else {
      out.kind = Scalar::kUint;
      out.u = u;
    }
    return true;
  }
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
    out.kind = Scalar::kInt;
    out.i = static_cast<int64_t>(0 - u);
    return true;
  }
  out.kind = Scalar::kFloat;
  ParseFloatText(s, out.d);
  return true;
}

bool CoreFloat(std::string_view s, Scalar& out) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out.kind = Scalar::kFloat;
    out.d = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    out.kind = Scalar::kFloat;
    out.d = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && IsDigit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && IsDigit(body[i])) ++i, ++frac_digits;
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && IsDigit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != body.size()) return false;
  double d = 0;
  std::string text(s);
  if (text.back() == '.') text.push_back('0');  // "5." for from_chars
  if (text.find('.') != std::string::npos &&
      (text[0] == '.' || text.starts_with("-.") || text.starts_with("+."))) {
    text.insert(text[0] == '.' ? 0 : 1, "0");
  }
  if (!ParseFloatText(text, d)) return false;
  out.kind = Scalar::kFloat;
  out.d = d;
  return true;
}

Scalar CoreResolve(std::string_view s) {
  Scalar out;
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    out.kind = Scalar::kNull;
  } else if (s == "true" || s == "True" || s == "TRUE") {
    out.kind = Scalar::kBool;
    out.b = true;
  } else if (s == "false" || s == "False" || s == "FALSE") {
    out.kind = Scalar::kBool;
  } else if (!CoreInt(s, out) && !CoreFloat(s, out)) {
    out.kind = Scalar::kString;
  }
  return out;
}

// Type of a scalar with its tag: plain scalars by the core schema, quoted ones are texts,
// explicit standard tags ask for their type (falling back to text when it does not parse).
Scalar Resolve(const std::string& tag, const std::string& text) {
  Scalar out;
  if (tag == "?" || tag.empty()) return CoreResolve(text);
  if (tag == kTagNull) {
    out.kind = Scalar::kNull;
  } else if (tag == kTagBool || tag == kTagInt || tag == kTagFloat) {
    Scalar r = CoreResolve(text);
    const bool fits = (tag == kTagBool && r.kind == Scalar::kBool) ||
                      (tag == kTagInt && (r.kind == Scalar::kInt || r.kind == Scalar::kUint)) ||
                      (tag == kTagFloat && (r.kind == Scalar::kFloat || r.kind == Scalar::kInt ||
                                            r.kind == Scalar::kUint));
    if (fits) {
      if (tag == kTagFloat && r.kind != Scalar::kFloat) {
        r.d = r.kind == Scalar::kInt ? static_cast<double>(r.i) : static_cast<double>(r.u);
        r.kind = Scalar::kFloat;
      }
      return r;
    }
  }
  return out;  // text
}

Scalar Resolve(const DocNode& n) {
  if (n.type == DocNode::kNull) return Scalar{Scalar::kNull};
  return Resolve(n.tag, n.text);
}

const char* TagName(const DocNode& n) {
  switch (n.type) {
    case DocNode::kSequence: return "!!seq";
    case DocNode::kMap: return "!!map";
    case DocNode::kNull: return "!!null";
    case DocNode::kScalar: break;
  }
  switch (Resolve(n).kind) {
    case Scalar::kNull: return "!!null";
    case Scalar::kBool: return "!!bool";
    case Scalar::kInt:
    case Scalar::kUint: return "!!int";
    case Scalar::kFloat: return "!!float";
    case Scalar::kString: return "!!str";
  }
  return "!!str";
}

std::string Line(const DocNode& n) { return std::to_string(n.line + 1); }

// What a walk of the nodes may still visit and copy out. An alias stands for its anchor's
// whole node, so a small text can stand for a huge document: the walk may exceed the text by
// a bounded factor only, and by a bounded amount however large the text.
struct Limits {
  size_t nodes;  // nodes that may still be visited
  size_t bytes;  // bytes of scalar text that may still be copied out
  std::optional<util::Error> fatal;

  static Limits For(std::string_view text) {
    const size_t n = text.size();
    return Limits{std::min(4 * n + 10000, n + (size_t{10} << 20)),
                  std::min(16 * n + (size_t{1} << 20), n + (size_t{256} << 20)),
                  {}};
  }
  bool Step(int depth) {
    if (fatal) return false;
    if (depth > kMaxDepth) {
      fatal = util::Error("yaml: document nested too deeply");
      return false;
    }
    if (nodes == 0) return TooFar();
    --nodes;
    return true;
  }
  // A scalar node: a step, and its text.
  bool Scalar(const DocNode& n, int depth) {
    if (!Step(depth)) return false;
    const size_t size = n.type == DocNode::kScalar ? n.text.size() : 0;
    if (size > bytes) return TooFar();
    bytes -= size;
    return true;
  }
  bool TooFar() {
    fatal = util::Error("yaml: document too large (aliases expand too far)");
    return false;
  }
};

// The text form of a scalar mapping key: 1 -> "1", 0x10 -> "16", true -> "true", null -> "<nil>".
std::string KeyForm(const Scalar& s, const std::string& text) {
  switch (s.kind) {
    case Scalar::kNull: return "<nil>";
    case Scalar::kBool: return s.b ? "true" : "false";
    case Scalar::kInt: return std::to_string(s.i);
    case Scalar::kUint: return std::to_string(s.u);
    case Scalar::kFloat: return ShortestG(s.d);
    case Scalar::kString: break;
  }
  return text;
}

// A mapping key in its text form.
bool KeyText(const DocNode& k, std::string& out, Limits& lim) {
  if (k.collection()) {
    lim.fatal = util::Error("yaml: line " + Line(k) + ": invalid map key: a " +
                            (k.type == DocNode::kMap ? "mapping" : "sequence"));
    return false;
  }
  if (k.type != DocNode::kScalar) {
    out = "<nil>";
    return true;
  }
  out = KeyForm(Resolve(k), k.text);
  return true;
}

// "<<" written plain (or tagged !!merge): the key whose value is merged into its mapping.
bool IsMergeKey(const DocNode& k) {
  return k.type == DocNode::kScalar && k.text == "<<" && (k.tag == "?" || k.tag == kTagMerge);
}

struct Entry {
  const DocNode* key;
  const DocNode* value;
  std::string text;      // the key's text form
  bool complex = false;  // the key is a mapping or a sequence: it has no text form
};

// The entries of a mapping after its merge keys: its own keys in their order, then the keys
// of the mappings merged in by "<<" (a mapping, or a list of mappings of which the earlier
// ones win) that it does not have itself. A merged mapping's own merges count as its keys.
bool Entries(const DocNode& map, std::vector<Entry>& out, Limits& lim, int depth) {
  if (!lim.Step(depth)) return false;
  std::vector<std::pair<const DocNode*, const DocNode*>> merges;
  std::unordered_set<std::string> have;  // own keys, when something is merged in
  bool merging = false;
  for (size_t i = 0; i < map.items.size(); i += 2) merging = merging || IsMergeKey(*map.items[i]);
  out.reserve(map.items.size() / 2);
  for (size_t i = 0; i + 1 < map.items.size(); i += 2) {
    const DocNode* key = map.items[i];
    const DocNode* value = map.items[i + 1];
    if (IsMergeKey(*key)) {
      merges.emplace_back(key, value);
      continue;
    }
    Entry e{key, value, {}, key->collection()};
    if (!e.complex) {
      if (!KeyText(*key, e.text, lim)) return false;
      if (merging) have.insert(e.text);
    }
    out.push_back(std::move(e));
  }
  for (const auto& [key, value] : merges) {
    std::vector<const DocNode*> sources;
    bool fits = value->collection();
    if (value->type == DocNode::kMap) {
      sources.push_back(value);
    } else if (fits) {
      for (const DocNode* e : value->items) {
        if (e->type != DocNode::kMap) fits = false;
        sources.push_back(e);
      }
    }
    if (!fits) {
      lim.fatal = util::Error("yaml: line " + Line(*key) +
                              ": map merge requires map or sequence of maps as the value");
      return false;
    }
    for (const DocNode* src : sources) {
      std::vector<Entry> merged;
      if (!Entries(*src, merged, lim, depth + 1)) return false;
      for (Entry& e : merged) {
        if (!lim.Step(depth + 1)) return false;
        if (e.complex || have.insert(e.text).second) out.push_back(std::move(e));
      }
    }
  }
  return true;
}

bool ToValue(const DocNode& n, Value& out, Limits& lim, int depth) {
  if (!lim.Scalar(n, depth)) return false;
  switch (n.type) {
    case DocNode::kSequence: {
      Value::Array a;
      a.reserve(n.items.size());
      for (const DocNode* e : n.items) {
        if (!ToValue(*e, a.emplace_back(), lim, depth + 1)) return false;
      }
      out = Value(std::move(a));
      return true;
    }
    case DocNode::kMap: {
      std::vector<Entry> entries;
      if (!Entries(n, entries, lim, depth)) return false;
      Value::Object o;
      for (Entry& e : entries) {
        if (!lim.Scalar(*e.key, depth + 1)) return false;
        if (e.complex && !KeyText(*e.key, e.text, lim)) return false;
        Value v;
        if (!ToValue(*e.value, v, lim, depth + 1)) return false;
        o.insert_or_assign(std::move(e.text), std::move(v));
      }
      out = Value(std::move(o));
      return true;
    }
    case DocNode::kNull: out = Value(); return true;
    case DocNode::kScalar: break;
  }
  const Scalar s = Resolve(n);
  switch (s.kind) {
    case Scalar::kNull: out = Value(); break;
    case Scalar::kBool: out = Value(s.b); break;
    case Scalar::kInt: out = Value(s.i); break;
    case Scalar::kUint: out = Value(s.u); break;
    case Scalar::kFloat: out = Value(s.d); break;
    case Scalar::kString: out = Value(n.text); break;
  }
  return true;
}

class RecordReader {
 public:
  explicit RecordReader(Limits& lim) : lim_(lim) {}

  bool Read(const DocNode& n, const TypeInfo* t, void* p, int depth) {
    if (!lim_.Scalar(n, depth)) return false;
    const DocNode::Type type = n.type;
    const bool scalar = type == DocNode::kScalar;
    if (type == DocNode::kNull ||
        (scalar && Resolve(n).kind == Scalar::kNull && t->kind != Kind::String)) {
      switch (t->kind) {
        case Kind::Optional: t->reset(p); break;
        case Kind::List:
        case Kind::Map: t->clear(p); break;
        case Kind::Value: *static_cast<Value*>(p) = Value(); break;
        default: break;
      }
      return true;
    }
    while (t->kind == Kind::Optional) {
      p = t->emplace(p);
      t = t->elem;
    }
    switch (t->kind) {
      case Kind::Bool: {
        const Scalar s = scalar ? Resolve(n) : Scalar{};
        if (!scalar || s.kind != Scalar::kBool) return Mismatch(n, t);
        *static_cast<bool*>(p) = s.b;
        return true;
      }
      case Kind::Int:
      case Kind::Uint:
        if (!scalar || !StoreInteger(Resolve(n), t, p)) return Mismatch(n, t);
        return true;
      case Kind::Float32:
      case Kind::Float64: {
        const Scalar s = scalar ? Resolve(n) : Scalar{};
        double d;
        switch (s.kind) {
          case Scalar::kInt: d = static_cast<double>(s.i); break;
          case Scalar::kUint: d = static_cast<double>(s.u); break;
          case Scalar::kFloat: d = s.d; break;
          default: return Mismatch(n, t);
        }
        if (t->kind == Kind::Float64) {
          *static_cast<double*>(p) = d;
        } else {
          const auto f = static_cast<float>(d);
          if (std::isinf(f) && !std::isinf(d)) return Mismatch(n, t);
          *static_cast<float*>(p) = f;
        }
        return true;
      }
      case Kind::String:
        if (!scalar) return Mismatch(n, t);
        *static_cast<std::string*>(p) = n.text;
        return true;
      case Kind::Time: {
        if (!scalar) return Mismatch(n, t);
        auto tm = Time::Parse(n.text);
        if (!tm) return Remember("yaml: line " + Line(n) + ": " + tm.error().message());
        *static_cast<Time*>(p) = *tm;
        return true;
      }
      case Kind::Value: return ToValue(n, *static_cast<Value*>(p), lim_, depth);
      case Kind::List: {
        if (type != DocNode::kSequence) return Mismatch(n, t);
        t->clear(p);
        for (const DocNode* e : n.items) {
          if (!Read(*e, t->elem, t->append(p), depth + 1)) return false;
        }
        return true;
      }
      case Kind::Map: {
        if (type != DocNode::kMap) return Mismatch(n, t);
        std::vector<Entry> entries;
        if (!Entries(n, entries, lim_, depth)) return false;
        for (Entry& e : entries) {
          if (!lim_.Scalar(*e.key, depth + 1)) return false;
          if (e.complex && !KeyText(*e.key, e.text, lim_)) return false;
          if (!Read(*e.value, t->elem, t->slot(p, e.text), depth + 1)) return false;
        }
        return true;
      }
      case Kind::Record: {
        if (type != DocNode::kMap) return Mismatch(n, t);
        const RecordInfo& rec = t->record();
        std::vector<Entry> entries;
        if (!Entries(n, entries, lim_, depth)) return false;
        for (const Entry& e : entries) {
          if (e.key->type != DocNode::kScalar) continue;
          const FieldInfo* f = rec.FindYaml(e.key->text);
          if (f == nullptr) continue;
          if (!Read(*e.value, f->type, static_cast<char*>(p) + f->offset, depth + 1)) {
            return false;
          }
        }
        return true;
      }
      case Kind::Optional: break;
    }
    return true;
  }

  std::optional<util::Error> first_error;

 private:
  static bool StoreInteger(const Scalar& s, const TypeInfo* t, void* p) {
    int64_t i = 0;
    uint64_t u = 0;
    bool negative = false;
    switch (s.kind) {
      case Scalar::kInt:
        negative = s.i < 0;
        i = s.i;
        u = static_cast<uint64_t>(s.i);
        break;
      case Scalar::kUint:
        u = s.u;
        i = -1;  // only for the unsigned path
        break;
      case Scalar::kFloat:
        if (s.d != std::floor(s.d) || !(s.d > -9223372036854775809.0) ||
            !(s.d < 18446744073709551616.0)) {
          return false;
        }
        if (s.d < 0) {
          negative = true;
          i = static_cast<int64_t>(s.d);
        } else if (s.d < 9223372036854775808.0) {
          i = static_cast<int64_t>(s.d);
          u = static_cast<uint64_t>(s.d);
        } else {
          u = static_cast<uint64_t>(s.d);
          i = -1;
        }
        break;
      default: return false;
    }
    const bool big = s.kind == Scalar::kUint || (s.kind == Scalar::kFloat && i == -1 && !negative);
    if (t->kind == Kind::Int) {
      if (big) return false;
      const int64_t lo =
          t->width == 8 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (t->width * 8 - 1));
      const int64_t hi = t->width == 8 ? std::numeric_limits<int64_t>::max()
                                       : (int64_t{1} << (t->width * 8 - 1)) - 1;
      if (i < lo || i > hi) return false;
      switch (t->width) {
        case 1: *static_cast<int8_t*>(p) = static_cast<int8_t>(i); break;
        case 2: *static_cast<int16_t*>(p) = static_cast<int16_t>(i); break;
        case 4: *static_cast<int32_t*>(p) = static_cast<int32_t>(i); break;
        default: *static_cast<int64_t*>(p) = i; break;
      }
      return true;
    }
    if (negative) return false;
    const uint64_t hi =
        t->width == 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << (t->width * 8)) - 1;
    if (u > hi) return false;
    switch (t->width) {
      case 1: *static_cast<uint8_t*>(p) = static_cast<uint8_t>(u); break;
      case 2: *static_cast<uint16_t*>(p) = static_cast<uint16_t>(u); break;
      case 4: *static_cast<uint32_t*>(p) = static_cast<uint32_t>(u); break;
      default: *static_cast<uint64_t*>(p) = u; break;
    }
    return true;
  }

  bool Mismatch(const DocNode& n, const TypeInfo* t) {
    std::string what = TagName(n);
    if (n.type == DocNode::kScalar) {
      std::string text = n.text;
      if (text.size() > 40) text = text.substr(0, 37) + "...";
      what += " `" + text + "`";
    }
    return Remember("yaml: line " + Line(n) + ": cannot unmarshal " + what + " into " +
                    TypeName(t));
  }

  bool Remember(std::string message) {
    if (!first_error) first_error = util::Error(std::move(message));
    return true;
  }

  Limits& lim_;
};

util::Error ParseError(const YAML::Exception& e) {
  if (e.mark.is_null()) return util::Error("yaml: " + e.msg);
  return util::Error("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
}

using internal::IsBlank;
bool IsFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// Control characters are not YAML text: only tab and the line breaks may stand for
// themselves, any other must be written as an escape inside a double-quoted scalar.
util::Status CheckCharacters(std::string_view text) {
  size_t line = 1;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') ++line;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) {
      return util::Failf("yaml: line {}: control character 0x{:02x} is not allowed", line, c);
    }
  }
  return util::Ok();
}

// Watches the parser's events for what it lets through although YAML forbids it: a quoted
// scalar that runs up to the end of the text (the parser closes it there), and, when it builds
// the document, a key written twice in one mapping (keys compared by their text form, as the
// readers see them; keys that merge keys bring in are no repeats). The one parse gives both
// the checks and the nodes.
class DocumentReader : public YAML::EventHandler {
 public:
  DocumentReader(std::string_view text, Document* doc) : text_(text), doc_(doc) {
    // Positions are counted after a byte order mark.
    if (text_.starts_with("\xEF\xBB\xBF")) offset_ = 3;
  }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    Add(Make(mark, anchor, DocNode::kNull), nullptr);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    const DocNode* n = anchor < anchors_.size() ? anchors_[anchor] : nullptr;
    if (n == nullptr) {
      // Only when nothing is built: the parser refuses an alias it has no anchor for.
      Add(nullptr, nullptr);
      return;
    }
    Add(n, &mark);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    DocNode* n = Make(mark, anchor, DocNode::kScalar);
    if (n != nullptr) {
      n->tag = tag;
      n->text = value;
    }
    Add(n, nullptr);
    last_scalar_ = mark;
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(mark, tag, anchor, DocNode::kSequence);
  }
  void OnSequenceEnd() override { frames_.pop_back(); }
  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(mark, tag, anchor, DocNode::kMap);
  }
  void OnMapEnd() override { frames_.pop_back(); }

  // After the document: the first fault found.
  util::Status Result() {
    if (error_) return std::unexpected(std::move(*error_));
    if (last_scalar_) return CheckClosed(*last_scalar_);
    return util::Ok();
  }

 private:
  struct Frame {
    DocNode* node;  // null when nothing is built
    bool map;
    bool want_key = true;
    std::unordered_map<std::string, int> lines;  // key text form -> line
  };

  // A new node, when the document is built, under its anchor if it has one.
  DocNode* Make(const YAML::Mark& mark, YAML::anchor_t anchor, DocNode::Type type) {
    if (doc_ == nullptr) return nullptr;
    DocNode& n = doc_->nodes.emplace_back();
    n.type = type;
    n.line = mark.line;
    if (anchor != YAML::NullAnchor) {
      if (anchors_.size() <= anchor) anchors_.resize(anchor + 1);
      anchors_[anchor] = &n;
    }
    return &n;
  }

  void Open(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
            DocNode::Type type) {
    DocNode* n = Make(mark, anchor, type);
    if (n != nullptr) n->tag = tag;
    Add(n, nullptr);
    frames_.push_back(Frame{n, type == DocNode::kMap, true, {}});
  }

  // A node in its place: the root, or the next item of the open collection. `alias` is the
  // alias's own mark when the node is an anchor's, met again.
  void Add(const DocNode* n, const YAML::Mark* alias) {
    if (frames_.empty()) {
      if (doc_ != nullptr) doc_->root = n;  // one document only
      return;
    }
    Frame& f = frames_.back();
    if (f.node != nullptr) f.node->items.push_back(n);
    if (!f.map) return;
    const bool key = f.want_key;
    f.want_key = !f.want_key;
    if (key && n != nullptr && !n->collection() && !error_) {
      CheckUnique(f, *n, alias != nullptr ? alias->line : n->line, alias != nullptr);
    }
  }

  // A scalar key against the keys before it in its mapping.
  void CheckUnique(Frame& f, const DocNode& key, int mark_line, bool alias) {
    std::string form = key.type == DocNode::kNull ? std::string("<nil>")
                                                  : KeyForm(Resolve(key.tag, key.text), key.text);
    const int line = mark_line + 1;
    auto [it, added] = f.lines.emplace(form, line);
    if (!added) {
      // An alias is named by the form of its anchor's scalar, a written key by its text.
      const std::string& written = alias ? form : key.text;
      error_ =
          util::Error(fmt::format("yaml: line {}: mapping key \"{}\" already defined at line {}",
                                  line, written, it->second));
    }
  }

  // Only the last scalar can run up to the end of the text. Its mark stands before its
  // anchor and tag, if any.
  util::Status CheckClosed(const YAML::Mark& mark) const {
    const std::string_view s = text_;
    size_t i = static_cast<size_t>(mark.pos) + offset_;
    while (i < s.size()) {
      const char c = s[i];
      if (IsBlank(c)) {
        ++i;
      } else if (c == '#') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else if (c == '!' && i + 1 < s.size() && s[i + 1] == '<') {
        while (i < s.size() && s[i] != '>') ++i;
        ++i;
      } else if (c == '&' || c == '!') {
        while (i < s.size() && !IsBlank(s[i]) && !IsFlowIndicator(s[i])) ++i;
      } else {
        break;
      }
    }
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return util::Ok();
    const char quote = s[i];
    for (++i; i < s.size(); ++i) {
      if (quote == '"' && s[i] == '\\') {
        ++i;
      } else if (s[i] == quote) {
        if (quote == '"' || i + 1 >= s.size() || s[i + 1] != '\'') return util::Ok();
        ++i;  // '' inside a single-quoted scalar
      }
    }
    return util::Failf("yaml: line {}: found end of the document inside a {}-quoted scalar",
                       mark.line + 1, quote == '"' ? "double" : "single");
  }

  std::string_view text_;
  Document* doc_;  // null: only the checks
  size_t offset_ = 0;
  std::vector<Frame> frames_;
  std::vector<const DocNode*> anchors_;  // by the parser's anchor number
  std::optional<YAML::Mark> last_scalar_;
  std::optional<util::Error> error_;
};

// The checks above on the first document of the text; `doc`, when given, gets its nodes.
util::Status ReadDocument(std::string_view text, Document* doc) {
  VOKT_TRY(CheckCharacters(text));
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    DocumentReader reader(text, doc);
    parser.HandleNextDocument(reader);
    return reader.Result();
  } catch (const YAML::Exception& e) {
    return std::unexpected(ParseError(e));
  }
}

// The first document's nodes: by the quick reader when it takes the text, else by the parser.
util::Status Load(std::string_view text, Document& doc) {
  if (tree::QuickRead(text, doc)) return util::Ok();
  doc = Document();
  return ReadDocument(text, &doc);
}

void Dump(const DocNode& n, int depth, std::string& out) {
  static constexpr const char* kNames[] = {"null", "scalar", "seq", "map"};
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += kNames[n.type];
  // A null's line is never shown, and the parser puts that of the next token there.
  if (n.type != DocNode::kNull) out += ' ' + std::to_string(n.line + 1);
  if (n.type == DocNode::kScalar) out += ' ' + n.tag + ' ' + n.text;
  out += '\n';
  for (const DocNode* item : n.items) Dump(*item, depth + 1, out);
}

}  // namespace

util::Status CheckText(std::string_view text) { return ReadDocument(text, nullptr); }

util::Result<std::string> tree::DumpNodes(std::string_view text, bool quick) {
  Document doc;
  if (quick) {
    if (!QuickRead(text, doc)) return util::Failf("the quick reader leaves the text to the parser");
  } else {
    try {
      VOKT_TRY(ReadDocument(text, &doc));
    } catch (const YAML::Exception& e) {
      return std::unexpected(ParseError(e));
    }
  }
  std::string out;
  Dump(*doc.root, 0, out);
  return out;
}

util::Result<Value> DecodeValue(std::string_view text) {
  try {
    Document doc;
    VOKT_TRY(Load(text, doc));
    Limits lim = Limits::For(text);
    Value v;
    if (!ToValue(*doc.root, v, lim, 0)) return std::unexpected(std::move(*lim.fatal));
    return v;
  } catch (const YAML::Exception& e) {
    return std::unexpected(ParseError(e));
  } catch (const std::exception& e) {
    return util::Failf("yaml: {}", e.what());
  }
}

util::Status DecodeAny(std::string_view text, void* value, const TypeInfo* type) {
  try {
    Document doc;
    VOKT_TRY(Load(text, doc));
    Limits lim = Limits::For(text);
    RecordReader r(lim);
    if (!r.Read(*doc.root, type, value, 0)) return std::unexpected(std::move(*lim.fatal));
    if (r.first_error) return std::unexpected(std::move(*r.first_error));
    return util::Ok();
  } catch (const YAML::Exception& e) {
    return std::unexpected(ParseError(e));
  } catch (const std::exception& e) {
    return util::Failf("yaml: {}", e.what());
  }
}

}  // namespace codec::yaml

namespace codec {
namespace {

// Leading blanks as Go's unicode.IsSpace sees them.
size_t SkipSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const util::DecodedRune d = util::DecodeRune(s, i);
    if (!util::IsSpace(d.rune)) break;
    i += d.size;
  }
  return i;
}

}  // namespace

util::Status YamlOrJsonUnmarshalAny(std::string_view data, void* target, const TypeInfo* type) {
  const size_t start = SkipSpace(data);
  if (start < data.size() && (data[start] == '{' || data[start] == '[')) {
    return json::DecodeStrictAny(data, target, type);
  }
  if (start == data.size()) return util::Ok();
  auto value = yaml::DecodeValue(data);
  if (!value) return util::Failf("yaml parse failed: {}", value.error().message());
  VOKT_ASSIGN_OR_RETURN(auto text, json::Encode(*value));
  return json::DecodeStrictAny(text, target, type);
}

}  // namespace codec
