// What a walk of a YAML document meets on any road: the bounds of how far its aliases may take it
// and how deep it may go, the entries of a mapping after its merge keys, and the keys' text forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codec/yaml_document.hpp"
#include "codec/yaml_schema.hpp"
#include "util/error.hpp"

namespace codec::yaml::read {

constexpr int kMaxDepth = 1000;  // of what a reader reads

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
    return std::exchange(line, line == kNowhere && item.alias() ? item.line() : line);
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
    const size_t size = n.type() == DocNode::kScalar ? n.text().size() : 0;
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
                                    (line != kNowhere ? line : n.line()) + 1));
    return false;
  }
};

// A mapping key in its text form.
bool KeyText(const DocNode& k, std::string& out, Limits& lim);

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
// Without `forms`, the keys' text forms are left out where nothing is merged. Without `lim`,
// nothing is charged nor refused: the mapping was walked with its limits before.
bool Entries(const DocNode& map, std::vector<Entry>& out, Limits* lim, int depth,
             bool forms = true);

// Steps into an entry of a mapping whose keys are all read: its key charged, a complex key's
// text form made (which refuses it), and the walk at its value. What Limits::Leave takes once
// the value is read, or nothing when the walk must stop.
std::optional<size_t> EnterEntry(Entry& e, Limits& lim, int depth);
// Steps to the value of an entry, whatever its key: what Limits::Leave takes after it.
size_t EnterValue(const Entry& e, Limits& lim);

// What a reader makes of a node the walk has come to (Meet, below).
enum class Visit {
  kDone,    // the reader took the node whole (a scalar, or what it does not read)
  kItems,   // into the items of a sequence
  kKeys,    // into the entries of a mapping, each key charged and in its text form
  kFields,  // into the entries of a mapping the reader picks (Field, below), keys uncharged
};

// The one walk of a document's nodes that every reader takes, in the order of the text (but for
// the entries of a mapping that the reader orders its own way, Order below): each node charged and
// bounded in depth (Limits), a mapping's merges expanded and its keys formed, and the walk ended at
// the first fault, which `lim->fatal` holds. The reader is its visitor:
//   Visit Meet(const DocNode& n)           a node, charged
//   bool Item(const DocNode& item)         the walk goes into an item of a sequence
//   void Order(std::vector<Entry>& e)      the entries of a mapping, before they are visited
//   bool Key(Entry& e)                     the walk goes into the entry of a kKeys mapping
//   bool Field(const Entry& e)             whether it goes into the entry of a kFields mapping
//   void Leave()                           it is out of that item or entry again
//   void End(const DocNode& n)             the collection is visited whole
// Item and Key return false to stop the walk (the reader set `lim->fatal`). Without `lim`,
// the walk charges and refuses nothing: the document was walked with its limits before.
template <class V>
bool Walk(const DocNode& n, V& v, Limits* lim, int depth) {
  if (lim != nullptr && !lim->Scalar(n, depth)) return false;
  const Visit visit = v.Meet(n);
  switch (visit) {
    case Visit::kDone: return true;
    case Visit::kItems:
      for (size_t i = 0; i < n.items().size(); ++i) {
        const size_t was = lim != nullptr ? lim->Enter(n.items().at(i)) : 0;
        if (!v.Item(*n.items()[i]) || !Walk(*n.items()[i], v, lim, depth + 1)) return false;
        v.Leave();
        if (lim != nullptr) lim->Leave(was);
      }
      break;
    case Visit::kKeys:
    case Visit::kFields: {
      const bool keys = visit == Visit::kKeys;
      std::vector<Entry> entries;
      if (!Entries(n, entries, lim, depth, keys)) return false;
      v.Order(entries);
      for (Entry& e : entries) {
        size_t was = 0;
        if (keys) {
          if (lim != nullptr) {
            const std::optional<size_t> at = EnterEntry(e, *lim, depth);
            if (!at) return false;
            was = *at;
          }
          if (!v.Key(e)) return false;
        } else {
          if (!v.Field(e)) continue;
          if (lim != nullptr) was = EnterValue(e, *lim);
        }
        if (!Walk(*e.value, v, lim, depth + 1)) return false;
        v.Leave();
        if (lim != nullptr) lim->Leave(was);
      }
      break;
    }
  }
  v.End(n);
  return true;
}

}  // namespace codec::yaml::read
