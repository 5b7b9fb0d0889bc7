// Multipart upload: open an upload, store numbered parts (from a stream, from bytes, or by
// copying a range of an existing object), join them, discard the upload, and list parts and
// unfinished uploads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/object_write.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

struct InitiateMultipartUploadArgs {
  std::string CacheControl;
  std::string ContentDisposition;
  std::string Expires;
  std::string StorageClass;
  std::string ObjectTagging;
  std::string TaggingDirective;
  std::string CannedAcl;
  std::string CopySource;
  std::vector<std::string> GrantRead;
  std::vector<std::string> GrantFullControl;
  int64_t ObjectExpires = 0;
  std::string ContentEncoding;
  // Not sent at initiation; the parallel upload carries them to the completion.
  std::string IfMatch;
  std::string IfNoneMatch;
};

struct InitiateMultipartUploadResult : ResponseCommon {
  std::string Bucket;
  std::string Key;
  std::string UploadId;
};
VOKT_RECORD_DECL(InitiateMultipartUploadResult);

struct UploadPartArgs {
  std::string ContentMD5;
  std::string ContentSha256;
  std::string ContentCrc32;
  int64_t TrafficLimit = 0;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  std::string ContentCrc64ECMA;
};

struct UploadPartCopyArgs {
  std::string SourceRange;  // "bytes=first-last"
  std::string IfMatch;
  std::string IfNoneMatch;
  std::string IfModifiedSince;
  std::string IfUnmodifiedSince;
  int64_t TrafficLimit = 0;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  std::string ContentCrc64ECMA;
};

struct UploadInfoType {
  int PartNumber = 0;
  std::string ETag;
};
VOKT_RECORD_DECL(UploadInfoType);

// Only Parts is JSON (the completion body); the rest goes into headers.
struct CompleteMultipartUploadArgs {
  std::vector<UploadInfoType> Parts;
  std::map<std::string, std::string> UserMeta;
  std::string Process;
  std::string ContentCrc32;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  int64_t ObjectExpires = 0;
  std::string ContentCrc64ECMA;
  std::string IfMatch;
  std::string IfNoneMatch;
};
VOKT_RECORD_DECL(CompleteMultipartUploadArgs);

struct CompleteMultipartUploadResult : ResponseCommon {
  std::string Location;
  std::string Bucket;
  std::string Key;
  std::string ETag;
  // From the reply headers.
  std::string ContentCrc32;
  std::string ContentCrc32c;
  std::string VersionId;
  std::string ContentCrc64ECMA;
};
VOKT_RECORD_DECL(CompleteMultipartUploadResult);

struct OwnerType {
  std::string Id;
  std::string DisplayName;
};
VOKT_RECORD_DECL(OwnerType);

struct ListPartsArgs {
  int MaxParts = 0;
  std::string PartNumberMarker;
};

struct ListPartType {
  int PartNumber = 0;
  std::string LastModified;
  std::string ETag;
  int64_t Size = 0;
};
VOKT_RECORD_DECL(ListPartType);

struct ListPartsResult : ResponseCommon {
  std::string Bucket;
  std::string Key;
  std::string UploadId;
  std::string Initiated;
  OwnerType Owner;
  std::string StorageClass;
  int PartNumberMarker = 0;
  int NextPartNumberMarker = 0;
  int MaxParts = 0;
  bool IsTruncated = false;
  std::vector<ListPartType> Parts;
};
VOKT_RECORD_DECL(ListPartsResult);

struct ListMultipartUploadsArgs {
  std::string Delimiter;
  std::string KeyMarker;
  int MaxUploads = 0;
  std::string Prefix;
};

struct PrefixType {
  std::string Prefix;
};
VOKT_RECORD_DECL(PrefixType);

struct ListMultipartUploadsType {
  std::string Key;
  std::string UploadId;
  OwnerType Owner;
  std::string Initiated;
  std::string StorageClass;
};
VOKT_RECORD_DECL(ListMultipartUploadsType);

struct ListMultipartUploadsResult : ResponseCommon {
  std::string Bucket;
  std::vector<PrefixType> CommonPrefixes;
  std::string Delimiter;
  std::string Prefix;
  bool IsTruncated = false;
  std::string KeyMarker;
  int MaxUploads = 0;
  std::string NextKeyMarker;
  std::vector<ListMultipartUploadsType> Uploads;
};
VOKT_RECORD_DECL(ListMultipartUploadsResult);

// POST ?uploads; an empty content type is sent as "application/octet-stream".
util::Result<InitiateMultipartUploadResult> InitiateMultipartUpload(
    const qiz::Client& cli, const std::string& bucket, const std::string& object,
    const std::string& contentType, const InitiateMultipartUploadArgs* args, const KvqContext* ctx,
    const Options& options);

// PUT ?uploadId&partNumber of the body (required); returns the part's ETag. The part is
// checked against the service's CRC-64.
util::Result<std::string> UploadPart(const qiz::Client& cli, const std::string& bucket,
                                     const std::string& object, const std::string& uploadId,
                                     int partNumber, std::shared_ptr<qiz::Body> body,
                                     const UploadPartArgs* args, const KvqContext* ctx,
                                     const Options& options);

// As UploadPart over bytes (null: none given; empty: a part of size 0); the Content-MD5 only
// when the context asks for it.
util::Result<std::string> UploadPartFromBytes(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object,
                                              const std::string& uploadId, int partNumber,
                                              const std::string* bytes, const UploadPartArgs* args,
                                              const KvqContext* ctx, const Options& options);

// PUT ?uploadId&partNumber with "x-qiz-copy-source" ("/" bucket "/" key of the source).
util::Result<CopyObjectResult> UploadPartCopy(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object, const std::string& source,
                                              const std::string& uploadId, int partNumber,
                                              const UploadPartCopyArgs* args, const KvqContext* ctx,
                                              const Options& options);

// POST ?uploadId with the part list body (required). A record's ContentCrc32c that the reply
// does not confirm fails with the QizClientError "crc32 is inconsistence, client: %s, server: %s";
// the object is complete at the service all the same, and the error carries the result as its
// detail (err.As<CompleteMultipartUploadResult>()).
util::Result<CompleteMultipartUploadResult> CompleteMultipartUpload(
    const qiz::Client& cli, const std::string& bucket, const std::string& object,
    const std::string& uploadId, std::shared_ptr<qiz::Body> body,
    const CompleteMultipartUploadArgs* args, const KvqContext* ctx, const Options& options);

// DELETE ?uploadId.
util::Status AbortMultipartUpload(const qiz::Client& cli, const std::string& bucket,
                                  const std::string& object, const std::string& uploadId,
                                  const KvqContext* ctx, const Options& options);

// GET ?uploadId[&partNumberMarker][&maxParts].
util::Result<ListPartsResult> ListParts(const qiz::Client& cli, const std::string& bucket,
                                        const std::string& object, const std::string& uploadId,
                                        const ListPartsArgs* args, const KvqContext* ctx,
                                        const Options& options);

// GET /bucket?uploads[&delimiter][&keyMarker][&maxUploads][&prefix].
util::Result<ListMultipartUploadsResult> ListMultipartUploads(const qiz::Client& cli,
                                                              const std::string& bucket,
                                                              const ListMultipartUploadsArgs* args,
                                                              const KvqContext* ctx,
                                                              const Options& options);

}  // namespace services::kvq::api
