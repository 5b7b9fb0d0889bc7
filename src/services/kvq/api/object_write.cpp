/*
 * Stores objects by upload, append, server-side fetch and copy. An operation builds its request
 * from an optional record, checks the values it cares about, applies the options and only then
 * sends, so a failed check leaves the service untouched. PutObject turns much of its record into
 * options placed behind the caller's, whereas the others set headers directly and run the caller's
 * options last. The results come from different places: append reads reply headers, fetch and copy
 * decode a JSON body, and put reads headers plus a body when a callback was asked for.
 */
#include "services/kvq/api/object_write.hpp"

#include <charconv>

#include <fmt/format.h>

#include "qiz/errors.hpp"
#include "services/kvq/api/bucket_ops_internal.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/encoding.hpp"
#include "util/log/log.hpp"

namespace services::kvq::api {

using ops::ApplyOptions;
using ops::AttachUploadBody;
using ops::ObjectRequest;
using ops::SendAndDecode;
using ops::Switch;
using ops::TrafficLimitHeader;
using ops::TrimQuotes;

namespace {

// PutObject's own form of this failure, a plain error and not a client error. Append and copy
// leave the check to TrafficLimitHeader.
util::Error TrafficLimitError(int64_t limit) {
  return util::Error(fmt::format("TrafficLimit must between {} ~ {}, current value:{}",
                                 kMinTrafficLimit, kMaxTrafficLimit, limit));
}

// Zero and negative limits count as not set and pass. Both bounds are themselves allowed, so
// kMinTrafficLimit and kMaxTrafficLimit pass too.
bool TrafficLimitOutOfRange(int64_t limit) {
  return limit > 0 && (limit < kMinTrafficLimit || limit > kMaxTrafficLimit);
}

// The storage class and traffic limit checks of append, fetch and copy: client errors.
util::Status StorageClassHeader(KvqRequest& req, const std::string& cls) {
  // An empty class means none was asked for: no header is sent and nothing is checked.
  if (cls.empty()) return {};
  if (!validStorageClass(cls)) {
    return std::unexpected(clientError("invalid storage class value: " + cls));
  }
  req.SetHeader("x-qiz-storage-class", cls);
  return {};
}

// Zero or a negative number of days means no expiry was asked for, and it is skipped without an
// error. 30 is sent as "30".
void ObjectExpiresHeader(KvqRequest& req, int64_t days) {
  if (days > 0) req.SetHeader("x-qiz-object-expires", std::to_string(days));
}

// The optional headers that put, append and copy all take from their record, under the same
// names: the object's own metadata, its digests and, in put's and copy's records, its
// server-side encryption (append has none: those entries stay empty and go out as nothing).
template <class Args>
void ObjectWriteHeaders(KvqRequest& req, const Args& args) {
  // Stands in for the encryption entries of a record that has none. It is a local of the whole
  // function because sse points to it until the headers are set.
  const SSEHeaders none;
  const SSEHeaders* sse = &none;
  // Decided at compile time for each record type, so a type without an Encryption member still
  // compiles and sse stays on the empty set.
  if constexpr (requires { args.Encryption; }) sse = &args.Encryption;
  setOptionalNullHeaders(req,
                         {
                             {"Cache-Control", args.CacheControl},
                             {"Content-Disposition", args.ContentDisposition},
                             {"Content-Encoding", args.ContentEncoding},
                             {"Content-Type", args.ContentType},
                             {"Expires", args.Expires},
                             {"x-qiz-content-sha256", args.ContentSha256},
                             {"x-qiz-content-crc32c", args.ContentCrc32c},
                             {"x-qiz-content-crc32c-flag", Switch(args.ContentCrc32cFlag)},
                             {"x-qiz-content-crc64ecma", args.ContentCrc64ECMA},
                             {"x-qiz-server-side-encryption", sse->ServerSideEncryption},
                             {"x-qiz-server-side-encryption-customer-key", sse->SSECKey},
                             {"x-qiz-server-side-encryption-kvq-kms-key-id", sse->SSEKmsKeyId},
                             {"x-qiz-server-side-encryption-customer-key-md5", sse->SSECKeyMD5},
                         });
}

}  // namespace

// Leaves the record as it is when the reply's metadata is not ready. DebugId and StatusCode are
// NoJson in the field table, so the JSON body does not supply them, while RequestId can also be
// decoded from it.
void FetchObjectResult::setResponseCommon(const KvqResponse* response) {
  if (!responseMetadataReady(response)) return;
  RequestId = response->RequestId();
  DebugId = response->DebugId();
  StatusCode = response->StatusCode();
}

// Works as in FetchObjectResult. StatusCode is that of the HTTP reply, which can report success
// although the body holds an error code; CopyObject checks for that separately.
void CopyObjectResult::setResponseCommon(const KvqResponse* response) {
  if (!responseMetadataReady(response)) return;
  RequestId = response->RequestId();
  DebugId = response->DebugId();
  StatusCode = response->StatusCode();
}

// ---------------------------------------------------------------------------------------------
// PutObject

util::Result<std::pair<std::string, PutObjectResult>> PutObject(
    const qiz::Client& cli, const std::string& bucket, const std::string& object,
    std::shared_ptr<qiz::Body> body, const PutObjectArgs* args, const KvqContext* context,
    const Options& options) {
  KvqRequest req = ObjectRequest("PUT", bucket, object);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);

  // Must come before the record is handled, because the length checks below read the body's size.
  if (!body) return std::unexpected(clientError("PutObject body should not be emtpy"));
  AttachUploadBody(req, body);

  // Gathers the caller's options first and the record's after them. ApplyOptions receives the
  // joined list once the direct headers are in place.
  Options all = options;
  // Remembers whether the reply will hold a JSON body that has to be parsed.
  bool callback = false;
  if (args != nullptr) {
    ObjectWriteHeaders(req, *args);
    setOptionalNullHeaders(req, {{"x-qiz-content-crc32", args->ContentCrc32},
                                 {"x-qiz-forbid-overwrite", Switch(args->ForbidOverwrite)}});
    // With a body of 10 bytes, a ContentLength of 12 fails here, 4 sends only the first four
    // bytes, and 10 or 0 sends the whole body.
    if (args->ContentLength > body->Size()) {
      return std::unexpected(clientError(fmt::format("ContentLength {} is bigger than body size {}",
                                                     args->ContentLength, body->Size())));
    }
    // An equal length needs no new body, and zero means the length was not given.
    if (args->ContentLength > 0 && args->ContentLength < body->Size()) {
      if (!body->Stream()) return std::unexpected(clientError("PutObject body has no stream"));
      auto shortened = qiz::NewBodyFromSizedReaderV2(*body->Stream(), args->ContentLength, false);
      if (!shortened) return std::unexpected(clientError(shortened.error().message()));
      // The digest of the whole body does not describe the bytes sent; the record's ContentMD5,
      // applied as an option below, may name the right one.
      req.DelHeader("Content-Md5");
      // The declared length has to agree with the shortened body set on the next line, not with
      // the size of the original one.
      req.SetHeader("Content-Length", std::to_string(args->ContentLength));
      req.SetBody(*shortened);
    }
    // Checked before the TrafficLimit option is added below, so an out-of-range limit ends the
    // call with the message that names both bounds.
    if (TrafficLimitOutOfRange(args->TrafficLimit)) {
      return std::unexpected(TrafficLimitError(args->TrafficLimit));
    }
    if (!args->StorageClass.empty() && !validStorageClass(args->StorageClass)) {
      return util::Failf("invalid storage class value: {}", args->StorageClass);
    }
    VOKT_TRY(setUserMetadata(req, &args->UserMeta));
    // Only the start of the record's Process is tested, so whatever follows "callback" does not
    // matter. A process given through the caller's options does not set the flag.
    callback = args->Process.starts_with("callback");
    all.push_back(api::ObjectExpires(args->ObjectExpires));
    all.push_back(api::ContentMD5(args->ContentMD5));
    all.push_back(api::CannedAcl(args->CannedAcl));
    all.push_back(api::Process(args->Process));
    all.push_back(api::TaggingStr(args->ObjectTagging));
    all.push_back(api::StorageClass(args->StorageClass));
    all.push_back(api::TrafficLimit(args->TrafficLimit));
    all.push_back(api::IfMatch(args->IfMatch));
    all.push_back(api::IfNoneMatch(args->IfNoneMatch));
  }
  // Looks the header up in any letter case, so a type taken from the record is kept. The default
  // is worked out from the object's key, and it is in place before the options run.
  if (req.HeaderAnyCase("Content-Type").empty()) {
    req.ReplaceHeader("Content-Type", getDefaultContentType(object));
  }
  VOKT_TRY(ApplyOptions(req, all));

  KvqResponse resp;
  // Needs resp as well as the request, which is why resp is declared before the send. It comes
  // after any shortening, so the request already holds the body that will be sent.
  AddCrc64Check(req, resp);
  VOKT_TRY(runTrackers(req));

  VOKT_TRY(SendRequest(cli, req, resp, ctx));

  PutObjectResult result;
  // Reads the values that arrive as headers. They are NoJson in the field table, so parsing a
  // callback body later does not overwrite them.
  auto got = handleGetOptions(
      resp, {
                getHeader("x-qiz-version-id", &result.VersionId),
                getHeader("x-qiz-storage-class", &result.StorageClass),
                getHeader("x-qiz-content-crc32", &result.ContentCrc32),
                getHeader("x-qiz-content-crc32c", &result.ContentCrc32c),
                getHeader("x-qiz-server-side-encryption", &result.ServerSideEncryption),
                getHeader("x-qiz-content-crc64ecma", &result.ContentCrc64ECMA),
            });
  // The service has already answered the upload when this fails, so an error here does not mean
  // that the object was not stored. The reply is closed before leaving.
  if (!got) {
    closeBody(resp);
    return std::unexpected(
        clientError(fmt::format("Handle get options error: {}", got.error().message())));
  }
  // A callback's reply body is decoded into the result. Without one the body is of no use and is
  // closed unread.
  if (callback) {
    VOKT_TRY(resp.ParseJsonBody(result));
  } else {
    closeBody(resp);
  }
  // The entity tag is returned beside the record, without its surrounding quotes: "abc" in quotes
  // becomes plain abc.
  return std::make_pair(TrimQuotes(resp.Header("Etag")), std::move(result));
}

// ---------------------------------------------------------------------------------------------
// AppendObject

util::Result<AppendObjectResult> AppendObject(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object,
                                              std::shared_ptr<qiz::Body> body,
                                              const AppendObjectArgs* args,
                                              const KvqContext* context, const Options& options) {
  KvqRequest req = ObjectRequest("POST", bucket, object);
  req.SetParam("append", "");
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);

  if (!body) return std::unexpected(clientError("AppendObject body should not be emtpy"));
  AttachUploadBody(req, body);

  if (args != nullptr) {
    // Only a negative offset is refused here. Whether the offset matches the object's present
    // length is for the service to judge.
    if (args->Offset < 0) {
      return std::unexpected(
          clientError(fmt::format("invalid append offset value: {}", args->Offset)));
    }
    // Offset 0 is left out of the query, while 1024 is sent as "1024".
    if (args->Offset > 0) req.SetParam("offset", std::to_string(args->Offset));
    ObjectWriteHeaders(req, *args);
    setOptionalNullHeaders(
        req, {{"Content-Md5", args->ContentMD5}, {"x-qiz-content-crc32", args->ContentCrc32}});
    ObjectExpiresHeader(req, args->ObjectExpires);
    VOKT_TRY(StorageClassHeader(req, args->StorageClass));
    VOKT_TRY(setUserMetadata(req, &args->UserMeta));
    VOKT_TRY(TrafficLimitHeader(req, args->TrafficLimit));
  }
  // Comes after the record's headers, so the caller's options act on the completed request.
  VOKT_TRY(ApplyOptions(req, options));

  KvqResponse resp;
  VOKT_TRY(ops::Send(cli, req, resp, ctx));
  // Everything in the result is taken from headers or worked out locally, so the body can be
  // closed first.
  closeBody(resp);

  AppendObjectResult result;
  retrieveResponseFields(&result, &resp);
  // The data has been appended by now. Failing over an unreadable digest header could lead a
  // caller to send the same bytes again, so it is only logged.
  if (auto got =
          handleGetOptions(resp, {getHeader("Content-Md5", &result.ContentMD5),
                                  getHeader("x-qiz-content-crc32", &result.ContentCrc32),
                                  getHeader("x-qiz-content-crc32c", &result.ContentCrc32c),
                                  getHeader("x-qiz-content-crc64ecma", &result.ContentCrc64ECMA)});
      !got) {
    util::log::Warnf("get append object headers failed: {}", got.error().message());
  }
  const std::string next = resp.Header("x-qiz-next-append-offset");
  int64_t offset = 0;
  // Parsing stops at the first character that is not a digit, so end has to be compared with the
  // end of the text: "1024x" yields 1024 but is not accepted.
  auto [end, ec] = std::from_chars(next.data(), next.data() + next.size(), offset);
  // Without the service's word the next append starts where this one ended.
  const int64_t sentOffset = args != nullptr ? args->Offset : 0;
  // An append of 50 bytes at offset 100 gives 150 when the header is absent or is not wholly a
  // number. Otherwise the service's figure wins.
  result.NextAppendOffset = (!next.empty() && ec == std::errc() && end == next.data() + next.size())
                                ? offset
                                : sentOffset + body->Size();
  // A reply without the header leaves the result's ETag as it was.
  if (const std::string etag = resp.Header("Etag"); !etag.empty()) result.ETag = TrimQuotes(etag);
  return result;
}

// ---------------------------------------------------------------------------------------------
// FetchObject

util::Result<FetchObjectResult> FetchObject(const qiz::Client& cli, const std::string& bucket,
                                            const std::string& object, const std::string& source,
                                            const FetchObjectArgs* args, const KvqContext* context,
                                            const Options& options) {
  KvqRequest req = ObjectRequest("POST", bucket, object);
  req.SetParam("fetch", "");
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);

  // Checked before the record, since a fetch has no meaning without a source whatever else is set.
  if (source.empty()) return std::unexpected(clientError("invalid fetch source value: "));
  req.SetHeader("x-qiz-fetch-source", source);
  if (args != nullptr) {
    setOptionalNullHeaders(req, {{"Content-Encoding", args->ContentEncoding}});
    ObjectExpiresHeader(req, args->ObjectExpires);
    // An empty mode sends no header. Any other value must be exactly "sync" or "async", in lower
    // case.
    if (!args->FetchMode.empty()) {
      if (args->FetchMode != "sync" && args->FetchMode != "async") {
        return std::unexpected(clientError("invalid fetch mode value: " + args->FetchMode));
      }
      req.SetHeader("x-qiz-fetch-mode", args->FetchMode);
    }
    VOKT_TRY(StorageClassHeader(req, args->StorageClass));
    if (!args->FetchCallBackAddress.empty()) {
      req.SetHeader("x-qiz-callback-address", args->FetchCallBackAddress);
    }
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<FetchObjectResult>(cli, req, ctx);
}

// ---------------------------------------------------------------------------------------------
// CopyObject

util::Result<CopyObjectResult> CopyObject(const qiz::Client& cli, const std::string& bucket,
                                          const std::string& object, const std::string& source,
                                          const CopyObjectArgs* args, const KvqContext* context,
                                          const Options& options) {
  KvqRequest req = ObjectRequest("PUT", bucket, object);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);

  if (source.empty()) return std::unexpected(clientError("copy source should not be null"));
  std::string src = source;
  // The version joins the source before encoding: "b/k" with version "v1" becomes
  // "b/k?versionId=v1", and that whole text goes through UriEncode.
  if (args != nullptr && !args->SrcVersionId.empty()) src += "?versionId=" + args->SrcVersionId;
  req.SetHeader("x-qiz-copy-source", util::UriEncode(src, false));

  if (args != nullptr) {
    ObjectWriteHeaders(req, *args);
    // The four conditions go out under copy-source names, so they test the object being copied.
    // The same-named members of PutObject's record become plain conditions on the upload.
    setOptionalNullHeaders(req,
                           {
                               {"Content-Range", args->ContentRange},
                               {"Last-Modified", args->LastModified},
                               {"Etag", args->ETag},
                               {"Content-Md5", args->ContentMD5},
                               {"x-qiz-object-type", args->ObjectType},
                               {"x-qiz-next-append-offset", args->NextAppendOffset},
                               {"x-qiz-copy-source-if-match", args->IfMatch},
                               {"x-qiz-copy-source-if-none-match", args->IfNoneMatch},
                               {"x-qiz-copy-source-if-modified-since", args->IfModifiedSince},
                               {"x-qiz-copy-source-if-unmodified-since", args->IfUnmodifiedSince},
                           });
    ObjectExpiresHeader(req, args->ObjectExpires);
    // An unknown metadata directive stops the copy, because it decides what becomes of the
    // object's metadata. An empty one sends no header.
    if (!args->MetadataDirective.empty()) {
      if (!validMetadataDirective(args->MetadataDirective)) {
        return std::unexpected(
            clientError("invalid metadata directive value: " + args->MetadataDirective));
      }
      req.SetHeader("x-qiz-metadata-directive", args->MetadataDirective);
    }
    // Handled more loosely than the metadata directive: a value that is not valid, the empty one
    // included, sends no header and raises no error.
    if (validMetadataDirective(args->TaggingDirective)) {
      req.SetHeader("x-qiz-tagging-directive", args->TaggingDirective);
    }
    if (!args->ObjectTagging.empty()) {
      // The header carries the text that validObjectTagging returns, not the record's own string.
      // Tagging it refuses is left out and the copy goes on.
      if (auto tagging = validObjectTagging(args->ObjectTagging)) {
        req.SetHeader("x-qiz-tagging", *tagging);
      }
    }
    VOKT_TRY(StorageClassHeader(req, args->StorageClass));
    VOKT_TRY(TrafficLimitHeader(req, args->TrafficLimit));
    // An ACL that is not a known canned one is left out, in the same way as the tagging directive.
    if (validCannedAcl(args->CannedAcl)) req.SetHeader("x-qiz-acl", args->CannedAcl);
    VOKT_TRY(setUserMetadata(req, &args->UserMeta));
  }
  VOKT_TRY(ApplyOptions(req, options));

  KvqResponse resp;
  // Passes its own resp so that the reply's headers can still be read after the body has been
  // decoded.
  auto result = SendAndDecode<CopyObjectResult>(cli, req, resp, ctx);
  if (!result) return result;
  // A copy can be answered with HTTP success and still report a failure in its body. A code found
  // there becomes a service error with status 500 in place of the reply's own status.
  if (!result->Code.empty()) {
    return std::unexpected(
        qiz::QizServiceError(result->Code, result->Message, result->RequestId, 500).ToError());
  }
  // When the header is present it replaces the version decoded from the body: "a" in the body and
  // "b" in the header give "b". The request id below follows the same rule.
  if (auto v = resp.Header("x-qiz-version-id"); !v.empty()) result->VersionId = v;
  if (auto id = resp.Header("x-qiz-request-id"); !id.empty()) result->RequestId = id;
  return result;
}

// ---- Field tables of the records of object_write.hpp --------------------------------------------

VOKT_RECORD_DEF(CallbackResult, VOKT_FIELD(Result, "result"));

// clang-format off
VOKT_RECORD_DEF(PutObjectResult,
    VOKT_FIELD(Callback, "callback"),
    VOKT_FIELD(ContentCrc32, codec::NoJson),
    VOKT_FIELD(ContentCrc32c, codec::NoJson),
    VOKT_FIELD(StorageClass, codec::NoJson),
    VOKT_FIELD(VersionId, codec::NoJson),
    VOKT_FIELD(ServerSideEncryption, codec::NoJson),
    VOKT_FIELD(ContentCrc64ECMA, codec::NoJson));

// JobId and the other named fields are decoded from the body. The two NoJson members are filled by
// setResponseCommon.
VOKT_RECORD_DEF(FetchObjectResult,
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(RequestId, "requestId"),
    VOKT_FIELD(JobId, "jobId"),
    VOKT_FIELD(DebugId, codec::NoJson),
    VOKT_FIELD(StatusCode, codec::NoJson));

// Code and Message must stay decodable, because CopyObject relies on Code to detect a failure
// reported inside a successful reply.
VOKT_RECORD_DEF(CopyObjectResult,
    VOKT_FIELD(LastModified, "lastModified"),
    VOKT_FIELD(ETag, "eTag"),
    VOKT_FIELD(VersionId, "versionId"),
    VOKT_FIELD(Code, "code", codec::OmitEmpty),
    VOKT_FIELD(Message, "message", codec::OmitEmpty),
    VOKT_FIELD(RequestId, "requestId", codec::OmitEmpty),
    VOKT_FIELD(DebugId, codec::NoJson),
    VOKT_FIELD(StatusCode, codec::NoJson));
// clang-format on

}  // namespace services::kvq::api
