// The fuzz targets' widest record: every kind of the test records in one document, so that one
// reading exercises all of them. Included by one source of each target.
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

}  // namespace fuzzing
