// The fuzz targets' widest records: every kind of the test records in one document, so that one
// reading exercises all of them, and every kind the YAML record reader takes. Included by one
// source of each target.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/records.hpp"

namespace fuzzing {

using namespace codec_test;

struct Everything {
  Kinds kinds;
  Omits omits;
  Result result;
  Detail detail;
  std::optional<std::vector<Node>> nodes;
  std::map<std::string, std::vector<std::optional<Label>>> deep;
};
// clang-format off
VOKT_RECORD(Everything, VOKT_FIELD(kinds, "kinds"), VOKT_FIELD(omits, "omits"),
            VOKT_FIELD(result, "result"), VOKT_FIELD(detail, "detail"),
            VOKT_FIELD(nodes, "nodes"), VOKT_FIELD(deep, "deep"));
// clang-format on

// What the YAML record reader takes: the kinds of job files (flags, integers of 32 and 64 bits,
// texts, optionals, lists, maps, records, embedding).
struct FileKinds {
  bool Flag = false;
  int32_t I32 = 0;
  int64_t I64 = 0;
  std::string Text;
  std::optional<int64_t> OptInt;
  std::optional<bool> OptFlag;
  std::optional<std::vector<std::string>> Lines;
  std::vector<Label> Tags;
  std::map<std::string, std::string> Env;
  std::map<std::string, Label> ByRole;
  std::optional<Label> Parent;
};
struct EveryFileKind {
  FileKinds kinds;
  Result result;
  Detail detail;
  std::optional<std::vector<Node>> nodes;
  std::map<std::string, std::vector<std::optional<Label>>> deep;
};
// clang-format off
VOKT_RECORD(FileKinds, VOKT_FIELD(Flag, "flag"), VOKT_FIELD(I32, "i32"), VOKT_FIELD(I64, "i64"),
            VOKT_FIELD(Text, "text"), VOKT_FIELD(OptInt, "optInt"), VOKT_FIELD(OptFlag, "optFlag"),
            VOKT_FIELD(Lines, "lines"), VOKT_FIELD(Tags, "tags"), VOKT_FIELD(Env, "env"),
            VOKT_FIELD(ByRole, "byRole"), VOKT_FIELD(Parent, "parent"));
VOKT_RECORD(EveryFileKind, VOKT_FIELD(kinds, "kinds"), VOKT_FIELD(result, "result"),
            VOKT_FIELD(detail, "detail"), VOKT_FIELD(nodes, "nodes"), VOKT_FIELD(deep, "deep"));
// clang-format on

}  // namespace fuzzing
