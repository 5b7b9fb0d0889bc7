// The anchors' table of the YAML builder: the node each anchor name met so far names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/yaml_document.hpp"

namespace codec::yaml::tree {

// The nodes of the anchors met so far, by name: a table of names and nodes side by side, looked
// up by probing and at most three quarters full, so that finding a name mostly costs one read of
// memory, not the few of a table of linked entries. Each name is a copy of its own, after its
// length.
//
// Names are placed by a keyed hash whose key is drawn at random for each run, so that names made
// offline to share their places fall apart; and an insertion that looks at more than kLongRun
// slots draws a new key and places every name again, so that even names made for the key in use
// cost a bounded number of slots each: no name is more than kLongRun slots from where its hash
// places it (unless kMaxKeys keys in a row all failed, which no key drawn at random does).
class Anchors {
 public:
  Anchors();

  // The node named so, or null.
  DocNode* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Hash(name) & mask_;; i = (i + 1) & mask_) {
      ++probes_;
      const Slot& s = slots_[i];
      if (s.node == nullptr) return nullptr;
      if (NameOf(s) == name) return s.node;
    }
  }
  // Names a node, a later one of the same name in place of the earlier.
  void Name(std::string_view name, DocNode* node);

  // The hash a name is placed by, under the key in use.
  size_t Hash(std::string_view name) const;
  // Slots looked at so far, by every lookup and insertion.
  size_t probes() const { return probes_; }

 private:
  struct Slot {
    const char* name;  // its length, then its characters
    DocNode* node = nullptr;
  };

  // Slots an insertion may look at before the names are placed again under a new key: far more
  // than a random key ever gives a table three quarters full.
  static constexpr size_t kLongRun = 96;
  // Keys drawn for one table at most: past them, names stay where they are.
  static constexpr int kMaxKeys = 8;

  static std::string_view NameOf(const Slot& s) {
    uint32_t size = 0;
    std::memcpy(&size, s.name, sizeof size);
    return {s.name + sizeof size, size};
  }

  // The slot of the name or the free one where it goes, and how many slots that took.
  std::pair<Slot*, size_t> Probe(std::string_view name);
  // Places every name again in `slots` slots, under the key in use; false when one of them
  // took more than kLongRun slots.
  bool Place(size_t slots);
  // Draws new keys until the names are placed again in short runs.
  void Rekey();

  std::vector<Slot> slots_;  // a power of two of them
  size_t mask_ = 0;
  size_t used_ = 0;
  uint64_t key_[2];
  int keys_ = 1;  // drawn so far
  mutable size_t probes_ = 0;
  Store<char> names_;
};

}  // namespace codec::yaml::tree
