// Records whose field tables are declared here and defined once, in split_records.cpp, the way
// the records of src/ are: a recursive record, a list of a record defined further down, and a
// base class embedded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace codec_test::split {

struct Branch {
  std::string Name;
  std::optional<std::vector<Branch>> Children;
};
VOKT_RECORD_DECL(Branch);

struct Later;  // defined below, after the record that lists it

struct Crate {
  std::vector<Later> Items;
};
VOKT_RECORD_DECL(Crate);

struct Later {
  int Count = 0;
};
VOKT_RECORD_DECL(Later);

struct Stamp {
  std::string RequestId;
};
VOKT_RECORD_DECL(Stamp);

struct Stamped : Stamp {
  std::string Name;
};
VOKT_RECORD_DECL(Stamped);

// The tables as split_records.cpp sees them, to compare with what other files get.
const codec::RecordInfo& BranchTableThere();

}  // namespace codec_test::split
