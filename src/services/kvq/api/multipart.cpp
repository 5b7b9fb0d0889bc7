/*
 * Carries out multipart uploads: one request opens an upload, others send or copy its parts, and a
 * last one completes or aborts it, with two listings to look at progress. The upload id from the
 * opening call must be passed to the later calls on that upload, and the ETag of each part is
 * needed to complete it. An operation builds a KvqRequest, adds the headers its argument record
 * asks for, applies the options after them and sends. No state is kept here between calls. The
 * tables at the end tie the records to their JSON keys.
 */
#include "services/kvq/api/multipart.hpp"

#include <fmt/format.h>

#include "qiz/errors.hpp"
#include "services/kvq/api/bucket_ops_internal.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/encoding.hpp"
#include "util/log/log.hpp"

namespace services::kvq::api {

using ops::ApplyOptions;
using ops::AttachUploadBody;
using ops::GrantHeader;
using ops::ObjectRequest;
using ops::SendAndClose;
using ops::SendAndDecode;
using ops::Switch;
using ops::TrafficLimitHeader;
using ops::TrimQuotes;

namespace {

// A part is addressed by object, upload id and part number together: part 3 of upload u1 is a PUT
// with uploadId=u1 and partNumber=3. The number goes out as given, so its range is for the caller
// or the service to settle.
KvqRequest PartRequest(const std::string& bucket, const std::string& object,
                       const std::string& uploadId, int partNumber) {
  KvqRequest req = ObjectRequest("PUT", bucket, object);
  req.SetParam("uploadId", uploadId);
  req.SetParam("partNumber", std::to_string(partNumber));
  return req;
}

// Headers of a part upload from its record.
util::Status PartHeaders(KvqRequest& req, const UploadPartArgs* args) {
  // Without a record there are no optional headers to add, and the empty status means success.
  if (args == nullptr) return {};
  setOptionalNullHeaders(req, {{"Content-Md5", args->ContentMD5},
                               {"x-qiz-content-sha256", args->ContentSha256},
                               {"x-qiz-content-crc32", args->ContentCrc32},
                               {"x-qiz-content-crc32c", args->ContentCrc32c},
                               {"x-qiz-content-crc32c-flag", Switch(args->ContentCrc32cFlag)},
                               {"x-qiz-content-crc64ecma", args->ContentCrc64ECMA}});
  // The status is handed on, so a limit that is refused ends the upload before anything is sent.
  return TrafficLimitHeader(req, args->TrafficLimit);
}

// Options, send and the part's ETag, with the CRC-64 check attached beforehand.
util::Result<std::string> SendPart(const qiz::Client& cli, KvqRequest& req, KvqResponse& resp,
                                   const KvqContext& ctx, const Options& options) {
  // Options come after the headers taken from the record, so where both touch the same header the
  // option acts last.
  VOKT_TRY(ApplyOptions(req, options));
  VOKT_TRY(ops::Send(cli, req, resp, ctx));
  // The result is in a header, so the body is closed without being read.
  closeBody(resp);
  // HTTP puts an entity tag in quotes; "9b2c" in the header is returned as plain 9b2c.
  return TrimQuotes(resp.Header("Etag"));
}

}  // namespace

// Opens the upload with a POST that carries the empty uploads key; the UploadId of the result is
// what the later calls need. A storage class or canned ACL that fails its check returns an error
// before any request is sent.
util::Result<InitiateMultipartUploadResult> InitiateMultipartUpload(
    const qiz::Client& cli, const std::string& bucket, const std::string& object,
    const std::string& contentType, const InitiateMultipartUploadArgs* args,
    const KvqContext* context, const Options& options) {
  KvqRequest req = ObjectRequest("POST", bucket, object);
  req.SetParam("uploads", "");
  KvqContext fallback;
  // ctx may refer to fallback when the caller passes no context, so fallback is declared in this
  // scope and has to live until the send is over. The other operations follow the same pattern.
  const KvqContext& ctx = contextOr(context, fallback);
  req.SetHeader("Content-Type", contentType.empty() ? "application/octet-stream" : contentType);
  if (args != nullptr) {
    setOptionalNullHeaders(req, {{"Cache-Control", args->CacheControl},
                                 {"Content-Disposition", args->ContentDisposition},
                                 {"Expires", args->Expires},
                                 {"Content-Encoding", args->ContentEncoding}});
    // Zero and negative values leave the header out.
    if (args->ObjectExpires > 0) {
      req.SetHeader("x-qiz-object-expires", std::to_string(args->ObjectExpires));
    }
    if (!args->CopySource.empty()) {
      // An object key can hold characters that don't belong in a header, such as non-ASCII text,
      // hence the encoding.
      req.SetHeader("x-qiz-copy-source", util::UriEncode(args->CopySource, false));
    }
    if (!args->GrantRead.empty()) req.SetHeader("x-qiz-grant-read", GrantHeader(args->GrantRead));
    if (!args->GrantFullControl.empty()) {
      req.SetHeader("x-qiz-grant-full-control", GrantHeader(args->GrantFullControl));
    }
    if (!args->StorageClass.empty()) {
      if (!validStorageClass(args->StorageClass)) {
        return std::unexpected(clientError("invalid storage class value: " + args->StorageClass));
      }
      req.SetHeader("x-qiz-storage-class", args->StorageClass);
    }
    if (!args->ObjectTagging.empty()) {
      // A tag string that fails the check is left out and the upload goes on, unlike a bad storage
      // class, which ends the call.
      if (auto tagging = validObjectTagging(args->ObjectTagging)) {
        req.SetHeader("x-qiz-tagging", *tagging);
      }
    }
    // Treated like the tags: a directive the check doesn't accept is dropped without an error.
    if (validMetadataDirective(args->TaggingDirective)) {
      req.SetHeader("x-qiz-tagging-directive", args->TaggingDirective);
    }
    if (!args->CannedAcl.empty()) {
      if (!validCannedAcl(args->CannedAcl)) {
        return std::unexpected(clientError("invalid canned acl value: " + args->CannedAcl));
      }
      req.SetHeader("x-qiz-acl", args->CannedAcl);
    }
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<InitiateMultipartUploadResult>(cli, req, ctx);
}

// Sends one part from a Body and returns its ETag without quotes. The caller has to keep that ETag
// with the part number, since completing the upload takes both.
util::Result<std::string> UploadPart(const qiz::Client& cli, const std::string& bucket,
                                     const std::string& object, const std::string& uploadId,
                                     int partNumber, std::shared_ptr<qiz::Body> body,
                                     const UploadPartArgs* args, const KvqContext* context,
                                     const Options& options) {
  KvqRequest req = PartRequest(bucket, object, uploadId, partNumber);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  // Tests for a missing body; a body object of length zero gets past this line.
  if (!body) return std::unexpected(clientError("upload part content should not be empty"));
  AttachUploadBody(req, body);
  KvqResponse resp;
  // The check ties this request to this response, so it is set up before the send, and the same
  // resp must go on to SendPart.
  AddCrc64Check(req, resp);
  // A tracker that fails ends the call here, before the part is sent.
  VOKT_TRY(runTrackers(req));
  VOKT_TRY(PartHeaders(req, args));
  return SendPart(cli, req, resp, ctx, options);
}

// Follows the same path as UploadPart, but makes the Body itself from a string in memory.
util::Result<std::string> UploadPartFromBytes(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object,
                                              const std::string& uploadId, int partNumber,
                                              const std::string* bytes, const UploadPartArgs* args,
                                              const KvqContext* context, const Options& options) {
  KvqRequest req = PartRequest(bucket, object, uploadId, partNumber);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  // The test is for a null pointer; a pointer to an empty string passes it with a size of 0.
  if (bytes == nullptr)
    return std::unexpected(clientError("upload part content should not be empty"));
  const auto size = static_cast<int64_t>(bytes->size());
  // With this header the server can refuse the request on its headers, before a large body is
  // transferred. That can cost an extra wait, so smaller parts go without it; a part of exactly
  // the threshold size gets it.
  if (size >= kExpectContinueThreshold) req.SetHeader("Expect", "100-continue");
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromBytesV2(*bytes, ctx.EnableCalcMd5),
                        "new body failed");
  req.SetBody(body);
  KvqResponse resp;
  AddCrc64Check(req, resp);
  VOKT_TRY(runTrackers(req));
  VOKT_TRY(PartHeaders(req, args));
  // Set again after the body and the optional headers, so an MD5 given by the caller is the last
  // value written here. Only an option applied in SendPart comes later.
  if (args != nullptr && !args->ContentMD5.empty()) req.SetHeader("Content-Md5", args->ContentMD5);
  return SendPart(cli, req, resp, ctx, options);
}

// Makes a part from an object that is already stored: the request has no body, the source is named
// in a header, and SourceRange can narrow it to a piece.
util::Result<CopyObjectResult> UploadPartCopy(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object, const std::string& source,
                                              const std::string& uploadId, int partNumber,
                                              const UploadPartCopyArgs* args,
                                              const KvqContext* context, const Options& options) {
  KvqRequest req = PartRequest(bucket, object, uploadId, partNumber);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  if (source.empty())
    return std::unexpected(clientError("upload part copy source should not be empty"));
  req.SetHeader("x-qiz-copy-source", util::UriEncode(source, false));
  if (args != nullptr) {
    // The conditions sent here are tests on the source object, not on the object being assembled.
    setOptionalNullHeaders(req, {{"x-qiz-copy-source-range", args->SourceRange},
                                 {"x-qiz-copy-source-if-match", args->IfMatch},
                                 {"x-qiz-copy-source-if-none-match", args->IfNoneMatch},
                                 {"x-qiz-copy-source-if-modified-since", args->IfModifiedSince},
                                 {"x-qiz-copy-source-if-unmodified-since", args->IfUnmodifiedSince},
                                 {"x-qiz-content-crc32c", args->ContentCrc32c},
                                 {"x-qiz-content-crc32c-flag", Switch(args->ContentCrc32cFlag)},
                                 {"x-qiz-content-crc64ecma", args->ContentCrc64ECMA}});
    VOKT_TRY(TrafficLimitHeader(req, args->TrafficLimit));
  }
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse resp;
  auto decoded = SendAndDecode<CopyObjectResult>(cli, req, resp, ctx);
  if (!decoded) return decoded;
  CopyObjectResult& result = *decoded;
  // The id from the reply header replaces the decoded one when present, so the error built below
  // carries it too.
  if (auto id = resp.Header("x-qiz-request-id"); !id.empty()) result.RequestId = id;
  // A copy can be answered with a success status and still report a failure in the body. A decoded
  // Code is therefore turned into an error, with 500 given as its status because the reply's own
  // status didn't signal one.
  if (!result.Code.empty()) {
    return std::unexpected(
        qiz::QizServiceError(result.Code, result.Message, result.RequestId, 500).ToError());
  }
  return decoded;
}

// The body is the finished JSON list of parts, for example
// {"parts":[{"partNumber":1,"eTag":"9b2c"}]}. It is sent as the caller made it: args->Parts is not
// read here, and args supplies headers and options only.
util::Result<CompleteMultipartUploadResult> CompleteMultipartUpload(
    const qiz::Client& cli, const std::string& bucket, const std::string& object,
    const std::string& uploadId, std::shared_ptr<qiz::Body> body,
    const CompleteMultipartUploadArgs* args, const KvqContext* context, const Options& options) {
  KvqRequest req = ObjectRequest("POST", bucket, object);
  req.SetParam("uploadId", uploadId);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  if (!body) return std::unexpected(clientError("upload body info should not be emtpy"));
  AttachUploadBody(req, body);
  // A copy, because the expiry and the two conditions from args are appended to it. They stand
  // behind the caller's own options and so are applied after them.
  Options all = options;
  if (args != nullptr) {
    // User metadata that is refused ends the call before the upload is completed.
    VOKT_TRY(setUserMetadata(req, &args->UserMeta));
    setOptionalNullHeaders(req, {{"x-qiz-process", args->Process},
                                 {"x-qiz-content-crc32", args->ContentCrc32},
                                 {"x-qiz-content-crc32c", args->ContentCrc32c},
                                 {"x-qiz-content-crc32c-flag", Switch(args->ContentCrc32cFlag)},
                                 {"x-qiz-content-crc64ecma", args->ContentCrc64ECMA}});
    all.push_back(api::ObjectExpires(args->ObjectExpires));
    all.push_back(api::IfMatch(args->IfMatch));
    all.push_back(api::IfNoneMatch(args->IfNoneMatch));
  }
  VOKT_TRY(ApplyOptions(req, all));
  KvqResponse resp;
  auto decoded = SendAndDecode<CompleteMultipartUploadResult>(cli, req, resp, ctx);
  if (!decoded) return decoded;
  CompleteMultipartUploadResult& result = *decoded;
  // These four values arrive in reply headers and are marked codec::NoJson in the table, so
  // decoding leaves them empty and they are filled in here. A failure is just logged, since by now
  // the reply has been decoded as a success.
  if (auto st =
          handleGetOptions(resp, {getHeader("x-qiz-content-crc32", &result.ContentCrc32),
                                  getHeader("x-qiz-content-crc32c", &result.ContentCrc32c),
                                  getHeader("x-qiz-version-id", &result.VersionId),
                                  getHeader("x-qiz-content-crc64ecma", &result.ContentCrc64ECMA)});
      !st) {
    util::log::Warnf("Handle get options error: {}", st.error().message());
  }
  // Runs only when the caller gave a CRC-32C. The two are compared as text, so "123" and "0123"
  // differ, and a value that never arrived in the reply counts as a mismatch too.
  if (args != nullptr && !args->ContentCrc32c.empty() &&
      args->ContentCrc32c != result.ContentCrc32c) {
    const std::string msg = fmt::format("crc32 is inconsistence, client: {}, server: {}",
                                        args->ContentCrc32c, result.ContentCrc32c);
    util::Error err = util::Error::Wrap(msg, clientError(msg));
    // The service has already answered the completion at this point, so the decoded result travels
    // with the error and the caller can still read its VersionId or ETag.
    err.SetDetail(result);
    return std::unexpected(std::move(err));
  }
  return decoded;
}

// Gives up the upload named by uploadId. That parameter makes the DELETE address the upload;
// without it the request would name the object itself.
util::Status AbortMultipartUpload(const qiz::Client& cli, const std::string& bucket,
                                  const std::string& object, const std::string& uploadId,
                                  const KvqContext* context, const Options& options) {
  KvqRequest req = ObjectRequest("DELETE", bucket, object);
  req.SetParam("uploadId", uploadId);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, ctx);
}

// Returns one page of the parts received so far. While IsTruncated is true, a further call with
// NextPartNumberMarker as the PartNumberMarker continues the list.
util::Result<ListPartsResult> ListParts(const qiz::Client& cli, const std::string& bucket,
                                        const std::string& object, const std::string& uploadId,
                                        const ListPartsArgs* args, const KvqContext* context,
                                        const Options& options) {
  KvqRequest req = ObjectRequest("GET", bucket, object);
  req.SetParam("uploadId", uploadId);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  if (args != nullptr) {
    if (!args->PartNumberMarker.empty()) req.SetParam("partNumberMarker", args->PartNumberMarker);
    // Zero or less sends no limit and leaves the page size to the service.
    if (args->MaxParts > 0) req.SetParam("maxParts", std::to_string(args->MaxParts));
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<ListPartsResult>(cli, req, ctx);
}

// Lists the unfinished uploads of a bucket, one page at a time; NextKeyMarker becomes the
// KeyMarker of the next call. There is no object key, so the request is put together here instead
// of by ObjectRequest.
util::Result<ListMultipartUploadsResult> ListMultipartUploads(const qiz::Client& cli,
                                                              const std::string& bucket,
                                                              const ListMultipartUploadsArgs* args,
                                                              const KvqContext* context,
                                                              const Options& options) {
  KvqRequest req;
  req.SetUri(getBucketUri(bucket));
  req.SetMethod("GET");
  req.SetBucket(bucket);
  // The same empty key that opens an upload when POSTed to an object asks for the list when sent
  // with GET to the bucket.
  req.SetParam("uploads", "");
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  if (args != nullptr) {
    if (!args->Delimiter.empty()) req.SetParam("delimiter", args->Delimiter);
    if (!args->KeyMarker.empty()) req.SetParam("keyMarker", args->KeyMarker);
    if (args->MaxUploads > 0) req.SetParam("maxUploads", std::to_string(args->MaxUploads));
    if (!args->Prefix.empty()) req.SetParam("prefix", args->Prefix);
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<ListMultipartUploadsResult>(cli, req, ctx);
}

// ---- Field tables of the records of multipart.hpp -----------------------------------------------

// clang-format off
VOKT_RECORD_DEF(InitiateMultipartUploadResult,
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(UploadId, "uploadId"));
// clang-format on

VOKT_RECORD_DEF(UploadInfoType, VOKT_FIELD(PartNumber, "partNumber"), VOKT_FIELD(ETag, "eTag"));

// Parts is the sole entry. Members that travel as headers or options, such as ContentCrc32c and
// IfMatch, have none, so encoding this record yields just the list that completes an upload.
VOKT_RECORD_DEF(CompleteMultipartUploadArgs, VOKT_FIELD(Parts, "parts"));

// clang-format off
VOKT_RECORD_DEF(CompleteMultipartUploadResult,
    VOKT_FIELD(Location, "location"),
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(ETag, "eTag"),
    VOKT_FIELD(ContentCrc32, codec::NoJson),
    VOKT_FIELD(ContentCrc32c, codec::NoJson),
    VOKT_FIELD(VersionId, codec::NoJson),
    VOKT_FIELD(ContentCrc64ECMA, codec::NoJson));
// clang-format on

VOKT_RECORD_DEF(OwnerType, VOKT_FIELD(Id, "id"), VOKT_FIELD(DisplayName, "displayName"));

// clang-format off
VOKT_RECORD_DEF(ListPartType,
    VOKT_FIELD(PartNumber, "partNumber"),
    VOKT_FIELD(LastModified, "lastModified"),
    VOKT_FIELD(ETag, "eTag"),
    VOKT_FIELD(Size, "size"));

// No field has OmitEmpty, so encoding the record would write zeros and empty strings as well.
VOKT_RECORD_DEF(ListPartsResult,
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(UploadId, "uploadId"),
    VOKT_FIELD(Initiated, "initiated"),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(StorageClass, "storageClass"),
    VOKT_FIELD(PartNumberMarker, "partNumberMarker"),
    VOKT_FIELD(NextPartNumberMarker, "nextPartNumberMarker"),
    VOKT_FIELD(MaxParts, "maxParts"),
    VOKT_FIELD(IsTruncated, "isTruncated"),
    VOKT_FIELD(Parts, "parts"));
// clang-format on

VOKT_RECORD_DEF(PrefixType, VOKT_FIELD(Prefix, "prefix"));

// clang-format off
VOKT_RECORD_DEF(ListMultipartUploadsType,
    VOKT_FIELD(Key, "key"),
    VOKT_FIELD(UploadId, "uploadId"),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(Initiated, "initiated"),
    VOKT_FIELD(StorageClass, "storageClass", codec::OmitEmpty));

// commonPrefixes holds PrefixType records, so an entry reads {"prefix":"a/"} and is not a bare
// string.
VOKT_RECORD_DEF(ListMultipartUploadsResult,
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(CommonPrefixes, "commonPrefixes"),
    VOKT_FIELD(Delimiter, "delimiter"),
    VOKT_FIELD(Prefix, "prefix"),
    VOKT_FIELD(IsTruncated, "isTruncated"),
    VOKT_FIELD(KeyMarker, "keyMarker"),
    VOKT_FIELD(MaxUploads, "maxUploads"),
    VOKT_FIELD(NextKeyMarker, "nextKeyMarker"),
    VOKT_FIELD(Uploads, "uploads"));
// clang-format on

}  // namespace services::kvq::api
