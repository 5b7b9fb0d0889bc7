// The readers of a YAML document's nodes: into a record along its field table by YAML keys,
// into a generic value, and by JSON's rules, as the events of their JSON form handed to the JSON
// decoder (documents), each a visitor of the one walk that charges the bounds, expands the merges
// and forms the keys (yaml_walk.hpp).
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

// The visitor of a walk that only meets the faults, and keeps nothing.
struct Faults {
  static Visit Meet(const DocNode& n) {
    switch (n.type()) {
      case DocNode::kSequence: return Visit::kItems;
      case DocNode::kMap: return Visit::kKeys;
      default: return Visit::kDone;
    }
  }
  static bool Item(const DocNode&) { return true; }
  static void Order(std::vector<Entry>&) {}
  static bool Key(Entry&) { return true; }
  static bool Field(const Entry&) { return true; }
  static void Leave() {}
  static void End(const DocNode&) {}
};

// The document as a generic value: each node into the place its collection made for it.
class ValueReader : public Faults {
 public:
  explicit ValueReader(Value& root) : at_{&root} {}

  Visit Meet(const DocNode& n) {
    Value& v = *at_.back();
    switch (n.type()) {
      case DocNode::kSequence: {
        Value::Array a;
        a.reserve(n.items().size());  // so that the places made in it stay where they are
        v = Value(std::move(a));
        return Visit::kItems;
      }
      case DocNode::kMap: v = Value(Value::Object()); return Visit::kKeys;
      case DocNode::kNull: v = Value(); return Visit::kDone;
      case DocNode::kScalar: break;
    }
    Scalar s = Resolve(n);
    v = s.text ? Value(n.text()) : std::move(s.value);
    return Visit::kDone;
  }
  bool Item(const DocNode&) {
    at_.push_back(&at_.back()->as_array().emplace_back());
    return true;
  }
  bool Key(Entry& e) {
    at_.push_back(
        &at_.back()->as_object().insert_or_assign(std::move(e.text), Value()).first->second);
    return true;
  }
  void Leave() { at_.pop_back(); }

 private:
  std::vector<Value*> at_;  // where the node the walk stands at goes, under its collections'
};

class RecordReader {
 public:
  // `text_size`: the document's, which sets what the reading may hold (Budget).
  RecordReader(Limits& lim, size_t text_size) : lim_(lim), budget_(text_size), size_(text_size) {}

  // The node into the field, element or value of type `t` at `p`.
  bool Read(const DocNode& n, const TypeInfo* t, void* p) {
    at_.push_back({t, p});
    return Walk(n, *this, &lim_, 0);
  }

  Visit Meet(const DocNode& n) {
    auto& [t, p] = at_.back();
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
      return Visit::kDone;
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
        return Visit::kDone;
      }
      case Kind::Int:
        if (!scalar || !StoreInteger(Resolve(n), n.text(), t, p)) return Mismatch(n, t);
        return Visit::kDone;
      case Kind::String:
        if (!scalar) return Mismatch(n, t);
        *static_cast<std::string*>(p) = n.text();
        return Visit::kDone;
      case Kind::List:
        if (type != DocNode::kSequence) return Mismatch(n, t);
        t->clear(p);
        return Visit::kItems;
      case Kind::Map:
        if (type != DocNode::kMap) return Mismatch(n, t);
        return Visit::kKeys;
      case Kind::Record:
        if (type != DocNode::kMap) return Mismatch(n, t);
        return Visit::kFields;
      // The files read this way hold no numbers of other kinds, times or generic values.
      default: return Mismatch(n, t);
    }
  }
  bool Item(const DocNode& item) {
    const auto [t, p] = at_.back();
    if (!Charge(item, t)) return false;
    at_.push_back({t->elem, t->append(p)});
    return true;
  }
  static void Order(std::vector<Entry>&) {}
  bool Key(Entry& e) {
    const auto [t, p] = at_.back();
    if (!Charge(*e.key, t)) return false;
    at_.push_back({t->elem, t->slot(p, e.text)});
    return true;
  }
  bool Field(const Entry& e) {
    if (e.key->type() != DocNode::kScalar) return false;
    const auto [t, p] = at_.back();
    const FieldInfo* f = t->record().FindYaml(e.key->text());
    if (f == nullptr) return false;
    at_.push_back({f->type, static_cast<char*>(p) + f->offset});
    return true;
  }
  void Leave() { at_.pop_back(); }
  static void End(const DocNode&) {}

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

  Visit Mismatch(const DocNode& n, const TypeInfo* t) {
    std::string what = TagName(n);
    if (n.type() == DocNode::kScalar) {
      std::string text(n.text());
      if (text.size() > 40) text = text.substr(0, 37) + "...";
      what += " `" + text + "`";
    }
    Remember("yaml: line " + Line(n) + ": cannot unmarshal " + what + " into " + TypeName(t));
    return Visit::kDone;
  }

  void Remember(std::string message) {
    if (!first_error) first_error = util::Error(std::move(message));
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
  std::vector<std::pair<const TypeInfo*, void*>> at_;  // where the node the walk stands at goes
};

// A document read by JSON's rules: the walk hands the JSON decoder the events of the JSON text
// of the document's generic value, so that a record reads as from that text, with its messages.
// The mapping keys are their text forms, in byte order as the text has them; numbers are as
// JSON writes them. A number JSON cannot carry (NaN, an infinity) fails the reading as writing
// that text fails. The document was walked in full in the text's order before, which met every
// fault of the YAML: this walk, in the keys' order, is bounded by that one and charges nothing.
class JsonRoad final : public internal::JsonSource {
 public:
  explicit JsonRoad(const Document& doc) : doc_(doc) {}

  void Walk(internal::JsonEvents& events) override {
    events_ = &events;
    read::Walk(*doc_.root, *this, nullptr, 0);
  }

  // The first number JSON cannot carry.
  std::optional<util::Error> unsupported;

  Visit Meet(const DocNode& n) {
    switch (n.type()) {
      case DocNode::kSequence: Emit([](auto& e) { return e.StartArray(); }); return Visit::kItems;
      case DocNode::kMap: Emit([](auto& e) { return e.StartObject(); }); return Visit::kKeys;
      case DocNode::kNull: Emit([](auto& e) { return e.Null(); }); return Visit::kDone;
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
    return Visit::kDone;
  }
  static bool Item(const DocNode&) { return true; }
  static void Order(std::vector<Entry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.text < b.text; });
  }
  bool Key(const Entry& e) {
    Emit([&](auto& ev) { return ev.Key(e.text); });
    return true;
  }
  static bool Field(const Entry&) { return true; }
  static void Leave() {}
  void End(const DocNode& n) {
    if (n.type() == DocNode::kSequence) {
      Emit([](auto& e) { return e.EndArray(); });
    } else {
      Emit([](auto& e) { return e.EndObject(); });
    }
  }

 private:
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
  internal::JsonEvents* events_ = nullptr;  // null once the decoder stopped
  std::string number_;
  std::string digits_;  // the decimal of a float scalar's text
};

}  // namespace

util::Result<Value> DecodeValue(const Document& doc) {
  try {
    Limits lim = Limits::For(doc.size);
    Value v;
    ValueReader reader(v);
    if (!Walk(*doc.root, reader, &lim, 0)) return std::unexpected(std::move(*lim.fatal));
    return v;
  } catch (const std::exception& e) {
    return util::Failf("yaml: {}", e.what());
  }
}

util::Status DecodeAny(const Document& doc, void* value, const TypeInfo* type) {
  try {
    Limits lim = Limits::For(doc.size);
    RecordReader r(lim, doc.size);
    if (!r.Read(*doc.root, type, value)) return std::unexpected(std::move(*lim.fatal));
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
    Faults faults;
    if (!Walk(*doc.root, faults, &lim, 0)) {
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
