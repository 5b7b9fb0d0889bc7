/*
 * Builds and sends the HTTP calls that manage KVQ buckets, their settings and a few account-level
 * values. A typical call wraps the context in a CallContext, starts a request from method, bucket
 * and sub-resource, adds query, headers and body, applies the caller's options, then sends and
 * either closes the reply or decodes its JSON. Helpers in the unnamed namespace carry that
 * sequence for the common shapes; calls needing extra query keys, reply headers or a direct core
 * send spell it out. VOKT_TRY and VOKT_ASSIGN_OR_RETURN leave at the first failing step, so a
 * request whose options or body fail is never sent.
 */
#include "services/kvq/api/bucket.hpp"

#include <string>
#include <utility>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/bucket_ops_internal.hpp"

namespace services::kvq::api {

using ops::ApplyOptions;
using ops::AttachBody;
using ops::AttachJson;
using ops::BucketRequest;
using ops::CallContext;
using ops::kJsonContentType;
using ops::SendAndClose;
using ops::SendAndDecode;

namespace {

// Fills the query shared by the two object listings. Empty strings are left out instead of being
// sent as empty values, and args may be null, in which case maxKeys is the only key set.
void SetListQuery(KvqRequest& req, const ListObjectsArgs* args, bool versions) {
  int64_t maxKeys = 0;
  if (args) {
    if (!args->Delimiter.empty()) req.SetParam("delimiter", args->Delimiter);
    if (!args->Marker.empty()) req.SetParam("marker", args->Marker);
    if (!args->Prefix.empty()) req.SetParam("prefix", args->Prefix);
    // Only ListObjectsVersions passes versions as true. A VersionIdMarker filled in for a plain
    // ListObjects is ignored without an error.
    if (versions && !args->VersionIdMarker.empty()) {
      req.SetParam("versionIdMarker", args->VersionIdMarker);
    }
    maxKeys = args->MaxKeys;
  }
  // The page size is sent even when the caller gave none, with 0 standing for unset. Null args or
  // MaxKeys 0 give "1000" and MaxKeys 50 gives "50". Only zero is replaced, so a negative number
  // is sent as written.
  req.SetParam("maxKeys", maxKeys != 0 ? std::to_string(maxKeys) : "1000");
}

// A get whose reply decodes into R.
template <class R>
util::Result<R> GetConfig(const qiz::Client& cli, const std::string& bucket, const char* sub,
                          const KvqContext* ctx, const Options& options) {
  // From here on the code dereferences cc.ctx and not the raw ctx, so what CallContext puts there
  // must be non-null. cc has to stay in scope until the send returns. The other functions in this
  // namespace that take a context follow the same pattern.
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, sub);
  // Options run after the request has its method, bucket and sub-resource, and before the send. A
  // failing option ends the call here, with no traffic.
  VOKT_TRY(ApplyOptions(req, options));
  // R appears only in the return type, so it cannot be deduced and callers must name it. The same
  // type decides how the JSON reply is decoded.
  return SendAndDecode<R>(cli, req, *cc.ctx);
}

// A request without a body whose reply is of no interest.
util::Status Plain(const qiz::Client& cli, const char* method, const std::string& bucket,
                   const char* sub, const KvqContext* ctx, const Options& options) {
  // The method is a parameter because this serves more than deletes: CompleteBucketObjectLock uses
  // it for a POST that carries no body.
  CallContext cc(ctx);
  auto req = BucketRequest(method, bucket, sub);
  VOKT_TRY(ApplyOptions(req, options));
  // The reply is closed without being decoded, so the caller learns only whether the call
  // succeeded.
  return SendAndClose(cli, req, *cc.ctx);
}

// A put of a caller's body (absent: no body); the JSON type is set only with a body.
util::Status PutGivenBody(const qiz::Client& cli, const std::string& bucket, const char* sub,
                          const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                          const Options& options, bool typeWithBody) {
  CallContext cc(ctx);
  auto req = BucketRequest("PUT", bucket, sub);
  // A null body is accepted and gives a PUT with neither body nor Content-Type. Callers for which
  // that would be wrong, such as PutBucketLogging and PutBucketLifecycle, must refuse null before
  // they get here.
  if (body) {
    // Static website and CORS ask for the JSON type; logging and lifecycle pass false, so for them
    // no type is set at this point. The bytes come from the caller and are not checked here to be
    // JSON.
    if (typeWithBody) req.SetHeader("Content-Type", kJsonContentType);
    AttachBody(req, body);
  }
  // Options are applied once the body is attached, so they act on the complete request.
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

// Says whether the caller's options see the request before or after its JSON body is attached.
// With BodyFirst they act on a request that already has the body; with OptionsFirst the body is
// attached to whatever the options left behind. Changing the value for a call can change what an
// option and AttachJson do to each other.
enum class Order { BodyFirst, OptionsFirst };

// A put or post of a record's JSON, the options applied before or after the body.
template <class T>
util::Status SendJson(const qiz::Client& cli, const char* method, const std::string& bucket,
                      const char* sub, const T& record, const KvqContext* ctx,
                      const Options& options, Order order, bool setType = false) {
  // Exactly one of the two ApplyOptions branches below runs, so options are never applied twice. A
  // new Order value would need a branch of its own, or the options would be dropped silently.
  CallContext cc(ctx);
  auto req = BucketRequest(method, bucket, sub);
  if (order == Order::OptionsFirst) {
    VOKT_TRY(ApplyOptions(req, options));
  }
  // This sits between the two option steps: under BodyFirst the options run after the type is set,
  // under OptionsFirst before it. PutBucketEncryption is the one caller here that turns it on.
  if (setType) req.SetHeader("Content-Type", kJsonContentType);
  // A record that fails to encode ends the call before the send. Under OptionsFirst the options
  // have already run by then, so an option with side effects of its own would have had them.
  VOKT_TRY(AttachJson(req, record));
  if (order == Order::BodyFirst) {
    VOKT_TRY(ApplyOptions(req, options));
  }
  return SendAndClose(cli, req, *cc.ctx);
}

// The rule id as the query key "id" when not empty.
void SetRuleId(KvqRequest& req, const std::string& id) {
  // An empty id leaves the key out altogether, so the request names no rule. The inventory calls
  // do not use this helper and send their id even when it is empty.
  if (!id.empty()) req.SetParam("id", id);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Basics.

util::Result<ListBucketsResult> ListBuckets(const qiz::Client& cli, const KvqContext* ctx,
                                            const Options& options) {
  // There is no bucket parameter, as the call is not about one bucket, yet it shares the read path
  // of the per-bucket settings.
  return GetConfig<ListBucketsResult>(cli, "", "", ctx, options);
}

// Written out because GetConfig leaves no room for query keys between building the request and
// applying the options. The listing keys go in first, so options act on a request that already has
// them.
util::Result<ListObjectsResult> ListObjects(const qiz::Client& cli, const std::string& bucket,
                                            const ListObjectsArgs* args, const KvqContext* ctx,
                                            const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, "");
  SetListQuery(req, args, false);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<ListObjectsResult>(cli, req, *cc.ctx);
}

// Same steps as ListObjects with two differences: the versions sub-resource and a query that may
// also carry versionIdMarker. The reply decodes into the same ListObjectsResult, so that type has
// to serve both listings.
util::Result<ListObjectsResult> ListObjectsVersions(const qiz::Client& cli,
                                                    const std::string& bucket,
                                                    const ListObjectsArgs* args,
                                                    const KvqContext* ctx, const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, "versions");
  SetListQuery(req, args, true);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<ListObjectsResult>(cli, req, *cc.ctx);
}

// Returns the raw response next to the error instead of a Result, so a caller can still look at
// the response after a failed send.
HeadBucketReply HeadBucket(const qiz::Client& cli, const std::string& bucket, const KvqContext* ctx,
                           const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("HEAD", bucket, "");
  HeadBucketReply reply;
  // VOKT_TRY does not fit here because the function returns a HeadBucketReply, so the failure is
  // stored by hand. On this path response has not been created yet, and callers must check err
  // before using it.
  if (auto st = ApplyOptions(req, options); !st) {
    reply.err = st;
    return reply;
  }
  reply.response = std::make_shared<KvqResponse>();
  // The outcome is stored, not returned at once, so that the close below runs whether or not the
  // send succeeded. The caller receives a response whose body is already closed.
  reply.err = ops::Send(cli, req, *reply.response, *cc.ctx);
  closeBody(*reply.response);
  return reply;
}

util::Result<std::string> PutBucket(const qiz::Client& cli, const std::string& bucket,
                                    const PutBucketArgs* args, const KvqContext* ctx,
                                    const Options& options) {
  // args may be null, which creates the bucket with a request that has no JSON body and no tag
  // header.
  CallContext cc(ctx);
  auto req = BucketRequest("PUT", bucket, "");
  if (args) {
    // The tag list travels as a header, while the args as a whole are encoded into the body on the
    // next step. An empty list sets no header.
    if (!args->TagList.empty()) req.SetHeader("x-qiz-tag-list", args->TagList);
    VOKT_TRY(AttachJson(req, *args));
  }
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse response;
  // The response is handled here and not by SendAndClose, because the value to return comes from a
  // header of the reply and not from its body.
  VOKT_TRY(ops::Send(cli, req, response, *cc.ctx));
  // The header is taken into a string of its own before the response is closed, so the returned
  // value does not depend on the response any more.
  std::string location = response.Header("Location");
  closeBody(response);
  return location;
}

util::Status DeleteBucket(const qiz::Client& cli, const std::string& bucket, const KvqContext* ctx,
                          const Options& options) {
  return Plain(cli, "DELETE", bucket, "", ctx, options);
}

util::Result<std::string> GetBucketLocation(const qiz::Client& cli, const std::string& bucket,
                                            const KvqContext* ctx, const Options& options) {
  // Decodes the reply into LocationType and hands back its one field of interest. A failed read
  // leaves from this line with its error, so r is used only when it holds a value.
  VOKT_ASSIGN_OR_RETURN(auto r, GetConfig<LocationType>(cli, bucket, "location", ctx, options));
  return r.LocationConstraint;
}

util::Status PutBucketAcl(const qiz::Client& cli, const std::string& bucket,
                          const std::string& cannedAcl, const std::shared_ptr<qiz::Body>& aclBody,
                          const KvqContext* ctx, const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("PUT", bucket, "acl");
  // The two ways of giving an ACL exclude each other, and the test comes before the value of
  // cannedAcl is examined: any non-empty string together with a body is refused. Giving neither is
  // allowed and goes on to the send.
  if (!cannedAcl.empty() && aclBody) {
    return std::unexpected(
        qiz::QizClientError("KVQ does not support cannedAcl and acl file at the same time")
            .ToError());
  }
  // The header is set only for a value that validCannedAcl accepts. Other values raise no error at
  // this point; the request simply goes out without the header.
  if (validCannedAcl(cannedAcl)) req.SetHeader("x-qiz-acl", cannedAcl);
  // Because of the check above, a request that gets here with a body has an empty cannedAcl.
  if (aclBody) {
    req.SetHeader("Content-Type", kJsonContentType);
    AttachBody(req, aclBody);
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<GetBucketAclResult> GetBucketAcl(const qiz::Client& cli, const std::string& bucket,
                                              const KvqContext* ctx, const Options& options) {
  return GetConfig<GetBucketAclResult>(cli, bucket, "acl", ctx, options);
}

// ---------------------------------------------------------------------------------------------
// Logging, lifecycle, storage class.

util::Status PutBucketLogging(const qiz::Client& cli, const std::string& bucket,
                              const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                              const Options& options) {
  // PutGivenBody would accept the null and send a PUT without a body, so the refusal has to happen
  // here, before a request is built.
  if (!body) return std::unexpected(qiz::QizClientError("logging config is nil").ToError());
  // The final false means no Content-Type is set for the body, so one that is needed has to come
  // from the options or from the code that attaches and sends the body.
  return PutGivenBody(cli, bucket, "logging", body, ctx, options, false);
}

util::Result<GetBucketLoggingResult> GetBucketLogging(const qiz::Client& cli,
                                                      const std::string& bucket,
                                                      const KvqContext* ctx,
                                                      const Options& options) {
  return GetConfig<GetBucketLoggingResult>(cli, bucket, "logging", ctx, options);
}

util::Status DeleteBucketLogging(const qiz::Client& cli, const std::string& bucket,
                                 const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "logging", ctx, options);
}

util::Status PutBucketLifecycle(const qiz::Client& cli, const std::string& bucket,
                                const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                                const Options& options) {
  // Without rules the request would replace the lifecycle with nothing; refuse it here.
  if (!body) return std::unexpected(qiz::QizClientError("lifecycle config is nil").ToError());
  return PutGivenBody(cli, bucket, "lifecycle", body, ctx, options, false);
}

util::Result<GetBucketLifecycleResult> GetBucketLifecycle(const qiz::Client& cli,
                                                          const std::string& bucket,
                                                          const KvqContext* ctx,
                                                          const Options& options) {
  return GetConfig<GetBucketLifecycleResult>(cli, bucket, "lifecycle", ctx, options);
}

util::Status DeleteBucketLifecycle(const qiz::Client& cli, const std::string& bucket,
                                   const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "lifecycle", ctx, options);
}

util::Status PutBucketStorageclass(const qiz::Client& cli, const std::string& bucket,
                                   const std::string& storageClass, const KvqContext* ctx,
                                   const Options& options) {
  // The caller's string is wrapped in StorageClassType, the same type GetBucketStorageclass
  // decodes, so a change to its JSON form affects both directions. The string is not checked here.
  return SendJson(cli, "PUT", bucket, "storageClass", StorageClassType{storageClass}, ctx, options,
                  Order::BodyFirst);
}

util::Result<std::string> GetBucketStorageclass(const qiz::Client& cli, const std::string& bucket,
                                                const KvqContext* ctx, const Options& options) {
  VOKT_ASSIGN_OR_RETURN(auto r,
                        GetConfig<StorageClassType>(cli, bucket, "storageClass", ctx, options));
  // Only the storage class string leaves the function; the rest of the decoded record is dropped.
  return r.StorageClass;
}

// ---------------------------------------------------------------------------------------------
// Replication.

util::Status PutBucketReplication(const qiz::Client& cli, const std::string& bucket,
                                  const std::shared_ptr<qiz::Body>& body,
                                  const std::string& replicationRuleId, const KvqContext* ctx,
                                  const Options& options) {
  // PutGivenBody cannot be used because of the optional rule id in the query. A null body is
  // allowed here, and such a request has no Content-Type either.
  CallContext cc(ctx);
  auto req = BucketRequest("PUT", bucket, "replication");
  SetRuleId(req, replicationRuleId);
  if (body) {
    req.SetHeader("Content-Type", kJsonContentType);
    AttachBody(req, body);
  }
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<GetBucketReplicationResult> GetBucketReplication(const qiz::Client& cli,
                                                              const std::string& bucket,
                                                              const std::string& replicationRuleId,
                                                              const KvqContext* ctx,
                                                              const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, "replication");
  // With an id the read asks for that rule; without one the key is absent and the request is a
  // bare GET on replication. ListBucketReplication uses the same sub-resource and differs by its
  // list key.
  SetRuleId(req, replicationRuleId);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<GetBucketReplicationResult>(cli, req, *cc.ctx);
}

util::Result<ListBucketReplicationResult> ListBucketReplication(const qiz::Client& cli,
                                                                const std::string& bucket,
                                                                const KvqContext* ctx,
                                                                const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, "replication");
  // This key is what tells the request apart from the one GetBucketReplication builds with an
  // empty rule id.
  req.SetParam("list", "");
  // SendRequest takes only the request and the response, unlike ops::Send, which is given the
  // context as an argument. The caller's context therefore has to be placed on the request here,
  // when there is one.
  if (cc.ctx->Ctx) req.SetContext(*cc.ctx->Ctx);
  VOKT_TRY(ApplyOptions(req, options));
  // Straight to the core: the request keeps its path-style URI and gets the core's request id.
  KvqResponse response;
  VOKT_TRY(cli.SendRequest(req, response));
  ListBucketReplicationResult result;
  // Fields taken from the response itself are filled first, then the JSON body is decoded into the
  // same result. SendAndDecode is bypassed on this path, so both steps have to be done by hand.
  retrieveResponseFields(&result, &response);
  VOKT_TRY(response.ParseJsonBody(result));
  return result;
}

util::Status DeleteBucketReplication(const qiz::Client& cli, const std::string& bucket,
                                     const std::string& replicationRuleId, const KvqContext* ctx,
                                     const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("DELETE", bucket, "replication");
  // An empty id sends the DELETE without naming a rule. Callers who mean a single rule must make
  // sure the id is not empty.
  SetRuleId(req, replicationRuleId);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<GetBucketReplicationProgressResult> GetBucketReplicationProgress(
    const qiz::Client& cli, const std::string& bucket, const std::string& replicationRuleId,
    const KvqContext* ctx, const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, "replicationProgress");
  // The rule id is optional here too. It is not checked, so how a request without one is answered
  // is up to the service.
  SetRuleId(req, replicationRuleId);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndDecode<GetBucketReplicationProgressResult>(cli, req, *cc.ctx);
}

// ---------------------------------------------------------------------------------------------
// Encryption, static website, CORS, copyright protection.

util::Status PutBucketEncryption(const qiz::Client& cli, const std::string& bucket,
                                 const std::string& algorithm, const KvqContext* ctx,
                                 const Options& options) {
  // The true at the end makes SendJson set the JSON Content-Type explicitly. The algorithm name is
  // passed on unchecked, and GetBucketEncryption reads it back through the same
  // BucketEncryptionType.
  return SendJson(cli, "PUT", bucket, "encryption", BucketEncryptionType{algorithm}, ctx, options,
                  Order::BodyFirst, true);
}

util::Result<std::string> GetBucketEncryption(const qiz::Client& cli, const std::string& bucket,
                                              const KvqContext* ctx, const Options& options) {
  VOKT_ASSIGN_OR_RETURN(auto r,
                        GetConfig<BucketEncryptionType>(cli, bucket, "encryption", ctx, options));
  return r.EncryptionAlgorithm;
}

util::Status DeleteBucketEncryption(const qiz::Client& cli, const std::string& bucket,
                                    const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "encryption", ctx, options);
}

util::Status PutBucketStaticWebsite(const qiz::Client& cli, const std::string& bucket,
                                    const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                                    const Options& options) {
  // A null body is not refused as it is for logging and lifecycle: the PUT goes out without body
  // or type. PutBucketCors behaves the same way.
  return PutGivenBody(cli, bucket, "website", body, ctx, options, true);
}

util::Result<GetBucketStaticWebsiteResult> GetBucketStaticWebsite(const qiz::Client& cli,
                                                                  const std::string& bucket,
                                                                  const KvqContext* ctx,
                                                                  const Options& options) {
  return GetConfig<GetBucketStaticWebsiteResult>(cli, bucket, "website", ctx, options);
}

util::Status DeleteBucketStaticWebsite(const qiz::Client& cli, const std::string& bucket,
                                       const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "website", ctx, options);
}

util::Status PutBucketCors(const qiz::Client& cli, const std::string& bucket,
                           const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                           const Options& options) {
  return PutGivenBody(cli, bucket, "cors", body, ctx, options, true);
}

util::Result<GetBucketCorsResult> GetBucketCors(const qiz::Client& cli, const std::string& bucket,
                                                const KvqContext* ctx, const Options& options) {
  return GetConfig<GetBucketCorsResult>(cli, bucket, "cors", ctx, options);
}

util::Status DeleteBucketCors(const qiz::Client& cli, const std::string& bucket,
                              const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "cors", ctx, options);
}

util::Status PutBucketCopyrightProtectionWithOptions(const qiz::Client& cli, const KvqContext* ctx,
                                                     const std::string& bucket,
                                                     const std::vector<std::string>& resources,
                                                     const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("PUT", bucket, "copyrightProtection");
  // An empty list is an error and not a way to clear the setting; DeleteBucketCopyrightProtection
  // is the call for that. Nothing has been sent at this point.
  if (resources.empty()) {
    return std::unexpected(
        qiz::QizClientError("the resource to set copyright protection is empty").ToError());
  }
  // The options run before the type and the body are set, so they act on a request that has
  // neither. SendJson is not used because it would need the record before the emptiness check.
  VOKT_TRY(ApplyOptions(req, options));
  req.SetHeader("Content-Type", kJsonContentType);
  VOKT_TRY(AttachJson(req, CopyrightProtectionType{resources}));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<std::vector<std::string>> GetBucketCopyrightProtection(const qiz::Client& cli,
                                                                    const std::string& bucket,
                                                                    const KvqContext* ctx,
                                                                    const Options& options) {
  VOKT_ASSIGN_OR_RETURN(
      auto r, GetConfig<CopyrightProtectionType>(cli, bucket, "copyrightProtection", ctx, options));
  // r is a local, but returning one of its members does not move by itself. The explicit move
  // hands the vector over without copying its strings.
  return std::move(r.Resource);
}

util::Status DeleteBucketCopyrightProtection(const qiz::Client& cli, const std::string& bucket,
                                             const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "copyrightProtection", ctx, options);
}

// ---------------------------------------------------------------------------------------------
// Trash, notification, mirroring, tags, versioning.

util::Status PutBucketTrash(const qiz::Client& cli, const std::string& bucket,
                            const PutBucketTrashReq& args, const KvqContext* ctx,
                            const Options& options) {
  // The request struct is encoded as given, with no checks here on its values. The notification,
  // mirroring, tagging and versioning puts below work the same way and also attach the body before
  // the options.
  return SendJson(cli, "PUT", bucket, "trash", args, ctx, options, Order::BodyFirst);
}

util::Result<GetBucketTrashResult> GetBucketTrash(const qiz::Client& cli, const std::string& bucket,
                                                  const KvqContext* ctx, const Options& options) {
  return GetConfig<GetBucketTrashResult>(cli, bucket, "trash", ctx, options);
}

util::Status DeleteBucketTrash(const qiz::Client& cli, const std::string& bucket,
                               const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "trash", ctx, options);
}

util::Status PutBucketNotification(const qiz::Client& cli, const std::string& bucket,
                                   const PutBucketNotificationReq& args, const KvqContext* ctx,
                                   const Options& options) {
  return SendJson(cli, "PUT", bucket, "notification", args, ctx, options, Order::BodyFirst);
}

util::Result<PutBucketNotificationReq> GetBucketNotification(const qiz::Client& cli,
                                                             const std::string& bucket,
                                                             const KvqContext* ctx,
                                                             const Options& options) {
  // The reply decodes into the type PutBucketNotification takes, so a caller can read the setting,
  // change it and put it back. Mirroring, versioning, quota and request payment share one type in
  // the same manner, and a field added there shows up in both directions.
  return GetConfig<PutBucketNotificationReq>(cli, bucket, "notification", ctx, options);
}

util::Status DeleteBucketNotification(const qiz::Client& cli, const std::string& bucket,
                                      const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "notification", ctx, options);
}

util::Status PutBucketMirror(const qiz::Client& cli, const std::string& bucket,
                             const PutBucketMirrorArgs& args, const KvqContext* ctx,
                             const Options& options) {
  return SendJson(cli, "PUT", bucket, "mirroring", args, ctx, options, Order::BodyFirst);
}

util::Result<PutBucketMirrorArgs> GetBucketMirror(const qiz::Client& cli, const std::string& bucket,
                                                  const KvqContext* ctx, const Options& options) {
  return GetConfig<PutBucketMirrorArgs>(cli, bucket, "mirroring", ctx, options);
}

util::Status DeleteBucketMirror(const qiz::Client& cli, const std::string& bucket,
                                const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "mirroring", ctx, options);
}

util::Status PutBucketTag(const qiz::Client& cli, const std::string& bucket,
                          const PutBucketTagArgs& args, const KvqContext* ctx,
                          const Options& options) {
  return SendJson(cli, "PUT", bucket, "tagging", args, ctx, options, Order::BodyFirst);
}

util::Result<GetBucketTagResult> GetBucketTag(const qiz::Client& cli, const std::string& bucket,
                                              const KvqContext* ctx, const Options& options) {
  return GetConfig<GetBucketTagResult>(cli, bucket, "tagging", ctx, options);
}

util::Status DeleteBucketTag(const qiz::Client& cli, const std::string& bucket,
                             const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "tagging", ctx, options);
}

util::Status PutBucketVersioning(const qiz::Client& cli, const std::string& bucket,
                                 const BucketVersioningArgs& args, const KvqContext* ctx,
                                 const Options& options) {
  return SendJson(cli, "PUT", bucket, "versioning", args, ctx, options, Order::BodyFirst);
}

util::Result<BucketVersioningArgs> GetBucketVersioning(const qiz::Client& cli,
                                                       const std::string& bucket,
                                                       const KvqContext* ctx,
                                                       const Options& options) {
  return GetConfig<BucketVersioningArgs>(cli, bucket, "versioning", ctx, options);
}

// ---------------------------------------------------------------------------------------------
// Inventory.

util::Status PutBucketInventory(const qiz::Client& cli, const std::string& bucket,
                                const PutBucketInventoryArgs& args, const KvqContext* ctx,
                                const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("PUT", bucket, "inventory");
  // The id is sent in the query in addition to the rule in the body. Taking it from args.Rule
  // keeps the query in step with the Id of the record that is encoded.
  req.SetParam("id", args.Rule.Id);
  VOKT_TRY(ApplyOptions(req, options));
  // Only the inner Rule is encoded, not the whole args struct, which is why GetBucketInventory
  // decodes into Rule as well. The options have already been applied at this point.
  VOKT_TRY(AttachJson(req, args.Rule));
  return SendAndClose(cli, req, *cc.ctx);
}

util::Result<PutBucketInventoryArgs> GetBucketInventory(const qiz::Client& cli,
                                                        const std::string& bucket,
                                                        const std::string& id,
                                                        const KvqContext* ctx,
                                                        const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("GET", bucket, "inventory");
  // This key is what separates the request from ListBucketInventory, which reads the same
  // sub-resource without an id.
  req.SetParam("id", id);
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse response;
  // SendAndDecode would decode the JSON into the whole result, but the reply describes just the
  // rule. So the send and the decoding are separate steps here.
  VOKT_TRY(ops::Send(cli, req, response, *cc.ctx));
  PutBucketInventoryArgs result;
  retrieveResponseFields(&result, &response);
  // The body goes into the nested Rule, while the response fields above went into the outer
  // struct. Decoding into result itself would not match the shape PutBucketInventory sends.
  VOKT_TRY(response.ParseJsonBody(result.Rule));
  return result;
}

util::Result<ListBucketInventoryResult> ListBucketInventory(const qiz::Client& cli,
                                                            const std::string& bucket,
                                                            const KvqContext* ctx,
                                                            const Options& options) {
  return GetConfig<ListBucketInventoryResult>(cli, bucket, "inventory", ctx, options);
}

util::Status DeleteBucketInventory(const qiz::Client& cli, const std::string& bucket,
                                   const std::string& id, const KvqContext* ctx,
                                   const Options& options) {
  CallContext cc(ctx);
  auto req = BucketRequest("DELETE", bucket, "inventory");
  // The id goes into the query even when it is empty; no check here stops such a request.
  req.SetParam("id", id);
  VOKT_TRY(ApplyOptions(req, options));
  return SendAndClose(cli, req, *cc.ctx);
}

// ---------------------------------------------------------------------------------------------
// Quota, request payment, object lock.

util::Status PutBucketQuota(const qiz::Client& cli, const std::string& bucket,
                            const BucketQuotaArgs& args, const KvqContext* ctx,
                            const Options& options) {
  // Quota, request payment, the object-lock calls with a record and the user quota apply the
  // options before the body, unlike the puts from trash to versioning.
  return SendJson(cli, "PUT", bucket, "quota", args, ctx, options, Order::OptionsFirst);
}

util::Result<BucketQuotaArgs> GetBucketQuota(const qiz::Client& cli, const std::string& bucket,
                                             const KvqContext* ctx, const Options& options) {
  return GetConfig<BucketQuotaArgs>(cli, bucket, "quota", ctx, options);
}

util::Status DeleteBucketQuota(const qiz::Client& cli, const std::string& bucket,
                               const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "quota", ctx, options);
}

util::Status PutBucketRequestPayment(const qiz::Client& cli, const std::string& bucket,
                                     const RequestPaymentArgs& args, const KvqContext* ctx,
                                     const Options& options) {
  return SendJson(cli, "PUT", bucket, "requestPayment", args, ctx, options, Order::OptionsFirst);
}

util::Result<RequestPaymentArgs> GetBucketRequestPayment(const qiz::Client& cli,
                                                         const std::string& bucket,
                                                         const KvqContext* ctx,
                                                         const Options& options) {
  return GetConfig<RequestPaymentArgs>(cli, bucket, "requestPayment", ctx, options);
}

util::Status InitBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                  const InitBucketObjectLockArgs& args, const KvqContext* ctx,
                                  const Options& options) {
  // Starting a lock is a POST, while reading and deleting it use GET and DELETE on the same
  // objectlock name. Completing and extending each have a sub-resource of their own.
  return SendJson(cli, "POST", bucket, "objectlock", args, ctx, options, Order::OptionsFirst);
}

util::Result<BucketObjectLockResult> GetBucketObjectLock(const qiz::Client& cli,
                                                         const std::string& bucket,
                                                         const KvqContext* ctx,
                                                         const Options& options) {
  return GetConfig<BucketObjectLockResult>(cli, bucket, "objectlock", ctx, options);
}

util::Status DeleteBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                    const KvqContext* ctx, const Options& options) {
  return Plain(cli, "DELETE", bucket, "objectlock", ctx, options);
}

util::Status CompleteBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                      const KvqContext* ctx, const Options& options) {
  // Takes no arguments beyond the bucket, so it is the one POST in this code that goes out through
  // Plain.
  return Plain(cli, "POST", bucket, "completeobjectlock", ctx, options);
}

util::Status ExtendBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                    const ExtendBucketObjectLockArgs& args, const KvqContext* ctx,
                                    const Options& options) {
  return SendJson(cli, "POST", bucket, "extendobjectlock", args, ctx, options, Order::OptionsFirst);
}

// ---------------------------------------------------------------------------------------------
// Account.

util::Result<std::string> GetKvqShareLink(const qiz::Client& cli, const std::string& bucket,
                                          const std::string& prefix, const std::string& shareCode,
                                          int64_t duration, const KvqContext* ctx,
                                          const Options& options) {
  // Built by hand because the request goes to the share-link endpoint of the deployment and not to
  // a bucket. The arguments are checked before the body is encoded, so bad input costs no network
  // traffic.
  CallContext cc(ctx);
  KvqRequest req;
  req.SetEndpoint(deploymentOf(cli, *cc.ctx).ShareLinkEndpoint);
  req.SetParam("action", "");
  req.SetMethod("POST");
  // As in ListBucketReplication, the request goes straight to the core, so the caller's context
  // must be put on it here.
  if (cc.ctx->Ctx) req.SetContext(*cc.ctx->Ctx);
  // The code is optional: an empty one passes, as does one of exactly 6 bytes, such as "abc123".
  // Lengths 1 to 5 and above 6 are refused. Which characters it holds is not checked.
  if (!shareCode.empty() && shareCode.size() != 6) {
    return util::Fail("shareCode length must be 0 or 6");
  }
  // The duration is in seconds and both ends are allowed: 60 is one minute and 64800 is 18 times
  // 3600. So 59 and 64801 fail, while 60 and 64800 pass.
  if (duration < 60 || duration > 64800) {
    return util::Fail("duration must between 1 minute and 18 hours");
  }
  // Without the deployment's share-link endpoint the core would send the request to the
  // storage endpoint instead.
  if (req.Host().empty()) return util::Fail("the share link service endpoint is not set");
  // The bucket is named in the JSON and not in the URL. The client's storage endpoint goes along
  // with it, since the request itself is addressed to another host. Field order matters here, as
  // the struct is filled by position.
  KvqShareLinkArgs args{bucket, cli.GetQizClientConfig()->Endpoint, prefix, shareCode, duration};
  VOKT_ASSIGN_OR_RETURN(auto text, codec::json::Encode(args));
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromBytes(std::move(text)));
  AttachBody(req, body);
  // Options come after the host check, so an endpoint supplied through them does not count towards
  // passing it.
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse response;
  VOKT_TRY(cli.SendRequest(req, response));
  KvqShareResBody reply;
  VOKT_TRY(response.ParseJsonBody(reply));
  // The caller gets JSON text, but it is the decoded reply encoded again, not the bytes received.
  // What the string contains therefore follows from KvqShareResBody, and a reply that does not
  // decode is an error.
  return codec::json::Encode(reply);
}

util::Status PutUserQuota(const qiz::Client& cli, const UserQuotaArgs& args, const KvqContext* ctx,
                          const Options& options) {
  // The quota belongs to the account, so there is no bucket parameter to pass on. Otherwise it
  // takes the same route as PutBucketQuota, options first.
  return SendJson(cli, "PUT", "", "userQuota", args, ctx, options, Order::OptionsFirst);
}

util::Result<UserQuotaArgs> GetUserQuota(const qiz::Client& cli, const KvqContext* ctx,
                                         const Options& options) {
  // Reads back the type PutUserQuota sends, so the two stay compatible as long as UserQuotaArgs
  // encodes and decodes the same fields.
  return GetConfig<UserQuotaArgs>(cli, "", "userQuota", ctx, options);
}

util::Status DeleteUserQuota(const qiz::Client& cli, const KvqContext* ctx,
                             const Options& options) {
  return Plain(cli, "DELETE", "", "userQuota", ctx, options);
}

}  // namespace services::kvq::api
