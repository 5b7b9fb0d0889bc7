// The readers of a YAML document's nodes: into a record along its field table by YAML keys,
// into a generic value, and by JSON's rules, as the events of their JSON form handed to the JSON
// decoder (documents), each after the walk's bounds, merges and key forms (yaml_walk.hpp).
#include <algorithm>
#include <vector>

#include "codec/internal.hpp"
#include "codec/json.hpp"
#include "codec/number.hpp"
#include "codec/yaml.hpp"
#include "codec/yaml_document.hpp"
#include "codec/yaml_scalar.hpp"
#include "codec/yaml_schema.hpp"
#include "codec/yaml_walk.hpp"
#include "util/text.hpp"

namespace codec::yaml {
namespace {

using namespace read;  // NOLINT: the walk's pieces are this file's words
using tree::Document;

// The node as a generic value into `out`; with no `out`, the walk only meets the faults, in the
// same order and with the same charges, and keeps nothing.
bool ToValue(const DocNode& n, Value* out, Limits& lim, int depth) {
  if (!lim.Scalar(n, depth)) return false;
  switch (n.type()) {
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
        const std::optional<size_t> was = EnterEntry(e, lim, depth);
        if (!was) return false;
        Value v;
        if (!ToValue(*e.value, out != nullptr ? &v : nullptr, lim, depth + 1)) return false;
        lim.Leave(*was);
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
    const DocNode::Type type = n.type();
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
          const std::optional<size_t> was = EnterEntry(e, lim_, depth);
          if (!was || !Charge(*e.key, t)) return false;
          if (!Read(*e.value, t->elem, t->slot(p, e.text), depth + 1)) return false;
          lim_.Leave(*was);
        }
        return true;
      }
      case Kind::Record: {
        if (type != DocNode::kMap) return Mismatch(n, t);
        const RecordInfo& rec = t->record();
        std::vector<Entry> entries;
        if (!Entries(n, entries, lim_, depth, false)) return false;
        for (const Entry& e : entries) {
          if (e.key->type() != DocNode::kScalar) continue;
          const FieldInfo* f = rec.FindYaml(e.key->text());
          if (f == nullptr) continue;
          const size_t was = EnterValue(e, lim_);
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
    if (n.type() == DocNode::kScalar) {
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
// that text fails. The document was walked in full in the text's order before, which met every
// fault of the YAML: this walk, in the keys' order, is bounded by that one and charges nothing.
class JsonRoad final : public internal::JsonSource {
 public:
  explicit JsonRoad(const Document& doc) : doc_(doc), lim_(Limits::Unbounded()) {}

  void Walk(internal::JsonEvents& events) override {
    events_ = &events;
    Node(*doc_.root, 0);
  }

  // The first number JSON cannot carry.
  std::optional<util::Error> unsupported;

 private:
  // False when the walk must stop (Entries, which met no fault before, meets none here).
  bool Node(const DocNode& n, int depth) {
    switch (n.type()) {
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

}  // namespace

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
