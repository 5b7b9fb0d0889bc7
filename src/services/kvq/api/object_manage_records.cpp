// Field tables of the records of object_manage_records.hpp.
#include "services/kvq/api/object_manage_records.hpp"

namespace services::kvq::api {

VOKT_RECORD_DEF(DeleteObjectArgs, VOKT_FIELD(Key, "key"));

VOKT_RECORD_DEF(DeleteMultipleObjectsArgs, VOKT_FIELD(Objects, "objects"));

// clang-format off
VOKT_RECORD_DEF(DeleteObjectResult,
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Message, "message"));

// The table lists only Errors. The members inherited from ResponseCommon are not named in it, so
// this table does not map them to JSON.
VOKT_RECORD_DEF(DeleteMultipleObjectsResult,
    VOKT_FIELD(Errors, "errors"));

VOKT_RECORD_DEF(GetObjectAclResult,
    VOKT_FIELD(AccessControlList, "accessControlList"));
// clang-format on

VOKT_RECORD_DEF(PutObjectAclArgs, VOKT_FIELD(AccessControlList, "accessControlList"));

// clang-format off
VOKT_RECORD_DEF(ObjectTag,
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(Value, "value"));
// clang-format on

VOKT_RECORD_DEF(ObjectTags, VOKT_FIELD(TagInfo, "tagInfo"));

// The wire key differs from the member: ObjectTags goes out as "tagSet", the same key under which
// GetObjectTagResult reads its sets back.
VOKT_RECORD_DEF(PutObjectTagArgs, VOKT_FIELD(ObjectTags, "tagSet"));

// Shares the "tagInfo" key with ObjectTags but holds a map here, not a list of pairs.
VOKT_RECORD_DEF(TagSet, VOKT_FIELD(TagInfo, "tagInfo", codec::OmitEmpty));

// clang-format off
VOKT_RECORD_DEF(GetObjectTagResult,
    VOKT_FIELD(Code, "code", codec::OmitEmpty),
    VOKT_FIELD(Message, "message", codec::OmitEmpty),
    VOKT_FIELD(TagSet, "tagSet", codec::OmitEmpty));
// clang-format on

}  // namespace services::kvq::api
