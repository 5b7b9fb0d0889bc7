// The nodes of a YAML document as the readers walk them, and the quick reader of the plain block
// form most files are written in.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace codec::yaml::tree {

// An alias is the node its anchor names, shared: a mapping or sequence may hold the same node
// many times, or itself.
struct DocNode {
  enum Type : uint8_t { kNull, kScalar, kSequence, kMap } type = kNull;
  std::string tag;                    // "?" for a plain scalar without one, "!" for a quoted one
  std::string text;                   // a scalar's text
  int line = 0;                       // of the node's first token, from 0
  std::vector<const DocNode*> items;  // a sequence's elements, or a mapping's keys and values

  bool collection() const { return type == kSequence || type == kMap; }
};

// The root of a text that holds no document: null.
inline const DocNode kNoDocument;

struct Document {
  std::deque<DocNode> nodes;
  const DocNode* root = &kNoDocument;
};

// Reads a document written in plain block form: mappings with plain keys, sequences, and scalars
// on one line each (plain, or quoted without escapes), in printable ASCII, with comments and
// blank lines. It gives the nodes the parser would give, and false, leaving `doc` to be thrown
// away, for any other text (flow collections, anchors, tags, block or multi-line scalars, a key
// written twice, anything the parser would refuse), which the parser then reads.
bool QuickRead(std::string_view text, Document& doc);

// The nodes of the first document one a line, depth-indented ("map 1", "  scalar 1 ? name"), read
// by the quick reader (an error when it does not take the text) or by the parser; for the tests
// that hold the two to each other.
util::Result<std::string> DumpNodes(std::string_view text, bool quick);

}  // namespace codec::yaml::tree
