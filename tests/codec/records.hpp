// Records used by the codec tests: every kind, policy and option of the field tables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"
#include "codec/yaml.hpp"
#include "support/values.hpp"

namespace codec_test {

struct Label {
  std::string Key, Value;
};
VOKT_RECORD(Label, VOKT_FIELD(Key, "key"), VOKT_FIELD(Value, "value"));

struct Meta {
  std::string RequestId;
  std::string Code;
};
VOKT_RECORD(Meta, VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Code, "code"));

struct Node {
  std::string Name;
  std::optional<std::vector<Node>> Children;
};
VOKT_RECORD(Node, VOKT_FIELD(Name, "name"), VOKT_FIELD(Children, "children"));

struct Kinds {
  bool Flag = false;
  int32_t I32 = 0;
  int64_t I64 = 0;
  uint32_t U32 = 0;
  float F32 = 0;
  double F64 = 0;
  std::string Text;
  std::optional<int64_t> OptInt;
  std::optional<std::string> OptText;
  std::vector<Label> Tags;
  std::optional<std::vector<Label>> Labels;
  std::optional<std::map<std::string, std::string>> Env;
  std::map<std::string, Label> ByRole;
  std::vector<std::optional<std::string>> Slots;
  std::optional<Label> Parent;
  codec::Time At;
  codec::Value Any;
};
// clang-format off
VOKT_RECORD(Kinds,
    VOKT_FIELD(Flag, "flag"),
    VOKT_FIELD(I32, "i32"),
    VOKT_FIELD(I64, "i64"),
    VOKT_FIELD(U32, "u32"),
    VOKT_FIELD(F32, "f32"),
    VOKT_FIELD(F64, "f64"),
    VOKT_FIELD(Text, "text"),
    VOKT_FIELD(OptInt, "optInt"),
    VOKT_FIELD(OptText, "optText"),
    VOKT_FIELD(Tags, "tags"),
    VOKT_FIELD(Labels, "labels"),
    VOKT_FIELD(Env, "env"),
    VOKT_FIELD(ByRole, "byRole"),
    VOKT_FIELD(Slots, "slots"),
    VOKT_FIELD(Parent, "parent"),
    VOKT_FIELD(At, "at"),
    VOKT_FIELD(Any, "any"));
// clang-format on

// Omit policies on every kind.
struct Omits {
  std::string AlwaysText;
  std::string EmptyText;
  bool EmptyFlag = false;
  int32_t EmptyInt = 0;
  double EmptyFloat = 0;
  std::optional<int64_t> SetInt;
  std::optional<bool> SetFlag;
  std::optional<int64_t> EmptyOptInt;
  std::vector<std::string> EmptyList;
  std::optional<std::vector<std::string>> EmptyOptList;
  std::optional<std::map<std::string, int32_t>> EmptyOptMap;
  Label EmptyRecord;
  std::optional<Label> EmptyOptRecord;
  codec::Time EmptyTime;
  codec::Value EmptyValue;
};
// clang-format off
VOKT_RECORD(Omits,
    VOKT_FIELD(AlwaysText, "alwaysText", codec::Always),
    VOKT_FIELD(EmptyText, "emptyText", codec::OmitEmpty),
    VOKT_FIELD(EmptyFlag, "emptyFlag", codec::OmitEmpty),
    VOKT_FIELD(EmptyInt, "emptyInt", codec::OmitEmpty),
    VOKT_FIELD(EmptyFloat, "emptyFloat", codec::OmitEmpty),
    VOKT_FIELD(SetInt, "setInt", codec::WhenSet),
    VOKT_FIELD(SetFlag, "setFlag", codec::WhenSet),
    VOKT_FIELD(EmptyOptInt, "emptyOptInt", codec::OmitEmpty),
    VOKT_FIELD(EmptyList, "emptyList", codec::OmitEmpty),
    VOKT_FIELD(EmptyOptList, "emptyOptList", codec::OmitEmpty),
    VOKT_FIELD(EmptyOptMap, "emptyOptMap", codec::OmitEmpty),
    VOKT_FIELD(EmptyRecord, "emptyRecord", codec::OmitEmpty),
    VOKT_FIELD(EmptyOptRecord, "emptyOptRecord", codec::OmitEmpty),
    VOKT_FIELD(EmptyTime, "emptyTime", codec::OmitEmpty),
    VOKT_FIELD(EmptyValue, "emptyValue", codec::OmitEmpty));
// clang-format on

// Embedding, keys of its own, keys left out, YAML keys.
struct Result {
  std::string Name;
  Meta meta;  // embedded member: its keys sit beside name and total
  int32_t Total = 0;
  std::string Code;  // shadows meta's "code" in JSON
  std::string Hidden;
  std::string Note;
  std::string Agent;
  std::string ViaJson;
};
// clang-format off
VOKT_RECORD(Result,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(meta, codec::Embedded),
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Hidden, codec::NoJson),
    VOKT_FIELD(Note, "note", codec::Yaml("noteText")),
    VOKT_FIELD(Agent, "agent", codec::NoYaml),
    VOKT_FIELD(ViaJson, "viaJson", codec::YamlAsJson));
// clang-format on

// A base class standing for the embedded record.
struct Detail : Meta {
  std::vector<std::string> Pods;
};
VOKT_RECORD(Detail, VOKT_BASE(Meta), VOKT_FIELD(Pods, "pods"));

// Keys from member names only (matched ignoring case), like an error body.
struct ServiceError {
  std::string Code;
  std::string Message;
  std::string RequestId;
  int32_t StatusCode = 0;
};
// clang-format off
VOKT_RECORD(ServiceError, VOKT_FIELD(Code), VOKT_FIELD(Message), VOKT_FIELD(RequestId),
            VOKT_FIELD(StatusCode));
// clang-format on

using testsupport::JsonOf;
using testsupport::Member;
using testsupport::SameValue;

// A YAML text's first document read into a record: parsed, then walked along its field table.
template <class T>
util::Status DecodeYamlText(std::string_view text, T& out) {
  codec::yaml::tree::Document doc;
  VOKT_TRY(codec::yaml::tree::Parse(text, doc));
  return codec::yaml::Decode(doc, out);
}

// A YAML text's first document as a generic value.
inline util::Result<codec::Value> DecodeYamlValue(std::string_view text) {
  codec::yaml::tree::Document doc;
  VOKT_TRY(codec::yaml::tree::Parse(text, doc));
  return codec::yaml::DecodeValue(doc);
}

}  // namespace codec_test
