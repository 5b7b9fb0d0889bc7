/*
 * Turns calls on existing objects into HTTP requests and their replies into results. An operation
 * builds a request from method, bucket, key and sub-resource, adds its own headers or body,
 * applies the caller's options last and sends it; an argument or option error returns before
 * anything goes out. Replies are closed unread, decoded from JSON, or read from their headers. The
 * form upload computes its own policy signature and places it in form fields, and URL signing
 * builds and signs a request that is never sent, keeping just its text. No state is kept between
 * calls.
 */
#include "services/kvq/api/object_manage.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/bucket_ops_internal.hpp"
#include "services/kvq/api/form_writer.hpp"
#include "util/crypto.hpp"
#include "util/encoding.hpp"
#include "util/io.hpp"
#include "util/log/log.hpp"

namespace services::kvq::api {

using ops::ApplyOptions;
using ops::AttachBody;
using ops::CallContext;
using ops::GrantHeader;
using ops::kJsonContentType;
using ops::ObjectRequest;
using ops::SendAndClose;
using ops::SendAndDecode;

namespace {

// Gives failures found on this side the QizClientError kind, so callers see the same error type
// for a bad argument as for a form or option that could not be processed.
util::Error ClientError(std::string message) {
  return qiz::QizClientError(std::move(message)).ToError();
}

// Shared path for calls that add no header, parameter or body of their own: sub picks the
// sub-resource, such as "acl" or "tagging", and a successful reply yields nothing but its status.
util::Status PlainObject(const qiz::Client& cli, const char* method, const std::string& bucket,
                         const std::string& key, const char* sub, const KvqContext* ctx,
                         const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest(method, bucket, key, sub);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Deletes.

util::Status DeleteObject(const qiz::Client& cli, const std::string& bucket, const std::string& key,
                          const std::string& versionId, const KvqContext* ctx,
                          const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("DELETE", bucket, key, "");
  // An empty versionId leaves the parameter out altogether instead of sending it with an empty
  // value.
  if (!versionId.empty()) req.SetParam("versionId", versionId);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<DeleteMultipleObjectsResult> DeleteMultipleObjects(
    const qiz::Client& cli, const std::string& bucket, const std::shared_ptr<qiz::Body>& body,
    const KvqContext* ctx, const Options& options) {
  CallContext cc(ctx);
  auto req = ops::BucketRequest("POST", bucket, "delete");
  req.SetHeader("Content-Type", "application/json; charset=utf-8");
  // Has to come before body->Size() below, which would dereference null. A non-null body of size 0
  // passes this check.
  if (!body) return std::unexpected(ClientError("DeleteMultipleObjects body should not be emtpy"));
  // With "Expect: 100-continue" the server can refuse on the headers before a large body is
  // transmitted. A body of exactly the threshold size already counts as large.
  if (body->Size() >= kExpectContinueThreshold) req.SetHeader("Expect", "100-continue");
  AttachBody(req, body);
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse response;
  VOKT_TRY(ops::Send(cli, req, response, *cc.ctx));
  DeleteMultipleObjectsResult result;
  // Filled in ahead of the branch so that both the early return and the parsed result carry the
  // common reply fields.
  retrieveResponseFields(&result, &response);
  // The header is compared as text, so a reply that lacks it goes on to the JSON parse. This path
  // skips the parse and therefore closes the body itself.
  if (response.Header("Content-Length") == "0") {
    closeBody(response);
    return result;
  }
  VOKT_TRY(response.ParseJsonBody(result));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Access control lists and restore.

util::Status PutObjectAcl(const qiz::Client& cli, const std::string& bucket, const std::string& key,
                          const std::string& cannedAcl, const std::vector<std::string>& grantRead,
                          const std::vector<std::string>& grantFullControl,
                          const std::shared_ptr<qiz::Body>& aclBody, const KvqContext* ctx,
                          const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("PUT", bucket, key, "acl");
  // Counts the ways of setting the ACL that the caller used. Headers are written as the count goes
  // up, which is harmless when the check below fails, because req is local and has not been sent.
  int ways = 0;
  if (!cannedAcl.empty()) {
    ++ways;
    if (validCannedAcl(cannedAcl)) req.SetHeader("x-qiz-acl", cannedAcl);
  }
  if (!grantRead.empty()) {
    ++ways;
    req.SetHeader("x-qiz-grant-read", GrantHeader(grantRead));
  }
  if (!grantFullControl.empty()) {
    ++ways;
    req.SetHeader("x-qiz-grant-full-control", GrantHeader(grantFullControl));
  }
  // The pointer decides, not the content: a non-null but empty body still counts as a way.
  if (aclBody) {
    ++ways;
    req.SetHeader("Content-Type", kJsonContentType);
    AttachBody(req, aclBody);
  }
  // Refuses both none and several: with no way given the count is 0, and with a canned ACL plus
  // grant-read ids it is 2. Only a count of 1 goes on to be sent.
  if (ways != 1) {
    return std::unexpected(ClientError("KVQ only support one acl setting method at the same time"));
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<GetObjectAclResult> GetObjectAcl(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& key, const KvqContext* ctx,
                                              const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("GET", bucket, key, "acl");
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<GetObjectAclResult>(cli, req, *cc.ctx);
}

util::Status DeleteObjectAcl(const qiz::Client& cli, const std::string& bucket,
                             const std::string& key, const KvqContext* ctx,
                             const Options& options) {
  return PlainObject(cli, "DELETE", bucket, key, "acl", ctx, options);
}

util::Status RestoreObject(const qiz::Client& cli, const std::string& bucket,
                           const std::string& key, const std::string& restoreTier, int restoreDays,
                           const KvqContext* ctx, const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("POST", bucket, key, "restore");
  // The number goes out as decimal text, so 7 becomes "7"; zero and negative values pass through
  // in the same manner.
  req.SetHeader("x-qiz-restore-days", std::to_string(restoreDays));
  req.SetHeader("x-qiz-restore-tier", restoreTier);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

// ---------------------------------------------------------------------------------------------
// Symbolic links.

util::Status PutObjectSymlink(const qiz::Client& cli, const std::string& bucket,
                              const std::string& targetKey, const std::string& linkKey,
                              const PutSymlinkArgs* args, const KvqContext* ctx,
                              const Options& options) {
  CallContext cc(ctx);
  // The request addresses the link, since that is the object being written; the target travels in
  // a header further down.
  auto req = ObjectRequest("PUT", bucket, linkKey, "symlink");
  if (args) {
    if (!args->ForbidOverwrite.empty()) {
      // Checked only when set, so an empty value means the header is omitted, not that the call is
      // refused.
      if (!validForbidOverwrite(args->ForbidOverwrite)) {
        return std::unexpected(
            ClientError("invalid forbid overwrite val," + args->ForbidOverwrite));
      }
      req.SetHeader("x-qiz-forbid-overwrite", args->ForbidOverwrite);
    }
    if (!args->StorageClass.empty()) {
      if (!validStorageClass(args->StorageClass)) {
        return std::unexpected(ClientError("invalid storage class val," + args->StorageClass));
      }
      // Comes after the general check because ARCHIVE gets its own message: it is refused for
      // links whether or not the value is otherwise a valid storage class.
      if (args->StorageClass == "ARCHIVE") {
        return std::unexpected(ClientError("archive storage class not support"));
      }
      req.SetHeader("x-qiz-storage-class", args->StorageClass);
    }
    if (!args->UserMeta.empty()) {
      VOKT_TRY(setUserMetadata(req, &args->UserMeta));
    }
    if (!args->SymlinkBucket.empty()) req.SetHeader("x-qiz-symlink-bucket", args->SymlinkBucket);
  }
  // Set outside the args block, because a link needs its target even when args is null.
  req.SetHeader("x-qiz-symlink-target", targetKey);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<std::string> GetObjectSymlink(const qiz::Client& cli, const std::string& bucket,
                                           const std::string& linkKey, const KvqContext* ctx,
                                           const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("GET", bucket, linkKey, "symlink");
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse response;
  VOKT_TRY(ops::Send(cli, req, response, *cc.ctx));
  // The answer is in the headers, so the body is closed unread; the two lookups below rely on the
  // headers outliving that close.
  closeBody(response);
  std::string target = response.Header("x-qiz-symlink-target");
  std::string targetBucket = response.Header("x-qiz-symlink-bucket");
  if (!targetBucket.empty()) return "kvq://" + targetBucket + "/" + target;
  return target;
}

// ---------------------------------------------------------------------------------------------
// Tags.

util::Status PutObjectTag(const qiz::Client& cli, const std::string& bucket, const std::string& key,
                          const PutObjectTagArgs* args, const KvqContext* ctx,
                          const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("PUT", bucket, key, "tagging");
  // Stays as it is for a null args; otherwise the encoded record replaces it, and an encoding
  // failure returns before the request is sent.
  std::string text = "null";
  if (args) {
    VOKT_ASSIGN_OR_RETURN(text, codec::json::Encode(*args));
  }
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(std::move(text)));
  AttachBody(req, body);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<std::map<std::string, codec::Value>> GetObjectTag(const qiz::Client& cli,
                                                               const std::string& bucket,
                                                               const std::string& key,
                                                               const KvqContext* ctx,
                                                               const Options& options) {
  CallContext cc(ctx);
  auto req = ObjectRequest("GET", bucket, key, "tagging");
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse response;
  VOKT_TRY(ops::Send(cli, req, response, *cc.ctx));
  std::map<std::string, codec::Value> tags;
  // A missing body, an empty body and a reply without tag sets all give an empty map, not an
  // error.
  if (!response.Body()) return tags;
  VOKT_ASSIGN_OR_RETURN(auto data, response.Body()->ReadAllAndClose());
  // Empty text is not valid JSON, so it has to be caught before the decoder sees it.
  if (data.empty()) return tags;
  GetObjectTagResult result;
  VOKT_TRY(codec::json::Decode(data, result));
  // The emptiness test guards front(), which is undefined on an empty vector. Tag sets after the
  // first are ignored, and the map can be moved out because result is local.
  if (!result.TagSet.empty()) tags = std::move(result.TagSet.front().TagInfo);
  return tags;
}

util::Status DeleteObjectTag(const qiz::Client& cli, const std::string& bucket,
                             const std::string& key, const KvqContext* ctx,
                             const Options& options) {
  return PlainObject(cli, "DELETE", bucket, key, "tagging", ctx, options);
}

// ---------------------------------------------------------------------------------------------
// Form upload.

std::string PostPolicyJson(const std::string& bucket, const std::string& key, int64_t lower,
                           int64_t upper, int64_t expiresUnix) {
  // The size limit is an array, unlike the two object conditions next to it, and its order
  // matters: name, lower bound, upper bound. For bucket "b", key "k" and bounds 0 and 10 the
  // conditions are [{"bucket":"b"},{"key":"k"},["content-length-range",0,10]].
  codec::Value::Array range{codec::Value("content-length-range"), codec::Value(lower),
                            codec::Value(upper)};
  codec::Value::Array conditions{
      codec::Value(codec::Value::Object{{"bucket", codec::Value(bucket)}}),
      codec::Value(codec::Value::Object{{"key", codec::Value(key)}}),
      codec::Value(std::move(range))};
  codec::Value policy(
      codec::Value::Object{{"conditions", codec::Value(std::move(conditions))},
                           {"expiration", codec::Value(util::FormatISO8601Date(expiresUnix))}});
  // A policy of texts and integers always encodes.
  return codec::json::Encode(policy).value_or("");
}

util::Result<PostObjectResult> PostObject(const qiz::Client& cli, const std::string& bucket,
                                          const std::string& key, std::string_view data,
                                          const PostObjectArgs* args, const KvqContext* ctx,
                                          const Options& options) {
  // The policy needs the size bounds and the validity period from args, so there is no default to
  // fall back on.
  if (!args) return std::unexpected(ClientError("post object argument is nil."));
  CallContext cc(ctx);
  auto req = ObjectRequest("POST", bucket, key, "");
  // Replaces the object's URI with the bucket's: a form upload is posted to the bucket, and the
  // key goes into the form as a field.
  req.SetUri(getBucketUri(bucket));

  const auto config = cli.GetQizClientConfig();
  // Without credentials both strings stay empty. The accessKey field is then left out below, while
  // the policy and signature fields are still written.
  const std::string accessKey = config->Credentials ? config->Credentials->AccessKeyId : "";
  const std::string secretKey = config->Credentials ? config->Credentials->SecretAccessKey : "";
  // The policy wants an absolute end time, so the period is added to the current time. The cast
  // drops fractions: 1500 ms adds 1 second.
  const int64_t expires =
      util::NowUTCSeconds() +
      std::chrono::duration_cast<std::chrono::seconds>(args->Expiration).count();
  const std::string policy = util::Base64Encode(
      PostPolicyJson(bucket, key, args->ContentLengthLower, args->ContentLengthUpper, expires));
  // Signs the Base64 text, not the JSON, so the same string must go into the policy field;
  // encoding it again or differently would break the match.
  const std::string signature = util::HmacSha256Hex(secretKey, policy);

  auto form = FormWriter::New();
  if (!form) return std::unexpected(ClientError(form.error().message()));

  // A copy, because the signature fields are appended to the caller's options. The combined list
  // is used twice: for the form fields here and for the request once the body is attached.
  Options all = options;
  if (!accessKey.empty()) all.push_back(SetPostField("accessKey", accessKey));
  all.push_back(SetPostField("policy", policy));
  all.push_back(SetPostField("signature", signature));
  if (!key.empty()) all.push_back(SetPostField("key", key));
  auto writeField = [&](const std::string& name, const std::string& value) {
    return form->WriteField(name, value);
  };
  if (auto st = handlePostOptions(writeField, all); !st) {
    return std::unexpected(
        ClientError(fmt::format("Handle post options error: {}", st.error().message())));
  }
  // Written after the option fields, so they precede the file in the body. The form must be closed
  // before its bytes are taken.
  VOKT_TRY(form->WriteField("file", data));
  form->Close();

  // Carries the boundary that separates the form's parts, so it must come from this same form; the
  // header is set from it below.
  const std::string contentType = form->FormDataContentType();
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(form->TakeBytes()));
  body->SetContentMD5(util::Base64Encode(util::Md5(data)));
  // The size measured is that of the whole form, fields and separators included, not of data
  // alone.
  if (body->Size() >= kExpectContinueThreshold) req.SetHeader("Expect", "100-continue");
  AttachBody(req, body);
  req.SetHeader("Content-Type", contentType);
  if (auto st = handleOptions(req, all); !st) {
    return std::unexpected(
        ClientError(fmt::format("Handle options error: {}", st.error().message())));
  }

  KvqResponse response;
  VOKT_TRY(ops::Send(cli, req, response, *cc.ctx));
  PostObjectResult result;
  retrieveResponseFields(&result, &response);
  // The getters hold pointers into result and fill it when handleGetOptions runs, so result must
  // not move or go out of scope before then.
  std::vector<GetOption> getters{getHeader("Etag", &result.ETag),
                                 getHeader("Content-Md5", &result.ContentMD5),
                                 getHeader("x-qiz-content-crc32", &result.ContentCrc32)};
  // The status is held back until the body is closed, so the body is released on failure as well
  // as on success.
  auto st = handleGetOptions(response, getters);
  closeBody(response);
  if (!st) {
    return std::unexpected(
        ClientError(fmt::format("Handle get options error: {}", st.error().message())));
  }
  while (!result.ETag.empty() && result.ETag.front() == '"') result.ETag.erase(0, 1);
  while (!result.ETag.empty() && result.ETag.back() == '"') result.ETag.pop_back();
  // The loops above have removed the quotes at both ends of the ETag, so a header value of "abc"
  // in quotes is returned as bare abc; they stop once the text is empty.
  return result;
}

// ---------------------------------------------------------------------------------------------
// Presigned URLs.

std::string GeneratePresignedUrlInternal(const qiz::QizClientConfiguration& config,
                                         const qiz::auth::Signer& signer, const std::string& bucket,
                                         const std::string& key, int expireSeconds,
                                         const std::string& method,
                                         const std::map<std::string, std::string>* headers,
                                         const std::map<std::string, std::string>* params,
                                         bool pathStyle, const ServiceSettings* settings) {
  qiz::QizRequest req;
  // An empty bucket is allowed through; only a non-empty name has to be valid.
  if (!bucket.empty() && !isValidBucketName(bucket)) {
    util::log::Warnf("invalid bucket name: {}", bucket);
    return "";
  }
  // The return type has no room for an error, so the caller gets "" and the reason is printed to
  // stdout.
  if (auto st = validateObjectKey(key); !st) {
    fmt::print("cannot generate presigned url: {}", st.error().message());
    std::fflush(stdout);
    return "";
  }
  req.SetMethod(method.empty() ? "GET" : method);
  req.SetEndpoint(config.Endpoint);
  // Read back from the request, so the endpoint has to be set first. This local copy may gain the
  // bucket prefix below.
  std::string host = req.Host();
  const bool ipHost = isIpHost(host);
  // A named local and not a temporary, because settings may point at it when the host is examined.
  const ServiceSettings fromConfig = deploymentOf(config);
  if (settings == nullptr) settings = &fromConfig;
  const bool cname = config.CnameEnabled || isCnameLikeHost(host, settings);

  std::string path;
  // For bucket "b", key "k" and host "svc", this branch gives host "b.svc" and path "/k"; a cname
  // host stays "svc" with the same path. Path style, an IP host or an empty bucket takes the other
  // branch, where the bucket belongs in the path, as in "/b/k". An IP address cannot take a bucket
  // label in front.
  if (!pathStyle && !bucket.empty() && !ipHost) {
    path = "/" + key;
    if (!cname) host = bucket + "." + host;
  } else {
    path = "/" + bucket + "/" + key;
    if (cname) path = getCnameUri(path);
  }
  req.SetHost(host);
  req.SetUri(path);
  // Uses the final host, after any bucket prefix, and is set before signing so that the signer
  // sees the host the URL will name.
  req.SetHeader("Host", host);
  if (headers) {
    // Replaces instead of adding, so a caller's entry overrides a header of the same name set
    // above. Headers do not appear in the returned URL.
    for (const auto& [name, value] : *headers) req.ReplaceHeader(name, value);
  }
  if (params) {
    // Must precede signing, so that the signer sees the parameters that end up in the query
    // string.
    for (const auto& [name, value] : *params) req.SetParam(name, value);
  }

  // A copy, so the expiry override applies to this call and leaves the configuration unchanged.
  qiz::auth::SignOptions signOptions = config.SignOption;
  if (expireSeconds != 0) signOptions.ExpireSeconds = expireSeconds;
  if (config.Credentials && !config.Credentials->SessionToken.empty()) {
    // Sent as a parameter because a URL cannot carry headers, and added before signing so that the
    // signer sees it.
    req.SetParam("x-qiz-security-token", config.Credentials->SessionToken);
  }
  signer.Sign(&req, config.Credentials.get(), signOptions);
  // The signer leaves its result in the Authorization header; copying it into the query makes the
  // URL usable by itself. This has to follow Sign, as the value does not exist earlier.
  req.SetParam("authorization", req.Header("Authorization"));

  // The request was given the raw path, so it is encoded here for the URL. The query string is
  // read last and thus includes the authorization parameter.
  return fmt::format("{}://{}{}?{}", req.Protocol(), req.Host(), util::UriEncode(path, false),
                     req.QueryString());
}

}  // namespace services::kvq::api
