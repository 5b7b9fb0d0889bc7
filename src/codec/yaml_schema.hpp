// The types of the YAML nodes the readers see: plain scalars by the YAML 1.2 core schema, with
// the standard tags that ask for a type, and the text form of a mapping key.
#pragma once

#include <string>
#include <string_view>

#include "codec/value.hpp"
#include "codec/yaml_document.hpp"

namespace codec::yaml::read {

using tree::DocNode;

inline const std::string kTagStr = "tag:yaml.org,2002:str";
inline const std::string kTagInt = "tag:yaml.org,2002:int";
inline const std::string kTagFloat = "tag:yaml.org,2002:float";
inline const std::string kTagBool = "tag:yaml.org,2002:bool";
inline const std::string kTagNull = "tag:yaml.org,2002:null";
inline const std::string kTagMerge = "tag:yaml.org,2002:merge";

// A scalar node with its type resolved, of the generic value's kinds: null, a bool, a number
// (an integer, signed or not, or a float) or a text, which is the node's own (not copied).
struct Scalar {
  Value value;  // when not a text
  bool text = true;
  bool beyond = false;  // an integer beyond 64 bits, whose value is held as the nearest float

  Value::Kind kind() const { return text ? Value::Kind::String : value.kind(); }
};

// A node's tag and text as they are kept: plain scalars without a tag are typed where they are.
Scalar Resolve(std::string_view tag, std::string_view text);
Scalar Resolve(const DocNode& n);

// The core schema's spellings of null.
bool IsNullText(std::string_view s);

// The short tag of what a node holds ("!!str", "!!int", "!!map", ...), as messages name it.
const char* TagName(const DocNode& n);

// The line of a node, from 1, as messages name it.
std::string Line(const DocNode& n);

// The text form of a scalar mapping key: 1 -> "1", 0x10 -> "16", true -> "true", null -> "<nil>".
std::string KeyForm(const Scalar& s, std::string_view text);

// "<<" written plain (or tagged !!merge): the key whose value is merged into its mapping.
bool IsMergeKey(const DocNode& k);

}  // namespace codec::yaml::read
