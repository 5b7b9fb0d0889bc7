// A YAML document parsed once into nodes that every reader walks: the record and value readers
// (codec/yaml.hpp) and the readers of the profile, the profile list and the settings file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace codec::yaml::tree {

// An alias is the node its anchor names, shared: a mapping or sequence may hold the same node
// many times, or itself. What a node holds (its texts, its items) is kept by its document; a
// scalar's text and a collection's items share one place, which keeps the node small.
class DocNode {
 public:
  enum Type : uint8_t { kNull, kScalar, kSequence, kMap } type = kNull;
  int line = 0;  // of the node's first token, from 0

  // "?" for a plain scalar without one, "!" for a quoted one
  std::string_view tag() const { return {tag_, tag_size_}; }
  // a scalar's text
  std::string_view text() const {
    return scalar() ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view();
  }
  // a sequence's elements, or a mapping's keys and values
  std::span<const DocNode* const> items() const {
    if (!collection()) return {};
    return {static_cast<const DocNode* const*>(data_), size_};
  }

  bool collection() const { return type == kSequence || type == kMap; }
  bool scalar() const { return type == kScalar; }

  // Each under 4 GiB, as any text read is.
  void set_tag(std::string_view t) {
    tag_ = t.data();
    tag_size_ = static_cast<uint32_t>(t.size());
  }
  void set_text(std::string_view t) {
    data_ = t.data();
    size_ = static_cast<uint32_t>(t.size());
  }
  void set_items(std::span<const DocNode* const> items) {
    data_ = items.data();
    size_ = static_cast<uint32_t>(items.size());
  }

 private:
  const void* data_ = nullptr;  // the text or the items
  const char* tag_ = "";
  uint32_t size_ = 0;  // of the text or the items
  uint32_t tag_size_ = 0;
};

// The root of a text that holds no document: null.
inline const DocNode kNoDocument;

// Blocks that keep what the nodes of a document point to, filled one after another: each block
// twice the one before, up to a bound, so that a small document takes little.
template <class T>
class Store {
 public:
  // Room for n items, which stays where it is for the life of the store.
  T* Take(size_t n) {
    if (n > kMaxBlock / 4)
      return blocks_.emplace_back(std::make_unique_for_overwrite<T[]>(n)).get();
    if (n > left_) {
      block_ = std::min(kMaxBlock, std::max(block_ * 2, n));
      next_ = blocks_.emplace_back(std::make_unique_for_overwrite<T[]>(block_)).get();
      left_ = block_;
    }
    T* at = next_;
    next_ += n;
    left_ -= n;
    return at;
  }

 private:
  static constexpr size_t kMaxBlock = size_t{1} << 16;
  std::vector<std::unique_ptr<T[]>> blocks_;
  T* next_ = nullptr;
  size_t left_ = 0;
  size_t block_ = 32;  // the size of the last block
};

struct Document {
  Store<DocNode> nodes;
  Store<char> texts;
  Store<const DocNode*> items;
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
