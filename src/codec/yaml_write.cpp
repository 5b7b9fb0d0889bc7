// YAML writing: records and values become a small tree of ready-made scalar texts, which is
// then laid out in block style.
#include <cmath>

#include "codec/internal.hpp"
#include "codec/number.hpp"
#include "codec/yaml.hpp"

namespace codec::yaml {
namespace {

// One piece of the output before layout. Strings in it are already quoted where needed, and the
// Emitter copies them as they are.
struct Node {
  enum Kind : uint8_t { kScalar, kSeq, kMap } kind = kScalar;
  std::string text;  // kScalar: the scalar as written
  std::vector<Node> items;
  std::vector<std::string> keys;  // kMap: keys as written, one per value
  std::vector<Node> values;

  // Keeps `keys` and `values` the same length, as Emitter::Map reads both with one index.
  void Add(std::string key, Node value) {
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
  }
};

Node Scalar(std::string text) {
  Node n;
  n.text = std::move(text);
  return n;
}

// A template, so a float is passed on as a float and not widened first. YAML has its own words for
// infinity and not-a-number, so these are handled before the number writer.
template <class F>
std::string FloatText(F v) {
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
  std::string s;
  AppendShortestG(s, v);
  return s;
}

Node FromValue(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return Scalar("null");
    case Value::Kind::Bool: return Scalar(v.as_bool() ? "true" : "false");
    case Value::Kind::Number:
      // Unsigned values count as integers too, so they are split off first: as_int64 has no room
      // for numbers above 2^63 - 1.
      if (v.is_unsigned()) return Scalar(std::to_string(v.as_uint64()));
      if (v.is_integer()) return Scalar(std::to_string(v.as_int64()));
      return Scalar(FloatText(v.as_double()));
    case Value::Kind::String: return Scalar(QuoteScalar(v.as_string()));
    case Value::Kind::Array: {
      // Block style cannot show an empty collection: nothing would follow "key:", and a reader
      // would see null. It becomes a scalar "[]", and likewise "{}" for an object, so kSeq and
      // kMap nodes made here have at least one child.
      if (v.as_array().empty()) return Scalar("[]");
      Node n;
      n.kind = Node::kSeq;
      for (const Value& e : v.as_array()) n.items.push_back(FromValue(e));
      return n;
    }
    case Value::Kind::Object: {
      if (v.as_object().empty()) return Scalar("{}");
      Node n;
      n.kind = Node::kMap;
      for (const auto& [k, e] : v.as_object()) n.Add(QuoteScalar(k), FromValue(e));
      return n;
    }
  }
  return Scalar("null");
}

using internal::LoadInt;
using internal::LoadUint;

Node From(const void* p, const TypeInfo* t);

// What MapEntry needs, passed through the void pointer of for_each.
struct MapCtx {
  Node* node;
  const TypeInfo* elem;
};

void MapEntry(void* c, const std::string& key, const void* v) {
  auto& ctx = *static_cast<MapCtx*>(c);
  ctx.node->Add(QuoteScalar(key), From(v, ctx.elem));
}

// Builds the tree from a native object by its type description: `p` must point to an object of
// just the type `t` describes, as the casts are unchecked. Lists, maps, optionals and records call
// it again for their parts.
Node From(const void* p, const TypeInfo* t) {
  switch (t->kind) {
    case Kind::Bool: return Scalar(*static_cast<const bool*>(p) ? "true" : "false");
    case Kind::Int: return Scalar(std::to_string(LoadInt(p, t->width)));
    case Kind::Uint: return Scalar(std::to_string(LoadUint(p, t->width)));
    case Kind::Float32: return Scalar(FloatText(*static_cast<const float*>(p)));
    case Kind::Float64: return Scalar(FloatText(*static_cast<const double*>(p)));
    case Kind::String: return Scalar(QuoteScalar(*static_cast<const std::string*>(p)));
    case Kind::Time: return Scalar(static_cast<const Time*>(p)->Format());
    case Kind::Value: return FromValue(*static_cast<const Value*>(p));
    case Kind::Optional: return t->has(p) ? From(t->get(p), t->elem) : Scalar("null");
    case Kind::List: {
      const size_t n = t->size(p);
      if (n == 0) return Scalar("[]");
      Node node;
      node.kind = Node::kSeq;
      node.items.reserve(n);
      for (size_t i = 0; i < n; ++i) node.items.push_back(From(t->at(p, i), t->elem));
      return node;
    }
    case Kind::Map: {
      if (t->size(p) == 0) return Scalar("{}");
      Node node;
      node.kind = Node::kMap;
      MapCtx ctx{&node, t->elem};
      // `ctx` and the node it points to are locals, so the entries have to be added before
      // for_each returns.
      t->for_each(p, &MapEntry, &ctx);
      return node;
    }
    case Kind::Record: {
      const RecordInfo& rec = t->record();
      Node node;
      node.kind = Node::kMap;
      for (const FieldInfo& f : rec.fields) {
        if (!f.has_yaml) continue;
        const void* fp = static_cast<const char*>(p) + f.offset;
        // Reads `has` and `elem`, which the Optional case uses too. Where the flag is set, an
        // absent field is written as an empty collection; without it, From would write "null".
        if (f.yaml_empty_when_absent && !f.type->has(fp)) {
          node.Add(QuoteScalar(f.yaml_key), Scalar(f.type->elem->kind == Kind::Map ? "{}" : "[]"));
          continue;
        }
        node.Add(QuoteScalar(f.yaml_key), From(fp, f.type));
      }
      // Also covers a record whose fields were all skipped, keeping map nodes from being empty.
      if (node.keys.empty()) return Scalar("{}");
      return node;
    }
  }
  return Scalar("null");
}

// A YAML reader takes a key on one line without "?" only up to 1024 characters.
constexpr size_t kMaxImplicitKey = 1024;

// Lays the tree out by recursion, with the column passed down as an argument. Each scalar ends its
// own line, so a nested Map or Seq returns with the cursor at the start of a line, where the next
// Pad begins. This holds because collection nodes are not empty.
class Emitter {
 public:
  explicit Emitter(std::string& out) : out_(out) {}

  void Top(const Node& n) {
    switch (n.kind) {
      case Node::kScalar:
        out_.append(n.text);
        out_.push_back('\n');
        break;
      case Node::kMap: Map(n, 0, false); break;
      case Node::kSeq: Seq(n, 0, false); break;
    }
  }

 private:
  void Pad(size_t col) { out_.append(col, ' '); }

  // The value of a mapping entry whose key (and ':') has just been written at column col.
  void After(const Node& v, size_t col) {
    // A scalar stays on the key's line, while a collection starts on the next one, four columns
    // further in.
    switch (v.kind) {
      case Node::kScalar:
        out_.push_back(' ');
        out_.append(v.text);
        out_.push_back('\n');
        break;
      case Node::kMap:
        out_.push_back('\n');
        Map(v, col + 4, false);
        break;
      case Node::kSeq:
        out_.push_back('\n');
        Seq(v, col + 4, false);
        break;
    }
  }

  // inline_first: the cursor already stands at column col (after "- ").
  void Map(const Node& n, size_t col, bool inline_first) {
    for (size_t i = 0; i < n.keys.size(); ++i) {
      // Right after "- " the first key needs no padding; the later ones are padded to line up with
      // it.
      if (i > 0 || !inline_first) Pad(col);
      const std::string& key = n.keys[i];
      const Node& v = n.values[i];
      // The size is in bytes and includes quotes and escapes, so it is never less than the number
      // of characters, and the long form is chosen in time. There the ':' goes on its own line,
      // padded to the column of the '?'.
      if (key.size() > kMaxImplicitKey) {
        out_.append("? ");
        out_.append(key);
        out_.push_back('\n');
        Pad(col);
      } else {
        out_.append(key);
      }
      out_.push_back(':');
      After(v, col);
    }
  }

  void Seq(const Node& n, size_t col, bool inline_first) {
    for (size_t i = 0; i < n.items.size(); ++i) {
      if (i > 0 || !inline_first) Pad(col);
      out_.append("- ");
      const Node& item = n.items[i];
      switch (item.kind) {
        case Node::kScalar:
          out_.append(item.text);
          out_.push_back('\n');
          break;
        // The two columns are the width of "- ": a map with a and b at column 0 gives "- a: 1" and
        // then "  b: 2".
        case Node::kMap: Map(item, col + 2, true); break;
        // A list in a list starts on the same line, as in "- - 1".
        case Node::kSeq: Seq(item, col + 2, true); break;
      }
    }
  }

  std::string& out_;
};

}  // namespace

util::Result<std::string> EncodeAny(const void* value, const TypeInfo* type) {
  // The whole tree is built before any text is laid out, so a large value is held as nodes and
  // then as output too.
  const Node tree = From(value, type);
  std::string out;
  Emitter(out).Top(tree);
  return out;
}

}  // namespace codec::yaml
