// Wire records of the operations on existing objects (multiple delete, access control lists,
// symbolic links, tags) and of the browser-form upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/value.hpp"
#include "services/kvq/api/bucket_records.hpp"

namespace services::kvq::api {

// ---------------------------------------------------------------------------------------------
// Multiple delete.

struct DeleteObjectArgs {
  std::string Key;
};
VOKT_RECORD_DECL(DeleteObjectArgs);

struct DeleteMultipleObjectsArgs {
  std::vector<DeleteObjectArgs> Objects;
};
VOKT_RECORD_DECL(DeleteMultipleObjectsArgs);

// One object the service could not delete.
struct DeleteObjectResult {
  std::string Key;
  std::string Code;
  std::string Message;
};
VOKT_RECORD_DECL(DeleteObjectResult);

struct DeleteMultipleObjectsResult : ResponseCommon {
  std::vector<DeleteObjectResult> Errors;
};
VOKT_RECORD_DECL(DeleteMultipleObjectsResult);

// ---------------------------------------------------------------------------------------------
// Object access control lists.

struct GetObjectAclResult : ResponseCommon {
  std::vector<GrantType> AccessControlList;
};
VOKT_RECORD_DECL(GetObjectAclResult);

// The grants body of an object ACL put.
struct PutObjectAclArgs {
  std::vector<GrantType> AccessControlList;
};
VOKT_RECORD_DECL(PutObjectAclArgs);

// ---------------------------------------------------------------------------------------------
// Symbolic links (headers only, never JSON).

struct PutSymlinkArgs {
  std::string ForbidOverwrite;  // "true", "false" or ""
  std::string StorageClass;
  std::map<std::string, std::string> UserMeta;
  std::string SymlinkBucket;  // the target's bucket when it is not the link's
  std::string ContentType;    // not sent
};

// ---------------------------------------------------------------------------------------------
// Object tags: a put sends lists of key/value pairs, a read answers with one object per set.

struct ObjectTag {
  std::string Key;
  std::string Value;
};
VOKT_RECORD_DECL(ObjectTag);

struct ObjectTags {
  std::vector<ObjectTag> TagInfo;
};
VOKT_RECORD_DECL(ObjectTags);

struct PutObjectTagArgs {
  std::vector<api::ObjectTags> ObjectTags;
};
VOKT_RECORD_DECL(PutObjectTagArgs);

struct TagSet {
  std::map<std::string, codec::Value> TagInfo;
};
VOKT_RECORD_DECL(TagSet);

struct GetObjectTagResult {
  std::string Code;
  std::string Message;
  std::vector<api::TagSet> TagSet;
};
VOKT_RECORD_DECL(GetObjectTagResult);

// ---------------------------------------------------------------------------------------------
// Browser-form upload.

struct PostObjectArgs {
  std::chrono::nanoseconds Expiration{0};  // validity of the upload policy from now
  int64_t ContentLengthLower = 0;
  int64_t ContentLengthUpper = 0;
};

// Filled from reply headers.
struct PostObjectResult : ResponseCommon {
  std::string ETag;
  std::string ContentMD5;
  std::string ContentCrc32;
};

}  // namespace services::kvq::api
