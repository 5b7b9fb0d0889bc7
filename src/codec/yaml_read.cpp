// YAML reading: the text is parsed once, by libyaml's event parser, into nodes of our own; plain
// scalars are typed by the YAML 1.2 core schema, and the nodes are walked (merge keys applied,
// within bounds) along the field tables by YAML keys, handed to the JSON decoder as the events
// of their JSON form (documents), or turned into values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>
#include <yaml.h>

#include "codec/internal.hpp"
#include "codec/json.hpp"
#include "codec/number.hpp"
#include "codec/yaml.hpp"
#include "codec/yaml_anchors.hpp"
#include "codec/yaml_document.hpp"
#include "codec/yaml_scalar.hpp"
#include "util/text.hpp"

namespace codec::yaml {
namespace {

constexpr int kMaxDepth = 1000;  // of what a reader reads
// Of what the parser takes: more than the readers read, so that what they skip may nest deeper,
// and few enough that a text of brackets is refused before its nodes fill the memory.
constexpr size_t kMaxParseDepth = 2000;
// Of flow collections (each costs libyaml a step for every token inside it) and of the directives
// of one document (each costs it a step for each before it): far beyond what a document holds.
constexpr size_t kMaxFlowDepth = 32;
constexpr size_t kMaxDirectives = 64;

const std::string kTagStr = "tag:yaml.org,2002:str";
const std::string kTagInt = "tag:yaml.org,2002:int";
const std::string kTagFloat = "tag:yaml.org,2002:float";
const std::string kTagBool = "tag:yaml.org,2002:bool";
const std::string kTagNull = "tag:yaml.org,2002:null";
const std::string kTagMerge = "tag:yaml.org,2002:merge";

// A scalar node with its type resolved, of the generic value's kinds: null, a bool, a number
// (an integer, signed or not, or a float) or a text, which is the node's own (not copied).
struct Scalar {
  Value value;  // when not a text
  bool text = true;
  bool beyond = false;  // an integer beyond 64 bits, whose value is held as the nearest float

  Value::Kind kind() const { return text ? Value::Kind::String : value.kind(); }
};

Scalar Typed(Value v) { return Scalar{std::move(v), false}; }

Scalar Resolve(std::string_view tag, std::string_view text);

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
  return ReadDecimal(s, d);
}

// A non-negative integer: signed where it fits, as the generic value keeps it.
Scalar Integer(uint64_t u) {
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Typed(Value(static_cast<int64_t>(u)));
  }
  return Typed(Value(u));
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
      out = Typed(Value(d));
      out.beyond = true;
      return true;
    }
    out = Integer(u);
    return true;
  }
  std::string_view digits = s;
  const bool negative = !s.empty() && s[0] == '-';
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
    out = Typed(Value(static_cast<int64_t>(0 - u)));
    return true;
  }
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

// The core schema's spellings of null.
bool IsNullText(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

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
  if (tag == kTagNull) return Typed(Value());
  if (tag == kTagBool || tag == kTagInt || tag == kTagFloat) {
    Scalar r = CoreResolve(text);
    const Value::Kind k = r.kind();
    const bool integer = k == Value::Kind::Number && r.value.is_integer();
    const bool fits = (tag == kTagBool && k == Value::Kind::Bool) || (tag == kTagInt && integer) ||
                      (tag == kTagFloat && k == Value::Kind::Number);
    if (fits) {
      if (tag == kTagFloat && integer) r.value = Value(r.value.as_double());
      if (tag == kTagFloat) r.beyond = false;  // a float as asked, even of an integer's text
      return r;
    }
  }
  return Scalar{};  // text
}

Scalar Resolve(const DocNode& n) {
  if (n.type == DocNode::kNull) return Typed(Value());
  return Resolve(n.tag(), n.text());
}

// A node's tag and text as they are kept: plain scalars without a tag are typed where they are.
Scalar Resolve(std::string_view tag, std::string_view text) {
  if (tag == "?" || tag.empty()) return CoreResolve(text);
  return Resolve(std::string(tag), std::string(text));
}

const char* TagName(const DocNode& n) {
  switch (n.type) {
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

std::string Line(const DocNode& n) { return std::to_string(n.line + 1); }

// What a walk of the nodes may still visit and copy out. An alias stands for its anchor's
// whole node, so a small text can stand for a huge document: the walk may exceed the text by
// a bounded factor only, and by a bounded amount however large the text. Running over is refused
// with the line of the alias whose expansion the walk is in (the outermost: where the walk has
// come to in the text), or, outside any, of the node.
struct Limits {
  static constexpr size_t kNowhere = SIZE_MAX;
  size_t nodes;  // nodes that may still be visited
  size_t bytes;  // bytes of scalar text that may still be copied out
  std::optional<util::Error> fatal;
  size_t line = kNowhere;  // from 0: of the outermost alias the walk stands in

  static Limits For(size_t n) {
    return Limits{std::min(4 * n + 10000, n + (size_t{10} << 20)),
                  std::min(16 * n + (size_t{1} << 20), n + (size_t{256} << 20)),
                  {}};
  }
  // Enters an item as its collection keeps it; what Leave takes to come out of it again.
  size_t Enter(const DocNode& item) {
    return std::exchange(line, line == kNowhere && item.alias() ? item.line : line);
  }
  void Leave(size_t was) { line = was; }
  // Enters the mapping a key stands in, which merges may have brought.
  size_t Within(size_t mapping) { return std::exchange(line, mapping); }

  bool Step(const DocNode& n, int depth) {
    if (fatal) return false;
    if (depth > kMaxDepth) {
      fatal = util::Error("yaml: document nested too deeply");
      return false;
    }
    if (nodes == 0) return TooFar(n);
    --nodes;
    return true;
  }
  // A scalar node: a step, and its text.
  bool Scalar(const DocNode& n, int depth) {
    if (!Step(n, depth)) return false;
    const size_t size = n.type == DocNode::kScalar ? n.text().size() : 0;
    if (size > bytes) return TooFar(n);
    bytes -= size;
    return true;
  }
  // The keys of a mapping, a step each: an alias of a mapping brings all of them.
  bool Keys(const DocNode& map) {
    if (fatal) return false;
    const size_t keys = map.items().size() / 2;
    if (keys > nodes) return TooFar(map);
    nodes -= keys;
    return true;
  }
  bool TooFar(const DocNode& n) {
    fatal = util::Error(fmt::format("yaml: line {}: document too large (aliases expand too far)",
                                    (line != kNowhere ? line : n.line) + 1));
    return false;
  }
};

// The text form of a scalar mapping key: 1 -> "1", 0x10 -> "16", true -> "true", null -> "<nil>".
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
  out = KeyForm(Resolve(k), k.text());
  return true;
}

// "<<" written plain (or tagged !!merge): the key whose value is merged into its mapping.
bool IsMergeKey(const DocNode& k) {
  return k.type == DocNode::kScalar && k.text() == "<<" && (k.tag() == "?" || k.tag() == kTagMerge);
}

struct Entry {
  const DocNode* key;
  const DocNode* value;
  const DocNode* value_item;  // the value as its mapping keeps it
  size_t within;              // Limits::line where the mapping stands
  std::string text;           // the key's text form
  bool complex = false;       // the key is a mapping or a sequence: it has no text form
};

// The entries of a mapping after its merge keys: its own keys in their order, then the keys
// of the mappings merged in by "<<" (a mapping, or a list of mappings of which the earlier
// ones win) that it does not have itself. A merged mapping's own merges count as its keys.
// Without `forms`, the keys' text forms are left out where nothing is merged.
bool Entries(const DocNode& map, std::vector<Entry>& out, Limits& lim, int depth,
             bool forms = true) {
  if (!lim.Step(map, depth) || !lim.Keys(map)) return false;
  std::vector<std::pair<const DocNode*, const DocNode*>> merges;  // the key, the value's item
  std::unordered_set<std::string> have;  // own keys, when something is merged in
  bool merging = false;
  for (size_t i = 0; i < map.items().size(); i += 2)
    merging = merging || IsMergeKey(*map.items()[i]);
  out.reserve(map.items().size() / 2);
  for (size_t i = 0; i + 1 < map.items().size(); i += 2) {
    const DocNode* key = map.items()[i];
    const DocNode* value = map.items()[i + 1];
    if (IsMergeKey(*key)) {
      merges.emplace_back(key, &map.items().at(i + 1));
      continue;
    }
    Entry e{key, value, &map.items().at(i + 1), lim.line, {}, key->collection()};
    if (!e.complex && (forms || merging)) {
      if (!KeyText(*key, e.text, lim)) return false;
      if (merging) have.insert(e.text);
    }
    out.push_back(std::move(e));
  }
  for (const auto& [key, item] : merges) {
    const DocNode* value = &item->node();
    std::vector<const DocNode*> sources;  // as their lists keep them
    bool fits = value->collection();
    if (value->type == DocNode::kMap) {
      sources.push_back(item);
    } else if (fits) {
      for (size_t i = 0; i < value->items().size(); ++i) {
        if (value->items()[i]->type != DocNode::kMap) fits = false;
        sources.push_back(&value->items().at(i));
      }
    }
    if (!fits) {
      lim.fatal = util::Error("yaml: line " + Line(*key) +
                              ": map merge requires map or sequence of maps as the value");
      return false;
    }
    const size_t outside = lim.Enter(*item);
    for (const DocNode* src : sources) {
      const size_t was = lim.Enter(*src);
      std::vector<Entry> merged;
      if (!Entries(src->node(), merged, lim, depth + 1)) return false;
      for (Entry& e : merged) {
        if (!lim.Step(*e.key, depth + 1)) return false;
        if (e.complex || have.insert(e.text).second) out.push_back(std::move(e));
      }
      lim.Leave(was);
    }
    lim.Leave(outside);
  }
  return true;
}

// The node as a generic value into `out`; with no `out`, the walk only meets the faults, in the
// same order and with the same charges, and keeps nothing.
bool ToValue(const DocNode& n, Value* out, Limits& lim, int depth) {
  if (!lim.Scalar(n, depth)) return false;
  switch (n.type) {
    case DocNode::kSequence: {
      Value::Array a;
      if (out != nullptr) a.reserve(n.items().size());
      for (size_t i = 0; i < n.items().size(); ++i) {
        const size_t was = lim.Enter(n.items().at(i));
        if (!ToValue(*n.items()[i], out != nullptr ? &a.emplace_back() : nullptr, lim, depth + 1))
          return false;
        lim.Leave(was);
      }
      if (out != nullptr) *out = Value(std::move(a));
      return true;
    }
    case DocNode::kMap: {
      std::vector<Entry> entries;
      if (!Entries(n, entries, lim, depth)) return false;
      Value::Object o;
      for (Entry& e : entries) {
        const size_t was = lim.Within(e.within);
        if (!lim.Scalar(*e.key, depth + 1)) return false;
        if (e.complex && !KeyText(*e.key, e.text, lim)) return false;
        Value v;
        lim.Enter(*e.value_item);
        if (!ToValue(*e.value, out != nullptr ? &v : nullptr, lim, depth + 1)) return false;
        lim.Leave(was);
        if (out != nullptr) o.insert_or_assign(std::move(e.text), std::move(v));
      }
      if (out != nullptr) *out = Value(std::move(o));
      return true;
    }
    case DocNode::kNull:
      if (out != nullptr) *out = Value();
      return true;
    case DocNode::kScalar: break;
  }
  if (out == nullptr) return true;
  Scalar s = Resolve(n);
  *out = s.text ? Value(n.text()) : std::move(s.value);
  return true;
}

class RecordReader {
 public:
  // `text_size`: the document's, which sets what the reading may hold (Budget).
  RecordReader(Limits& lim, size_t text_size) : lim_(lim), budget_(text_size), size_(text_size) {}

  bool Read(const DocNode& n, const TypeInfo* t, void* p, int depth) {
    if (!lim_.Scalar(n, depth)) return false;
    const DocNode::Type type = n.type;
    const bool scalar = type == DocNode::kScalar;
    if (type == DocNode::kNull ||
        (scalar && t->kind != Kind::String && Resolve(n).kind() == Value::Kind::Null)) {
      switch (t->kind) {
        case Kind::Optional: t->reset(p); break;
        case Kind::List:
        case Kind::Map: t->clear(p); break;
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
        if (s.kind() != Value::Kind::Bool) return Mismatch(n, t);
        *static_cast<bool*>(p) = s.value.as_bool();
        return true;
      }
      case Kind::Int:
        if (!scalar || !StoreInteger(Resolve(n), n.text(), t, p)) return Mismatch(n, t);
        return true;
      case Kind::String:
        if (!scalar) return Mismatch(n, t);
        *static_cast<std::string*>(p) = n.text();
        return true;
      case Kind::List: {
        if (type != DocNode::kSequence) return Mismatch(n, t);
        t->clear(p);
        for (size_t i = 0; i < n.items().size(); ++i) {
          const size_t was = lim_.Enter(n.items().at(i));
          if (!Charge(*n.items()[i], t)) return false;
          if (!Read(*n.items()[i], t->elem, t->append(p), depth + 1)) return false;
          lim_.Leave(was);
        }
        return true;
      }
      case Kind::Map: {
        if (type != DocNode::kMap) return Mismatch(n, t);
        std::vector<Entry> entries;
        if (!Entries(n, entries, lim_, depth)) return false;
        for (Entry& e : entries) {
          const size_t was = lim_.Within(e.within);
          if (!lim_.Scalar(*e.key, depth + 1)) return false;
          if (e.complex && !KeyText(*e.key, e.text, lim_)) return false;
          if (!Charge(*e.key, t)) return false;
          lim_.Enter(*e.value_item);
          if (!Read(*e.value, t->elem, t->slot(p, e.text), depth + 1)) return false;
          lim_.Leave(was);
        }
        return true;
      }
      case Kind::Record: {
        if (type != DocNode::kMap) return Mismatch(n, t);
        const RecordInfo& rec = t->record();
        std::vector<Entry> entries;
        if (!Entries(n, entries, lim_, depth, false)) return false;
        for (const Entry& e : entries) {
          if (e.key->type != DocNode::kScalar) continue;
          const FieldInfo* f = rec.FindYaml(e.key->text());
          if (f == nullptr) continue;
          const size_t was = lim_.Within(e.within);
          lim_.Enter(*e.value_item);
          if (!Read(*e.value, f->type, static_cast<char*>(p) + f->offset, depth + 1)) {
            return false;
          }
          lim_.Leave(was);
        }
        return true;
      }
      case Kind::Optional: break;
      // The files read this way hold no numbers of other kinds, times or generic values.
      default: return Mismatch(n, t);
    }
    return true;
  }

  std::optional<util::Error> first_error;

 private:
  // A field of 32 or 64 bits from an integer scalar, or a float one whose text is a whole
  // number; an integer beyond 64 bits is none, whatever its float rounds to.
  static bool StoreInteger(const Scalar& s, std::string_view text, const TypeInfo* t, void* p) {
    if (s.kind() != Value::Kind::Number || s.value.is_unsigned() || s.beyond) return false;
    const std::optional<int64_t> i =
        s.value.is_integer() ? s.value.as_int64()
                             : internal::WholeNumber<int64_t>(text, s.value.as_double());
    return i && internal::StoreInt(p, t->width, *i);
  }

  bool Mismatch(const DocNode& n, const TypeInfo* t) {
    std::string what = TagName(n);
    if (n.type == DocNode::kScalar) {
      std::string text(n.text());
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

  // An element of the list or map `t` that `n` (an item, a key) adds, taken from the budget;
  // refused, with the node's line, past it.
  bool Charge(const DocNode& n, const TypeInfo* t) {
    if (budget_.Take(t->elem_bytes)) return true;
    lim_.fatal = util::Error("yaml: line " + Line(n) + ": " + Budget::Refusal(size_));
    return false;
  }

  Limits& lim_;
  Budget budget_;
  size_t size_;
};

// A document read by JSON's rules: the walk hands the JSON decoder the events of the JSON text
// of the document's generic value, so that a record reads as from that text, with its messages.
// The mapping keys are their text forms, in byte order as the text has them; numbers are as
// JSON writes them. A number JSON cannot carry (NaN, an infinity) fails the reading as writing
// that text fails, and a fault of the YAML (see Limits and Entries) before either.
class JsonRoad final : public internal::JsonSource {
 public:
  explicit JsonRoad(const Document& doc) : doc_(doc), lim_(Limits::For(doc.size)) {}

  void Walk(internal::JsonEvents& events) override {
    events_ = &events;
    Node(*doc_.root, 0);
  }

  // The fault of the YAML, or else the first number JSON cannot carry.
  std::optional<util::Error>& yaml_fault() { return lim_.fatal; }
  std::optional<util::Error> unsupported;

 private:
  // False when the walk must stop: the YAML is at fault.
  bool Node(const DocNode& n, int depth) {
    if (!lim_.Scalar(n, depth)) return false;
    switch (n.type) {
      case DocNode::kSequence:
        Emit([](auto& e) { return e.StartArray(); });
        for (const DocNode* e : n.items()) {
          if (!Node(*e, depth + 1)) return false;
        }
        Emit([](auto& e) { return e.EndArray(); });
        return true;
      case DocNode::kMap: {
        std::vector<Entry> entries;
        if (!Entries(n, entries, lim_, depth)) return false;
        for (Entry& e : entries) {
          if (!lim_.Scalar(*e.key, depth + 1)) return false;
          if (e.complex && !KeyText(*e.key, e.text, lim_)) return false;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.text < b.text; });
        Emit([](auto& e) { return e.StartObject(); });
        for (const Entry& e : entries) {
          Emit([&](auto& ev) { return ev.Key(e.text); });
          if (!Node(*e.value, depth + 1)) return false;
        }
        Emit([](auto& e) { return e.EndObject(); });
        return true;
      }
      case DocNode::kNull: Emit([](auto& e) { return e.Null(); }); return true;
      case DocNode::kScalar: break;
    }
    const Scalar s = Resolve(n);
    const Value& v = s.value;
    switch (s.kind()) {
      case Value::Kind::Null: Emit([](auto& e) { return e.Null(); }); break;
      case Value::Kind::Bool: Emit([&](auto& e) { return e.Bool(v.as_bool()); }); break;
      case Value::Kind::Number: Number(v, n.text()); break;
      default: Emit([&](auto& e) { return e.Text(n.text()); }); break;
    }
    return true;
  }

  // A number as JSON text has it: an integer as written, a float in its shortest form, which
  // is read again as any JSON number is (a whole one as an integer), but for the fields that
  // take a decimal scalar's own digits (see JsonEvents::Float).
  void Number(const Value& v, std::string_view text) {
    if (v.is_integer()) {
      if (v.is_unsigned() || v.as_int64() >= 0) {
        Emit([&](auto& e) { return e.Uint(v.as_uint64()); });
      } else {
        Emit([&](auto& e) { return e.Int(v.as_int64()); });
      }
      return;
    }
    const double d = v.as_double();
    number_.clear();
    if (!AppendJsonNumber(number_, d)) {
      if (!unsupported) {
        std::string text;
        AppendShortestG(text, d);
        unsupported = util::Error("json: unsupported value: " + text);
      }
      events_ = nullptr;  // the text is never read
      return;
    }
    if (DecimalText(text, digits_)) {
      Emit([&](auto& e) { return e.Float(d, number_, digits_); });
      return;
    }
    Emit([&](auto& e) {
      if (const std::optional<bool> handed = internal::IntegerEvent(e, number_)) return *handed;
      return e.Float(d, number_, {});
    });
  }

  // Hands an event on while the decoder reads.
  template <class F>
  void Emit(F event) {
    if (events_ != nullptr && !event(*events_)) events_ = nullptr;
  }

  const Document& doc_;
  Limits lim_;
  internal::JsonEvents* events_ = nullptr;  // null once the decoder stopped
  std::string number_;
  std::string digits_;  // the decimal of a float scalar's text
};

// Line breaks as the parser counts them: LF, CR LF, a lone CR, NEL, LS and PS.
size_t BreakAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\n') return 1;
  if (c == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80' &&
      (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

// The offset where the line after the one at `i` starts, or the end of the text.
size_t NextLine(std::string_view s, size_t i) {
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c != '\n' && c != '\r' && c != 0xC2 && c != 0xE2) continue;
    if (const size_t b = BreakAt(s, i); b != 0) return i + b;
  }
  return s.size();
}

// The line (from 1) of a byte offset into the text.
size_t LineAt(std::string_view s, size_t offset) {
  offset = std::min(offset, s.size());
  size_t line = 1;
  for (size_t i = 0; i < offset;) {
    const size_t b = BreakAt(s, i);
    if (b == 0) {
      ++i;
    } else {
      ++line;
      i += b;
    }
  }
  return line;
}

// The byte offset where a line (from 0) of the text starts.
size_t LineStart(std::string_view s, size_t line) {
  size_t i = 0;
  while (line > 0 && i < s.size()) {
    i = NextLine(s, i);
    --line;
  }
  return i;
}

// The text as the parser reads it: UTF-8. A UTF-16 text (after its byte order mark) is decoded
// once, up to its first unit that is no UTF-16: a byte that is no UTF-8 stands there in its place,
// so that whatever reads up to it (the parser, or the check of the documents it does not read)
// fails at that offset, which is then named with the words of libyaml's UTF-16 reader.
struct Input {
  std::string_view text;
  std::string decoded;               // of a UTF-16 text
  size_t fault = std::string::npos;  // offset of the stand-in byte
  const char* fault_what = nullptr;

  explicit Input(std::string_view raw) {
    text = raw;
    if (!raw.starts_with("\xFF\xFE") && !raw.starts_with("\xFE\xFF")) return;
    const bool le = raw[0] == '\xFF';
    auto unit = [&](size_t i) -> char32_t {
      const auto a = static_cast<unsigned char>(raw[i]), b = static_cast<unsigned char>(raw[i + 1]);
      return le ? a | b << 8 : a << 8 | b;
    };
    // A byte order mark of UTF-8 in place of UTF-16's, so that a second one (U+FEFF first in the
    // text) is read as libyaml's UTF-16 reader reads it.
    decoded.reserve(raw.size() + raw.size() / 2);
    decoded.append("\xEF\xBB\xBF");
    size_t i = 2;
    for (; i + 1 < raw.size(); i += 2) {
      char32_t u = unit(i);
      if ((u & 0xFC00) == 0xDC00) {
        fault_what = "unexpected low surrogate area";
      } else if ((u & 0xFC00) == 0xD800) {
        if (raw.size() - i < 4) {
          fault_what = "incomplete UTF-16 surrogate pair";
        } else if (const char32_t low = unit(i + 2); (low & 0xFC00) != 0xDC00) {
          fault_what = "expected low surrogate area";
        } else {
          u = 0x10000 + ((u & 0x3FF) << 10) + (low & 0x3FF);
          i += 2;
        }
      }
      if (fault_what != nullptr) break;
      util::AppendRune(decoded, u);
    }
    if (fault_what == nullptr && i < raw.size()) fault_what = "incomplete UTF-16 character";
    if (fault_what != nullptr) {
      fault = decoded.size();
      decoded.push_back('\xFF');
    }
    text = decoded;
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The failure of a character the reader refuses at `offset`, with the reader's words for it.
  util::Error CharacterFault(size_t offset, std::string_view what) const {
    if (offset == fault) what = fault_what;
    return util::Error(fmt::format("yaml: line {}: {}", LineAt(text, offset), what));
  }
};

// libyaml's words for the bytes at s[i], which are no UTF-8: its reader's, given those bytes
// after a blank (so that they cannot read as a byte order mark).
std::string_view Utf8Fault(std::string_view s, size_t i) {
  const std::string window = " " + std::string(s.substr(i, 4));
  yaml_parser_t p;
  if (yaml_parser_initialize(&p) == 0) return "invalid leading UTF-8 octet";
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(window.data()),
                               window.size());
  for (;;) {
    yaml_event_t ev;
    if (yaml_parser_parse(&p, &ev) == 0) break;
    const bool end = ev.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&ev);
    if (end) break;
  }
  const std::string_view what = p.error == YAML_READER_ERROR && p.problem != nullptr
                                    ? p.problem
                                    : "invalid leading UTF-8 octet";
  yaml_parser_delete(&p);
  return what;
}

// The check of the characters the parser does not read, those of the documents after the first:
// the same as its reader's, with its messages.
util::Status CheckCharacters(const Input& in, size_t from) {
  const std::string_view s = in.text;
  for (size_t i = from; i < s.size();) {
    const util::DecodedRune d = util::DecodeRune(s, i);
    if (!d.valid()) return std::unexpected(in.CharacterFault(i, Utf8Fault(s, i)));
    if (!Printable(d.rune)) {
      return std::unexpected(in.CharacterFault(i, "control characters are not allowed"));
    }
    i += d.size;
  }
  return util::Ok();
}

// Hands the text to the parser as its string reader would, and bounds the directives of one
// document, whose cost in libyaml grows with the square of their number: a line that would be
// one more than kMaxDirectives is not handed out, and the parser fails there with an input error.
// Lines of a run of directives are those that start with '%', with blank and comment lines
// between them; lines of a scalar that start with '%' count too (no document has many).
class Feed {
 public:
  explicit Feed(std::string_view text) : text_(text) {}

  static int Read(void* data, unsigned char* buffer, size_t size, size_t* size_read) {
    Feed& f = *static_cast<Feed*>(data);
    const size_t end = f.Scan(std::min(f.text_.size(), f.given_ + size));
    if (end == f.given_ && f.cut_line_ != 0) return 0;
    std::memcpy(buffer, f.text_.data() + f.given_, end - f.given_);
    *size_read = end - f.given_;
    f.given_ = end;
    return 1;
  }

  // The line of the directive past the bound, 0 while none was met.
  size_t cut_line() const { return cut_line_; }

 private:
  // Looks at the lines that start before `end`; the offset up to which the text may be given.
  size_t Scan(size_t end) {
    while (cut_line_ == 0 && next_ < end) {
      const size_t start = next_;
      next_ = NextLine(text_, start);
      ++line_;
      // The byte order mark that starts a text is the reader's, not the line's.
      const size_t first = start == 0 && text_.starts_with("\xEF\xBB\xBF") ? 3 : start;
      if (first < next_ && text_[first] == '%') {
        if (++run_ > kMaxDirectives) {
          cut_line_ = line_;
          cut_ = start;
        }
      } else if (!Blank(start)) {
        run_ = 0;
      }
    }
    return cut_line_ != 0 ? std::min(end, cut_) : end;
  }

  // Whether the line at `start` holds nothing but blanks and a comment (after a byte order mark).
  bool Blank(size_t start) const {
    size_t i = start;
    if (text_.substr(i).starts_with("\xEF\xBB\xBF")) i += 3;
    while (i < next_ && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    return i == next_ || text_[i] == '#' || BreakAt(text_, i) != 0;
  }

  std::string_view text_;
  size_t given_ = 0;  // bytes handed out
  size_t next_ = 0;   // where the first line not looked at starts
  size_t line_ = 0;   // of the last line looked at
  size_t run_ = 0;    // directives in the run that line ends
  size_t cut_line_ = 0;
  size_t cut_ = 0;
};

using tree::Block;
constexpr size_t kMapAt = Block::kMapAt;

// The places of the open collections' items, one after another. A large block is a mapping of
// its own, grown where it stands or moved by the system (never copied), and by a quarter at a
// time, so that what is never used stays small.
class Waiting {
 public:
  Waiting() = default;
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() { Block::Free(data_, capacity_ * sizeof(DocNode)); }

  size_t size() const { return size_; }
  DocNode* data() { return data_; }
  DocNode& operator[](size_t i) { return data_[i]; }
  void push_back(const DocNode& n) {
    if (size_ == capacity_) Grow();
    data_[size_++] = n;
  }
  void resize(size_t n) { size_ = n; }  // never more than it holds

  // Whether the block is worth giving away when all but the first `keep` items go: when it is a
  // mapping whose whole huge pages, once its slack is given back, those items fill but for an
  // eighth at most (the first `keep`, copied to a new block, and the end of the last page).
  // Otherwise the items are copied out, in the memory they take, and the block stays for the
  // next collection: so that items cost no more in a large collection than in small ones.
  bool Gathers(size_t keep) const {
    if (capacity_ * sizeof(DocNode) < kMapAt) return false;
    const size_t held = Block::Held(std::max(size_ * sizeof(DocNode), kMapAt));
    return 8 * (held - (size_ - keep) * sizeof(DocNode)) <= held;
  }

  // The block, which is the caller's from now on (its slack given back); what stays is a copy of
  // the first `keep`.
  Block Release(size_t keep) {
    Block block(data_, capacity_ * sizeof(DocNode));
    block.Trim(size_ * sizeof(DocNode));
    data_ = nullptr;
    size_ = capacity_ = 0;
    if (keep == 0) return block;
    while (capacity_ < keep) Grow();
    std::memcpy(static_cast<void*>(data_), block.get(), keep * sizeof(DocNode));
    size_ = keep;
    return block;
  }

 private:
  void Grow() {
    const size_t capacity = capacity_ < 64 ? 64
                            : capacity_ < kMapAt / sizeof(DocNode)
                                ? 2 * capacity_  // from the heap, copied
                                : capacity_ + capacity_ / 4;
    data_ = static_cast<DocNode*>(
        Block::Resize(data_, capacity_ * sizeof(DocNode), capacity * sizeof(DocNode)));
    capacity_ = capacity;
  }

  DocNode* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Builds the nodes from the parser's events: collections open on a stack of frames, anchors
// by name, and, when asked, each scalar key against the keys before it in its mapping (keys
// compared by their text form, as the readers see them). The items of the open collections
// wait in one place, each collection's after those of the one around it, and go to the
// document, together, when it closes: copied to its store, or, when they are many and more
// than what waits before them, the block they wait in becomes the document's.
class Builder {
 public:
  Builder(Document& doc, tree::Keys keys) : doc_(doc), unique_(keys == tree::Keys::kUnique) {}

  // One event of the document; false with `error` set when it fails.
  bool Event(const yaml_event_t& ev) {
    const int line = LineOf(ev);
    switch (ev.type) {
      case YAML_ALIAS_EVENT: {
        const DocNode* named = anchors_.Find(View(ev.data.alias.anchor));
        if (named == nullptr) return Fail(line, "found undefined alias");
        return Add(DocNode::AliasOf(*named, static_cast<size_t>(line)), line, true);
      }
      case YAML_SCALAR_EVENT: {
        const auto& s = ev.data.scalar;
        const std::string_view value(reinterpret_cast<const char*>(s.value), s.length);
        const bool plain = s.tag == nullptr && s.style == YAML_PLAIN_SCALAR_STYLE;
        // A null the parser puts in for a missing value stands where the next token does, which
        // may be lines later: it leaves the collection's last line where its key was.
        const bool missing = plain && s.length == 0 && ev.start_mark.index == ev.end_mark.index;
        DocNode n = Make(ev, DocNode::kNull);
        if (plain && IsNullText(value)) return Place(n, s.anchor, line, !missing);
        n.type = DocNode::kScalar;
        if (s.tag != nullptr) {
          n.set_text(Keep(value), Tag(s.tag));
        } else {
          n.set_text(Keep(value), plain);
        }
        return Place(n, s.anchor, line);
      }
      case YAML_SEQUENCE_START_EVENT:
        return Open(ev, ev.data.sequence_start.anchor, ev.data.sequence_start.tag,
                    DocNode::kSequence, ev.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
      case YAML_MAPPING_START_EVENT:
        return Open(ev, ev.data.mapping_start.anchor, ev.data.mapping_start.tag, DocNode::kMap,
                    ev.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: Close(); return true;
      default: return true;
    }
  }

  // When the innermost open collection is a flow one: the line (from 0) of the last node it
  // holds, or its own when it holds none. A flow collection that the parser finds left open is
  // named by it: where its ',' or closing bracket was wanted.
  std::optional<int> OpenFlowLine() const {
    if (frames_.empty() || !frames_.back().flow) return std::nullopt;
    return frames_.back().last_line;
  }

  std::optional<util::Error> error;

 private:
  struct Frame {
    DocNode* kept;  // the collection, when the document keeps it on its own
    size_t place;   // else the place of it that waits
    size_t first;   // of its items among those that wait
    bool map;
    bool flow;
    int last_line;  // of the last node in it, or its own
    bool want_key = true;
    std::unordered_map<std::string_view, int> lines;  // key text form -> line
  };

  static std::string_view View(const yaml_char_t* s) { return reinterpret_cast<const char*>(s); }

  // A text kept by the document.
  std::string_view Keep(std::string_view s) {
    if (s.empty()) return {};
    char* at = doc_.texts.Take(s.size());
    std::memcpy(at, s.data(), s.size());
    return {at, s.size()};
  }

  // A node's own tag, kept by the document: the same text as the one before is kept once.
  tree::Tagged& Tag(const yaml_char_t* tag) {
    const std::string_view t = View(tag);
    if (t != last_tag_) last_tag_ = Keep(t);
    tree::Tagged& kept = *doc_.tagged.Take(1);
    kept = tree::Tagged{last_tag_, nullptr};
    return kept;
  }

  bool Fail(int line, std::string_view what) {
    error = util::Error(fmt::format("yaml: line {}: {}", line + 1, what));
    return false;
  }

  // The line (from 0) of an event's first token, as a node keeps it.
  static int LineOf(const yaml_event_t& ev) {
    return static_cast<int>(std::min<size_t>(ev.start_mark.line, DocNode::kMaxLine));
  }

  static DocNode Make(const yaml_event_t& ev, DocNode::Type type) {
    DocNode n;
    n.type = type;
    n.set_line(ev.start_mark.line);
    return n;
  }

  // A node in its place. A node with an anchor, or the root, is kept by the document on its
  // own, named by the anchor, and its place stands for it; `kept`, when given, is told where.
  bool Place(const DocNode& n, const yaml_char_t* anchor, int line, bool written = true,
             DocNode** kept = nullptr) {
    if (anchor == nullptr && !frames_.empty()) return Add(n, line, false, written);
    DocNode* own = doc_.nodes.Take(1);
    *own = n;
    if (anchor != nullptr) anchors_.Name(View(anchor), own);
    if (kept != nullptr) *kept = own;
    return Add(DocNode::PlaceOf(*own), line, false, written);
  }

  bool Open(const yaml_event_t& ev, const yaml_char_t* anchor, const yaml_char_t* tag,
            DocNode::Type type, bool flow) {
    const int line = LineOf(ev);
    if (frames_.size() >= kMaxParseDepth) return Fail(line, "document nested too deeply");
    // Each token costs libyaml a step for each flow collection open around it.
    if (flow && flow_depth_ >= kMaxFlowDepth) {
      return Fail(line,
                  fmt::format("flow collections nested deeper than {} levels", kMaxFlowDepth));
    }
    DocNode n = Make(ev, type);
    if (tag != nullptr) n.set_tag(Tag(tag));
    Frame f{nullptr, waiting_.size(), 0, type == DocNode::kMap, flow, line, true, {}};
    if (!Place(n, anchor, line, true, &f.kept)) return false;
    f.first = waiting_.size();
    frames_.push_back(std::move(f));
    flow_depth_ += flow ? 1 : 0;
    return true;
  }

  // The innermost collection ends: its items go to the document.
  void Close() {
    Frame& f = frames_.back();
    const size_t count = waiting_.size() - f.first;
    const DocNode* items = nullptr;
    if (waiting_.Gathers(f.first)) {
      items =
          static_cast<const DocNode*>(doc_.gathered.emplace_back(waiting_.Release(f.first)).get()) +
          f.first;
    } else if (count != 0) {
      DocNode* at = doc_.items.Take(count);
      std::memcpy(static_cast<void*>(at), waiting_.data() + f.first, count * sizeof(DocNode));
      items = at;
    }
    waiting_.resize(f.first);
    DocNode& n = f.kept != nullptr ? *f.kept : waiting_[f.place];
    n.set_items(items, count);
    flow_depth_ -= f.flow ? 1 : 0;
    frames_.pop_back();
  }

  // A node in its place: the root, or the next item of the open collection. `line` is where it
  // is written: an alias's own line when the node is an anchor's, met again. A node the text
  // leaves out does not move the collection's last line.
  bool Add(const DocNode& place, int line, bool alias, bool written = true) {
    const DocNode& n = place.node();
    if (frames_.empty()) {
      doc_.root = &n;
      return true;
    }
    Frame& f = frames_.back();
    waiting_.push_back(place);
    if (written) f.last_line = line;
    if (!f.map) return true;
    const bool key = f.want_key;
    f.want_key = !f.want_key;
    if (!key || !unique_ || n.collection()) return true;
    const std::string_view form = Form(n);
    auto [it, added] = f.lines.emplace(form, line + 1);
    if (added) return true;
    // An alias is named by the form of its anchor's scalar, a written key by its text.
    return Fail(line, fmt::format("mapping key \"{}\" already defined at line {}",
                                  alias ? form : n.text(), it->second));
  }

  // The text form of a scalar key: its text for a text, kept apart when it differs.
  std::string_view Form(const DocNode& n) {
    if (n.type == DocNode::kNull) return "<nil>";
    const Scalar s = Resolve(n);
    if (s.text) return n.text();
    std::string form = KeyForm(s, n.text());
    if (form == n.text()) return n.text();
    return forms_.emplace_back(std::move(form));
  }

  Document& doc_;
  bool unique_;
  std::vector<Frame> frames_;
  Waiting waiting_;  // items of the open collections
  size_t flow_depth_ = 0;
  tree::Anchors anchors_;
  std::string_view last_tag_;
  std::deque<std::string> forms_;  // key forms that are not the key's text
};

// The parser's failure in the one form, "yaml: line N: <what>", N the line of the fault: where a
// character the reader refuses stands, where the scanner stopped, or the token the parser did not
// expect. A token the scanner cannot finish (a quoted scalar left open up to the end of the text
// or of its document, a key without its colon) is named by the line it begins on, a flow
// collection left open by the last node in it. A line past the text's last (the end of a text
// without a final line break) is its last.
util::Error ParseError(const yaml_parser_t& p, const Input& in, const Feed& feed,
                       const Builder& builder) {
  if (p.error == YAML_MEMORY_ERROR) return util::Error("yaml: out of memory");
  const std::string_view what = p.problem != nullptr ? p.problem : "invalid document";
  if (p.error == YAML_READER_ERROR) {
    if (feed.cut_line() != 0) {
      return util::Error(fmt::format("yaml: line {}: more than {} directives for one document",
                                     feed.cut_line(), kMaxDirectives));
    }
    return in.CharacterFault(p.problem_offset, what);
  }
  size_t line = p.problem_mark.line;
  if (p.error == YAML_SCANNER_ERROR) {
    const bool unfinished = what == "could not find expected ':'" ||
                            what == "found unexpected end of stream" ||
                            what == "found unexpected document indicator";
    if (unfinished && p.context != nullptr) line = p.context_mark.line;
  } else if (const std::optional<int> open = builder.OpenFlowLine()) {
    const yaml_token_type_t next =
        p.tokens.head != p.tokens.tail ? p.tokens.head->type : YAML_NO_TOKEN;
    if (what.starts_with("did not find expected ',' or ") || next == YAML_STREAM_END_TOKEN ||
        next == YAML_DOCUMENT_START_TOKEN || next == YAML_DOCUMENT_END_TOKEN) {
      line = static_cast<size_t>(*open);
    }
  }
  line = std::min(line + 1, LineAt(in.text, in.text.size()));
  return util::Error(fmt::format("yaml: line {}: {}", line, what));
}

}  // namespace

util::Status tree::Parse(std::string_view text, Document& doc, Keys keys) {
  doc = Document();
  doc.size = text.size();
  const Input in(text);
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return util::Failf("yaml: out of memory");
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> release(&parser, yaml_parser_delete);
  Feed feed(in.text);
  yaml_parser_set_input(&parser, Feed::Read, &feed);
  Builder builder(doc, keys);
  bool ended = false;  // the first document has ended
  for (;;) {
    yaml_event_t ev;
    if (yaml_parser_parse(&parser, &ev) == 0) {
      return std::unexpected(ParseError(parser, in, feed, builder));
    }
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event(&ev, yaml_event_delete);
    switch (ev.type) {
      case YAML_STREAM_END_EVENT: return util::Ok();
      case YAML_DOCUMENT_END_EVENT: ended = true; break;
      case YAML_DOCUMENT_START_EVENT:
        if (!ended) break;
        // A further document: not read, but its text must be YAML's as well.
        return CheckCharacters(in, LineStart(in.text, ev.start_mark.line));
      default:
        if (!builder.Event(ev)) return std::unexpected(std::move(*builder.error));
    }
  }
}

const DocNode* tree::Find(const DocNode& map, std::string_view key, bool foldCase) {
  if (map.type != DocNode::kMap) return nullptr;
  for (size_t i = 0; i + 1 < map.items().size(); i += 2) {
    if (map.items()[i]->scalar() && map.items()[i]->text() == key) return map.items()[i + 1];
  }
  if (!foldCase) return nullptr;
  for (size_t i = 0; i + 1 < map.items().size(); i += 2) {
    const DocNode& k = *map.items()[i];
    if (k.scalar() && util::EqualFoldASCII(k.text(), key)) return map.items()[i + 1];
  }
  return nullptr;
}

util::Result<Value> DecodeValue(const Document& doc) {
  try {
    Limits lim = Limits::For(doc.size);
    Value v;
    if (!ToValue(*doc.root, &v, lim, 0)) return std::unexpected(std::move(*lim.fatal));
    return v;
  } catch (const std::exception& e) {
    return util::Failf("yaml: {}", e.what());
  }
}

util::Status DecodeAny(const Document& doc, void* value, const TypeInfo* type) {
  try {
    Limits lim = Limits::For(doc.size);
    RecordReader r(lim, doc.size);
    if (!r.Read(*doc.root, type, value, 0)) return std::unexpected(std::move(*lim.fatal));
    if (r.first_error) return std::unexpected(std::move(*r.first_error));
    return util::Ok();
  } catch (const std::exception& e) {
    return util::Failf("yaml: {}", e.what());
  }
}

namespace {

// A document by JSON's rules (see JsonRoad). A fault of the YAML is the first in the order of
// the text, as a walk of the document in that order meets it: that walk, which keeps nothing,
// comes first, so that the decoder never reads what the YAML refuses (the expansion of an alias
// bomb, say), and the walk by sorted keys that follows meets none.
util::Status DecodeByJsonRules(const Document& doc, void* value, const TypeInfo* type) {
  try {
    Limits lim = Limits::For(doc.size);
    if (!ToValue(*doc.root, nullptr, lim, 0)) {
      return util::Failf("yaml parse failed: {}", lim.fatal->message());
    }
    JsonRoad road(doc);
    util::Status st = internal::DecodeJsonEvents(road, value, type, doc.size);
    if (road.yaml_fault())
      return util::Failf("yaml parse failed: {}", road.yaml_fault()->message());
    if (road.unsupported) return std::unexpected(std::move(*road.unsupported));
    return st;
  } catch (const std::exception& e) {
    return util::Failf("yaml parse failed: yaml: {}", e.what());
  }
}

}  // namespace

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
  yaml::tree::Document doc;
  if (auto st = yaml::tree::Parse(data, doc); !st) {
    return util::Failf("yaml parse failed: {}", st.error().message());
  }
  return yaml::DecodeByJsonRules(doc, target, type);
}

}  // namespace codec
