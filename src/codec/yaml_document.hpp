// A YAML document parsed once into nodes that every reader walks: the record and value readers
// (codec/yaml.hpp) and the readers of the profile, the profile list and the settings file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/heap.hpp"

namespace codec::yaml::tree {

class Items;

// What an explicitly tagged node holds, with its tag.
struct Tagged {
  std::string_view tag;
  const void* data = nullptr;  // the text or the items
};

// A node of 16 bytes, kept by value among the items of its collection, which is where most
// nodes are: what it holds (its text, its items, an explicit tag) is kept by its document. A
// node with an anchor is kept by the document on its own, and each of its places, the first one
// included, stands for it: a mapping or sequence may hold the same node many times, or itself.
// A node is made by the factory of its kind, so that its type is always what it holds.
class DocNode {
 public:
  enum Type { kNull, kScalar, kSequence, kMap };

 private:
  // What data_ is: the text or the items, with the tag "?" (a plain scalar, a collection
  // without a tag, a null) or "!" (another scalar without a tag); a Tagged; the node this
  // place stands for.
  enum Holds { kPlain, kQuoted, kTagged, kPlace };
  const void* data_ = nullptr;
  Type type_ : 2 = kNull;
  uint32_t line_ : 28 = 0;
  Holds holds_ : 2 = kPlain;
  uint32_t size_ = 0;  // of the text or the items

 public:
  static constexpr uint32_t kMaxLine = (uint32_t{1} << 28) - 1;

  DocNode() = default;  // null, on line 1

  // A null, at `line` (from 0).
  static DocNode Null(size_t line) {
    DocNode n;
    n.set_line(line);
    return n;
  }
  // A plain scalar or a quoted one, without a tag.
  static DocNode Text(std::string_view t, bool plain, size_t line) {
    DocNode n = Of(kScalar, line);
    n.data_ = t.data();
    n.size_ = static_cast<uint32_t>(t.size());  // under 4 GiB, as any text read is
    n.holds_ = plain ? kPlain : kQuoted;
    return n;
  }
  // A scalar with a tag: `tagged` is the node's own, which the document keeps.
  static DocNode Text(std::string_view t, Tagged& tagged, size_t line) {
    DocNode n = Of(kScalar, line);
    tagged.data = t.data();
    n.data_ = &tagged;
    n.size_ = static_cast<uint32_t>(t.size());
    n.holds_ = kTagged;
    return n;
  }
  // A sequence or a mapping, without its items yet (see set_items); `tagged`, when given, is its
  // own tag, which the document keeps.
  static DocNode Collection(Type type, size_t line, Tagged* tagged = nullptr) {
    DocNode n = Of(type == kMap ? kMap : kSequence, line);
    if (tagged != nullptr) {
      n.data_ = tagged;
      n.holds_ = kTagged;
    }
    return n;
  }

  Type type() const { return type_; }
  // Of the node's first token, from 0; past 2^28 lines, the last that can be told.
  uint32_t line() const { return line_; }

  // "?" for a plain scalar without one, "!" for a quoted one
  std::string_view tag() const {
    switch (holds_) {
      case kQuoted: return "!";
      case kTagged: return static_cast<const Tagged*>(data_)->tag;
      default: return "?";
    }
  }
  // a scalar's text
  std::string_view text() const {
    return scalar() ? std::string_view(static_cast<const char*>(held()), size_)
                    : std::string_view();
  }
  // a sequence's elements, or a mapping's keys and values
  Items items() const;

  bool collection() const { return type_ == kSequence || type_ == kMap; }
  bool scalar() const { return type_ == kScalar; }

  // A collection's items, once they are all known.
  void set_items(const DocNode* first, size_t size) {
    if (holds_ == kTagged) {
      static_cast<Tagged*>(const_cast<void*>(data_))->data = first;
    } else {
      data_ = first;
    }
    size_ = static_cast<uint32_t>(size);
  }

  // A place that stands for `n`, which the document keeps: where the node is written, or an
  // alias of it written at `line` (from 0).
  static DocNode PlaceOf(const DocNode& n) {
    DocNode p;
    p.type_ = n.type_;
    p.holds_ = kPlace;
    p.data_ = &n;
    return p;
  }
  static DocNode AliasOf(const DocNode& n, size_t line) {
    DocNode p = PlaceOf(n);
    p.set_line(line);
    p.size_ = 1;
    return p;
  }
  bool alias() const { return holds_ == kPlace && size_ != 0; }
  // The node a place stands for, or this one.
  const DocNode& node() const {
    return holds_ == kPlace ? *static_cast<const DocNode*>(data_) : *this;
  }

 private:
  static DocNode Of(Type type, size_t line) {
    DocNode n;
    n.type_ = type;
    n.set_line(line);
    return n;
  }
  void set_line(size_t l) { line_ = static_cast<uint32_t>(std::min<size_t>(l, kMaxLine)); }
  const void* held() const {
    return holds_ == kTagged ? static_cast<const Tagged*>(data_)->data : data_;
  }
};
static_assert(sizeof(DocNode) == 16);
static_assert(std::is_trivially_copyable_v<DocNode>);

// The items of a collection, each a node: what an alias stands for is the node its anchor names.
class Items {
 public:
  class Iterator {
   public:
    using value_type = const DocNode*;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(const DocNode* at) : at_(at) {}
    const DocNode* operator*() const { return &at_->node(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const DocNode* at_ = nullptr;
  };

  Items() = default;
  Items(const DocNode* first, size_t size) : first_(first), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const DocNode* operator[](size_t i) const { return &first_[i].node(); }
  // The item as it is kept: a place where it stands for a node kept on its own.
  const DocNode& at(size_t i) const { return first_[i]; }
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(first_ + size_); }

 private:
  const DocNode* first_ = nullptr;
  size_t size_ = 0;
};

inline Items DocNode::items() const {
  return collection() ? Items(static_cast<const DocNode*>(held()), size_) : Items();
}
static_assert(std::forward_iterator<Items::Iterator>);

// The root of a text that holds no document: null.
inline const DocNode kNoDocument;

// Blocks that keep what the nodes of a document point to, filled one after another: each block
// twice the one before, up to a bound, so that a small document takes little.
template <class T>
class Store {
 public:
  // Room for n items, which stays where it is for the life of the store.
  T* Take(size_t n) {
    if (n > kMaxBlock / 4) {
      bytes_ += n * sizeof(T);
      return blocks_.emplace_back(std::make_unique_for_overwrite<T[]>(n)).get();
    }
    if (n > left_) {
      block_ = std::min(kMaxBlock, std::max(block_ * 2, n));
      bytes_ += block_ * sizeof(T);
      next_ = blocks_.emplace_back(std::make_unique_for_overwrite<T[]>(block_)).get();
      left_ = block_;
    }
    T* at = next_;
    next_ += n;
    left_ -= n;
    return at;
  }
  // Of its blocks but what is left of the last: what was taken, and what was left at the end of
  // the blocks before for want of room.
  size_t bytes() const { return bytes_ - left_ * sizeof(T); }

 private:
  static constexpr size_t kMaxBlock = size_t{1} << 16;
  std::vector<std::unique_ptr<T[]>> blocks_;
  T* next_ = nullptr;
  size_t left_ = 0;
  size_t block_ = 32;  // the size of the last block
  size_t bytes_ = 0;
};

// The blocks of a document's large collections (see util::Block).
using Block = util::Block;

struct Document {
  Store<DocNode> nodes;  // the root and the nodes with anchors
  Store<DocNode> items;
  Store<char> texts;
  Store<Tagged> tagged;
  // Items of large collections, in the blocks they were gathered in (see the builder).
  std::vector<Block> gathered;
  const DocNode* root = &kNoDocument;
  size_t size = 0;  // of the text, which bounds how far its aliases may expand
};

enum class Keys {
  kUnique,    // a key written twice in one mapping fails the parse
  kRepeated,  // such keys are left to the reader (a lookup finds the first)
};

// The first document of the text (UTF-8, or UTF-16 after a byte order mark, read as the UTF-8 it
// stands for). Whatever the text holds after that document must start a new one ("---"), which
// is not read but whose characters are checked as those of the first. Fails with
// "yaml: line N: <what>", N the line of the fault: a syntax error, an alias without its anchor,
// text after the root node, bytes that are not UTF-8 (or UTF-16), control characters other than
// tab and the line breaks (also C1 ones and U+FFFE, U+FFFF), an undeclared tag handle, more than
// 64 directives for one document, flow collections nested deeper than 32 levels (block ones
// deeper than 2000: "document nested too deeply"), and, with Keys::kUnique, a key written twice
// ("mapping key "name" already defined at line 1"; keys compared by their text form, as the
// readers see them; keys that merge keys bring in are no repeats). A plain scalar without a tag
// that reads as null ("", "~", "null") is a null node. The cost is linear in the text's size.
util::Status Parse(std::string_view text, Document& doc, Keys keys = Keys::kUnique);

// The value of a mapping's key written as `key` (a scalar, compared by its text), the first such
// one; with foldCase, when no key is written so, the first whose text is `key` in other ASCII
// letter cases. Null when the node is no mapping or has no such key.
const DocNode* Find(const DocNode& map, std::string_view key, bool foldCase = false);

}  // namespace codec::yaml::tree
