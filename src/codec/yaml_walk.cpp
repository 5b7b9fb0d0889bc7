/*
 * Flattens a mapping and its merge keys into one list of entries, and steps a walk into those
 * entries within its limits. Entries lists the mapping's own keys, then calls itself for each
 * merged mapping, with a set of key forms deciding which merged keys are hidden. Each entry
 * records the line in force where its mapping stood, so that EnterEntry and EnterValue can put it
 * back later.
 */
#include "codec/yaml_walk.hpp"

#include <unordered_set>

namespace codec::yaml::read {

// The text form of a key that is no collection.
static std::string FormOf(const DocNode& k) {
  return k.type() == DocNode::kScalar ? KeyForm(Resolve(k), k.text()) : "<nil>";
}

bool KeyText(const DocNode& k, std::string& out, Limits& lim) {
  if (k.collection()) {
    lim.fatal = util::Error("yaml: line " + Line(k) + ": invalid map key: a " +
                            (k.type() == DocNode::kMap ? "mapping" : "sequence"));
    return false;
  }
  out = FormOf(k);
  return true;
}

bool Entries(const DocNode& map, std::vector<Entry>& out, Limits* lim, int depth, bool forms) {
  // Charged before anything is collected, so a mapping over the limit is refused before its
  // entries take memory.
  if (lim != nullptr && (!lim->Step(map, depth) || !lim->Keys(map))) return false;
  std::vector<std::pair<const DocNode*, const DocNode*>> merges;  // the key, the value's item
  std::unordered_set<std::string> have;  // own keys, when something is merged in
  bool merging = false;
  // Looked up ahead of the main loop, because own keys that stand before the "<<" must go into
  // `have` as well.
  for (size_t i = 0; i < map.items().size(); i += 2)
    merging = merging || IsMergeKey(*map.items()[i]);
  out.reserve(map.items().size() / 2);
  for (size_t i = 0; i + 1 < map.items().size(); i += 2) {
    const DocNode* key = map.items()[i];
    const DocNode* value = map.items()[i + 1];
    if (IsMergeKey(*key)) {
      // Put off until the own keys are all known: in {<<: {a: 1}, a: 2} the merged "a" finds its
      // name taken, and 2 stays.
      merges.emplace_back(key, &map.items().at(i + 1));
      continue;
    }
    Entry e{key,
            value,
            &map.items().at(i + 1),
            lim != nullptr ? lim->line : Limits::kNowhere,
            {},
            key->collection()};
    if (!e.complex && (forms || merging)) {
      e.text = FormOf(*key);
      if (merging) have.insert(e.text);
    }
    out.push_back(std::move(e));
  }
  for (const auto& [key, item] : merges) {
    const DocNode* value = &item->node();
    std::vector<const DocNode*> sources;  // as their lists keep them
    bool fits = value->collection();
    if (value->type() == DocNode::kMap) {
      sources.push_back(item);
    } else if (fits) {
      for (size_t i = 0; i < value->items().size(); ++i) {
        if (value->items()[i]->type() != DocNode::kMap) fits = false;
        sources.push_back(&value->items().at(i));
      }
    }
    if (!fits) {
      if (lim == nullptr) return false;
      lim->fatal = util::Error("yaml: line " + Line(*key) +
                               ": map merge requires map or sequence of maps as the value");
      return false;
    }
    const size_t outside = lim != nullptr ? lim->Enter(*item) : 0;
    for (const DocNode* src : sources) {
      const size_t was = lim != nullptr ? lim->Enter(*src) : 0;
      std::vector<Entry> merged;
      // `forms` is left at true, so the merged entries have the text that the check against `have`
      // needs.
      if (!Entries(src->node(), merged, lim, depth + 1)) return false;
      for (Entry& e : merged) {
        if (lim != nullptr && !lim->Step(*e.key, depth + 1)) return false;
        // The first to insert a form wins, which lets earlier sources beat later ones. A complex
        // key has no form to compare and is kept.
        if (e.complex || have.insert(e.text).second) out.push_back(std::move(e));
      }
      if (lim != nullptr) lim->Leave(was);
    }
    if (lim != nullptr) lim->Leave(outside);
  }
  return true;
}

size_t EnterValue(const Entry& e, Limits& lim) {
  // Taken before both changes of the line, so one Leave undoes the two.
  const size_t was = lim.Within(e.within);
  lim.Enter(*e.value_item);
  return was;
}

std::optional<size_t> EnterEntry(Entry& e, Limits& lim, int depth) {
  const size_t was = lim.Within(e.within);
  if (!lim.Scalar(*e.key, depth + 1)) return std::nullopt;
  // KeyText refuses a collection, so a complex key ends the walk here, after it has been charged.
  if (e.complex && !KeyText(*e.key, e.text, lim)) return std::nullopt;
  lim.Enter(*e.value_item);
  return was;
}

}  // namespace codec::yaml::read
