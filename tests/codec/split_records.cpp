/*
 * Holds the single definition of each field table and hands out Branch's by reference, so that a
 * test elsewhere can compare its address with its own.
 */
#include "codec/split_records.hpp"

namespace codec_test::split {

// clang-format off
VOKT_RECORD_DEF(Branch,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Children, "children", codec::OmitEmpty));
// clang-format on

VOKT_RECORD_DEF(Crate, VOKT_FIELD(Items, "items"));

VOKT_RECORD_DEF(Later, VOKT_FIELD(Count, "count"));

VOKT_RECORD_DEF(Stamp, VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(Stamped, VOKT_BASE(Stamp), VOKT_FIELD(Name, "name"));

const codec::RecordInfo& BranchTableThere() { return codec::RecordOf<Branch>(); }

}  // namespace codec_test::split
