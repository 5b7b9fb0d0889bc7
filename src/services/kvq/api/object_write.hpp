// Operations that write object data: a whole object (PutObject), an append to an appendable
// object, a fetch of a source address by the service, and a copy inside the service.
//
// Every function takes the sending client, bucket, key, its own arguments, the per-call
// context (null: newDefaultKvqContext()) and the option list; argument records may be null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "codec/record.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

struct PutObjectArgs {
  std::string CacheControl;
  std::string ContentDisposition;
  std::string ContentMD5;
  std::string ContentType;
  // Above 0 and below the body's size: only that many leading bytes are sent.
  int64_t ContentLength = 0;
  std::string Expires;
  std::map<std::string, std::string> UserMeta;
  std::string ContentSha256;
  std::string ContentCrc32;
  std::string StorageClass;
  // Beginning with "callback": the reply body carries the service's callback result.
  std::string Process;
  std::string CannedAcl;
  std::string ObjectTagging;
  int64_t TrafficLimit = 0;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  int64_t ObjectExpires = 0;
  std::string ContentEncoding;
  bool ForbidOverwrite = false;
  SSEHeaders Encryption;
  std::string ContentCrc64ECMA;
  std::string IfMatch;
  std::string IfNoneMatch;
};

struct CallbackResult {
  std::string Result;
};
VOKT_RECORD_DECL(CallbackResult);

struct PutObjectResult {
  CallbackResult Callback;
  // From the reply headers.
  std::string ContentCrc32;
  std::string ContentCrc32c;
  std::string StorageClass;
  std::string VersionId;
  std::string ServerSideEncryption;
  std::string ContentCrc64ECMA;
};
VOKT_RECORD_DECL(PutObjectResult);

struct AppendObjectArgs {
  int64_t Offset = 0;
  std::string CacheControl;
  std::string ContentDisposition;
  std::string ContentMD5;
  std::string ContentType;
  std::string Expires;
  std::map<std::string, std::string> UserMeta;
  std::string ContentSha256;
  std::string ContentCrc32;
  std::string StorageClass;
  int64_t TrafficLimit = 0;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  int64_t ObjectExpires = 0;
  std::string ContentEncoding;
  std::string ContentCrc64ECMA;
};

struct AppendObjectResult : ResponseCommon {
  std::string ContentMD5;
  int64_t NextAppendOffset = 0;
  std::string ContentCrc32;
  std::string ETag;
  std::string ContentCrc32c;
  std::string ContentCrc64ECMA;
};

struct FetchObjectArgs {
  std::string FetchMode;  // "sync" or "async"
  std::string StorageClass;
  std::string FetchCallBackAddress;
  int64_t ObjectExpires = 0;
  std::string ContentEncoding;
};

struct FetchObjectResult {
  std::string Code;
  std::string Message;
  std::string RequestId;
  std::string JobId;
  std::string DebugId;
  int StatusCode = 0;

  void setResponseCommon(const KvqResponse* response);
};
VOKT_RECORD_DECL(FetchObjectResult);

// Of the metadata, the copy sends CacheControl, ContentDisposition, ContentEncoding,
// ContentRange, ContentType, Expires, LastModified, ETag, ContentMD5, ContentSha256, ObjectType,
// NextAppendOffset, UserMeta, StorageClass and Encryption; its own ContentCrc32c and
// ContentCrc64ECMA replace the metadata's.
struct CopyObjectArgs : ObjectMeta {
  std::string MetadataDirective;  // "copy" or "replace"
  std::string IfMatch;
  std::string IfNoneMatch;
  std::string IfModifiedSince;
  std::string IfUnmodifiedSince;
  int64_t TrafficLimit = 0;
  std::string CannedAcl;
  std::string TaggingDirective;  // "copy" or "replace"
  std::string ObjectTagging;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  int64_t ObjectExpires = 0;
  std::string ContentCrc64ECMA;
  std::string SrcVersionId;
};

struct CopyObjectResult {
  std::string LastModified;
  std::string ETag;
  std::string VersionId;
  std::string Code;
  std::string Message;
  std::string RequestId;
  std::string DebugId;
  int StatusCode = 0;

  void setResponseCommon(const KvqResponse* response);
};
VOKT_RECORD_DECL(CopyObjectResult);

// PUT of the whole body (required). Returns the ETag without its quotes and the result from the
// reply headers (and, for a callback process, the reply body). The object key's extension
// gives the Content-Type when neither the record nor an option sets one; the body is checked
// against the service's CRC-64 of what it stored.
util::Result<std::pair<std::string, PutObjectResult>> PutObject(
    const qiz::Client& cli, const std::string& bucket, const std::string& object,
    std::shared_ptr<qiz::Body> body, const PutObjectArgs* args, const KvqContext* ctx,
    const Options& options);

// POST ?append of the body (required) at args->Offset.
util::Result<AppendObjectResult> AppendObject(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object,
                                              std::shared_ptr<qiz::Body> body,
                                              const AppendObjectArgs* args, const KvqContext* ctx,
                                              const Options& options);

// POST ?fetch: the service fetches source (a network address, passed on unchanged).
util::Result<FetchObjectResult> FetchObject(const qiz::Client& cli, const std::string& bucket,
                                            const std::string& object, const std::string& source,
                                            const FetchObjectArgs* args, const KvqContext* ctx,
                                            const Options& options);

// PUT with "x-qiz-copy-source": source is "/" bucket "/" key of the object to copy. A reply of
// success whose body names a code is the service error of that code with status 500.
util::Result<CopyObjectResult> CopyObject(const qiz::Client& cli, const std::string& bucket,
                                          const std::string& object, const std::string& source,
                                          const CopyObjectArgs* args, const KvqContext* ctx,
                                          const Options& options);

}  // namespace services::kvq::api
