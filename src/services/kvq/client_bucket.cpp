// Bucket wrappers of the object storage client.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/bucket.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/wrapper_bodies.hpp"

namespace services::kvq {

namespace {

// A failed status of a bucket probe, or 0 for any other failure.
int ProbeStatus(const util::Error& err) {
  // Error::As yields a pointer to the service error, or null when the failure was of another kind,
  // so a connection failure comes out as 0. Callers can compare against 403 or 404 without a
  // separate check, since 0 matches neither.
  const auto* se = err.As<qiz::QizServiceError>();
  return se ? se->StatusCode : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Listings and the probe (client-option wrappers).

util::Result<api::ListBucketsResult> Client::ListBuckets(const api::Options& options) const {
  // std::nullopt stands for a call without a caller-supplied context. The options are handled in
  // the WithContext form, so doing it here as well would apply them twice.
  return ListBucketsWithContext(std::nullopt, options);
}

// Shows the order shared by the client-option wrappers: build a fresh context, let the options
// change it, then hand the same context to the api function. The context is a local of this call,
// so nothing an option sets on it carries over to a later request.
util::Result<api::ListBucketsResult> Client::ListBucketsWithContext(
    std::optional<util::Context> ctx, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // A failed option ends the call here, before the api function runs. The step has to come first
  // because the api function reads the context through the pointer passed below.
  VOKT_TRY(handleClientOptions(context, options));
  // The context is passed by address and lives on this stack frame, so it is valid until the api
  // call returns and must not be kept longer.
  return api::ListBuckets(*this, &context, options);
}

// The listing arguments go through as a pointer that the caller keeps owning; they must stay alive
// until this call returns.
util::Result<api::ListObjectsResult> Client::ListObjects(const std::string& bucket,
                                                         const api::ListObjectsArgs* args,
                                                         const api::Options& options) const {
  return ListObjectsWithContext(std::nullopt, bucket, args, options);
}

// Takes the same argument type and returns the same result type as ListObjects, but ends in a
// different api function, ListObjectsVersions. There is no form that accepts a caller's context,
// so the context is built with the default.
util::Result<api::ListObjectsResult> Client::ListObjectVersions(const std::string& bucket,
                                                                const api::ListObjectsArgs* args,
                                                                const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::ListObjectsVersions(*this, bucket, args, &context, options);
}

util::Result<api::ListObjectsResult> Client::ListObjectsWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const api::ListObjectsArgs* args,
    const api::Options& options) const {
  // The optional context is moved, so ctx must not be read after this line.
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  return api::ListObjects(*this, bucket, args, &context, options);
}

// Packs the loose parameters into a ListObjectsArgs and goes through ListObjects. Note the order
// of the parameters: marker comes before delimiter, and both are strings, so swapping them
// compiles and quietly changes the listing.
util::Result<api::ListObjectsResult> Client::SimpleListObjects(
    const std::string& bucket, const std::string& prefix, int64_t maxKeys,
    const std::string& marker, const std::string& delimiter, const api::Options& options) const {
  api::ListObjectsArgs args;
  args.Delimiter = delimiter;
  args.Marker = marker;
  // The value is stored as given, with no range check here; a zero or negative maxKeys reaches the
  // api layer unchanged.
  args.MaxKeys = maxKeys;
  args.Prefix = prefix;
  // The address of a local is fine here because ListObjects returns its result by value before
  // args goes out of scope.
  return ListObjects(bucket, &args, options);
}

// Reports the plain outcome of the probe. A missing bucket and a forbidden one are both errors
// here; DoesBucketExist is the method that tells them apart.
util::Status Client::HeadBucket(const std::string& bucket, const api::Options& options) const {
  return HeadBucketWithContext(std::nullopt, bucket, options);
}

util::Status Client::HeadBucketWithContext(std::optional<util::Context> ctx,
                                           const std::string& bucket,
                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  // The probe returns both a status and a response; this wrapper keeps the status and drops the
  // response, so callers who need the headers cannot get them through it.
  return api::HeadBucket(*this, bucket, &context, options).err;
}

// Turns the outcome of a HEAD request into three answers: true, false or an error. Success and 403
// give true, 404 gives false, and anything else, such as 500 or a failure with no service status,
// is returned as an error. Callers must check the Result before reading the bool, because "could
// not find out" is not the same as "does not exist".
util::Result<bool> Client::DoesBucketExist(const std::string& bucket,
                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  auto probe = api::HeadBucket(*this, bucket, &context, options);
  // The status converts to true on success, so this is the branch without an error. It has to come
  // before the switch, which reads error() and may do that only on a failed status.
  if (probe.err) return true;
  switch (ProbeStatus(probe.err.error())) {
    case 403: return true;  // it exists, we may only not look into it
    case 404: return false;
    // The original error is passed on rather than a new one, so its status and message stay
    // available to the caller. A status of 0 from ProbeStatus also ends up here.
    default: return std::unexpected(probe.err.error());
  }
}

// Returns a plain bool, so every failure that prevents an answer is folded into false. A false
// therefore means "not known to be a namespace bucket", and a caller who needs to tell a network
// failure from an ordinary bucket must use another method.
bool Client::IsNsBucket(const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // A failure of the options does not stop the probe; what they applied stays.
  (void)handleClientOptions(context, options);
  // The probe is kept whole, unlike in HeadBucketWithContext, because the answer lies in a
  // response header and not in the status.
  auto probe = api::HeadBucket(*this, bucket, &context, options);
  // This check guards the header lookup below: a request that got no reply has no response to
  // dereference.
  if (!probe.response) return false;
  // A 403 reply is let through because its headers can still carry the bucket type. For example,
  // 403 with the header set to "namespace" gives true, while 404 gives false whatever its headers
  // say. On success the left side is false, so error() is not evaluated.
  if (!probe.err && ProbeStatus(probe.err.error()) != 403) return false;
  // The comparison is exact and case-sensitive, so a value such as "Namespace" would not count.
  return probe.response->Header("x-qiz-bucket-type") == "namespace";
}

// ---------------------------------------------------------------------------------------------
// Creation, deletion, location, ACL (client-option wrappers).

util::Result<std::string> Client::PutBucket(const std::string& bucket,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  // The null pointer means that no creation arguments are given; PutBucketWithArgs calls the same
  // api function with a real pointer in that place.
  return api::PutBucket(*this, bucket, nullptr, &context, options);
}

// Takes the arguments by reference, so unlike the pointer the api function accepts they cannot be
// null here. Use PutBucket to send none.
util::Result<std::string> Client::PutBucketWithArgs(const std::string& bucket,
                                                    const api::PutBucketArgs& args,
                                                    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::PutBucket(*this, bucket, &args, &context, options);
}

// Nothing here looks at the bucket's contents or asks for confirmation; whatever the api function
// reports is returned as it is.
util::Status Client::DeleteBucket(const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::DeleteBucket(*this, bucket, &context, options);
}

util::Result<std::string> Client::GetBucketLocation(const std::string& bucket,
                                                    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::GetBucketLocation(*this, bucket, &context, options);
}

// The common end point of the file, string and struct forms below, which each build a body and
// then call this. Options are applied here once for all of them. A canned ACL takes the other
// route, through PutBucketAclFromCanned.
util::Status Client::PutBucketAcl(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                  const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  // The empty string fills the canned ACL position, because the rules come from the body. The two
  // are alternatives, and each wrapper fills one of them.
  return api::PutBucketAcl(*this, bucket, "", body, &context, options);
}

util::Status Client::PutBucketAclFromCanned(const std::string& bucket, const std::string& cannedAcl,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  // The reverse of PutBucketAcl: the canned name is set and the body is null.
  return api::PutBucketAcl(*this, bucket, cannedAcl, nullptr, &context, options);
}

util::Status Client::PutBucketAclFromFile(const std::string& bucket, const std::string& path,
                                          const api::Options& options) const {
  // The body is built before any context or request exists, so a file that cannot be opened
  // returns its error without touching the service.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFile(path));
  // Moving hands this function's reference over to PutBucketAcl, so body must not be used after
  // this line.
  return PutBucketAcl(bucket, std::move(body), options);
}

util::Status Client::PutBucketAclFromString(const std::string& bucket, const std::string& json,
                                            const api::Options& options) const {
  // The text is wrapped as it stands; nothing here checks that it is valid JSON, so a malformed
  // document is not caught at this level.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutBucketAcl(bucket, std::move(body), options);
}

util::Status Client::PutBucketAclFromStruct(const std::string& bucket,
                                            const api::PutBucketAclArgs& args,
                                            const api::Options& options) const {
  // The struct is turned into a request body first, and a failure to do so returns before
  // PutBucketAcl is called. From there on the path is the same as for a string or a file.
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return PutBucketAcl(bucket, std::move(body), options);
}

util::Result<api::GetBucketAclResult> Client::GetBucketAcl(const std::string& bucket,
                                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::GetBucketAcl(*this, bucket, &context, options);
}

// ---------------------------------------------------------------------------------------------
// Configuration (direct wrappers).

util::Status Client::PutBucketLogging(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                      const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // The shared pointer is passed on without a move, so this function holds its own reference until
  // the api call has returned.
  return api::PutBucketLogging(*this, bucket, body, &context, options);
}

util::Status Client::PutBucketLoggingFromString(const std::string& bucket, const std::string& json,
                                                const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutBucketLogging(bucket, std::move(body), options);
}

// Gives the same request as the string form but lets the compiler check the fields, since the
// caller fills a PutBucketLoggingArgs instead of writing JSON by hand.
util::Status Client::PutBucketLoggingFromStruct(const std::string& bucket,
                                                const api::PutBucketLoggingArgs& args,
                                                const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return PutBucketLogging(bucket, std::move(body), options);
}

util::Result<api::GetBucketLoggingResult> Client::GetBucketLogging(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketLogging(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketLogging(const std::string& bucket,
                                         const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketLogging(*this, bucket, &context, options);
}

// Receives a ready body. The string form below is the convenience route to it; for a struct or a
// file the caller builds the body and calls this method directly.
util::Status Client::PutBucketLifecycle(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                        const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketLifecycle(*this, bucket, body, &context, options);
}

util::Status Client::PutBucketLifecycleFromString(const std::string& bucket,
                                                  const std::string& json,
                                                  const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutBucketLifecycle(bucket, std::move(body), options);
}

util::Result<api::GetBucketLifecycleResult> Client::GetBucketLifecycle(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketLifecycle(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketLifecycle(const std::string& bucket,
                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketLifecycle(*this, bucket, &context, options);
}

// The storage class is passed as free text and is not compared with a list of known names here, so
// a misspelt one is not rejected by this wrapper.
util::Status Client::PutBucketStorageclass(const std::string& bucket,
                                           const std::string& storageClass,
                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketStorageclass(*this, bucket, storageClass, &context, options);
}

util::Result<std::string> Client::GetBucketStorageclass(const std::string& bucket,
                                                        const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketStorageclass(*this, bucket, &context, options);
}

// The rule id travels beside the body as its own argument and is not read out of the JSON. Whoever
// changes the body has to pass the matching id separately.
util::Status Client::PutBucketReplication(const std::string& bucket,
                                          std::shared_ptr<qiz::Body> body,
                                          const std::string& replicationRuleId,
                                          const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketReplication(*this, bucket, body, replicationRuleId, &context, options);
}

// The path and the rule id are neighbouring strings, so the compiler cannot notice if they are
// swapped. The path comes first, as it does in place of json in the string form.
util::Status Client::PutBucketReplicationFromFile(const std::string& bucket,
                                                  const std::string& path,
                                                  const std::string& replicationRuleId,
                                                  const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFile(path));
  return PutBucketReplication(bucket, std::move(body), replicationRuleId, options);
}

util::Status Client::PutBucketReplicationFromString(const std::string& bucket,
                                                    const std::string& json,
                                                    const std::string& replicationRuleId,
                                                    const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutBucketReplication(bucket, std::move(body), replicationRuleId, options);
}

util::Status Client::PutBucketReplicationFromStruct(const std::string& bucket,
                                                    const api::PutBucketReplicationArgs& args,
                                                    const std::string& replicationRuleId,
                                                    const api::Options& options) const {
  // The args struct supplies the body alone; the rule id is not taken from it and still has to be
  // given by the caller.
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return PutBucketReplication(bucket, std::move(body), replicationRuleId, options);
}

// Fetches the configuration for one rule id. ListBucketReplication takes no id and covers the
// bucket as a whole.
util::Result<api::GetBucketReplicationResult> Client::GetBucketReplication(
    const std::string& bucket, const std::string& replicationRuleId,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketReplication(*this, bucket, replicationRuleId, &context, options);
}

util::Result<api::ListBucketReplicationResult> Client::ListBucketReplication(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::ListBucketReplication(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketReplication(const std::string& bucket,
                                             const std::string& replicationRuleId,
                                             const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketReplication(*this, bucket, replicationRuleId, &context, options);
}

// Asks for the progress under a rule id, not for its settings, and has a result type of its own.
// It makes a single request; a caller who wants to wait for completion has to repeat it.
util::Result<api::GetBucketReplicationProgressResult> Client::GetBucketReplicationProgress(
    const std::string& bucket, const std::string& replicationRuleId,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketReplicationProgress(*this, bucket, replicationRuleId, &context, options);
}

// Takes the algorithm name directly instead of a body, so there are no file, string or struct
// forms of this call. The name is passed on unchecked.
util::Status Client::PutBucketEncryption(const std::string& bucket, const std::string& algorithm,
                                         const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketEncryption(*this, bucket, algorithm, &context, options);
}

util::Result<std::string> Client::GetBucketEncryption(const std::string& bucket,
                                                      const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketEncryption(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketEncryption(const std::string& bucket,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketEncryption(*this, bucket, &context, options);
}

// Three other methods end here: the string form, the struct form and, by way of the struct form,
// SimplePutBucketStaticWebsite.
util::Status Client::PutBucketStaticWebsite(const std::string& bucket,
                                            std::shared_ptr<qiz::Body> body,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketStaticWebsite(*this, bucket, body, &context, options);
}

util::Status Client::PutBucketStaticWebsiteFromString(const std::string& bucket,
                                                      const std::string& json,
                                                      const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutBucketStaticWebsite(bucket, std::move(body), options);
}

util::Status Client::PutBucketStaticWebsiteFromStruct(const std::string& bucket,
                                                      const api::PutBucketStaticWebsiteArgs& args,
                                                      const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return PutBucketStaticWebsite(bucket, std::move(body), options);
}

// Fills a struct from two strings and lets the struct form do the conversion, so a conversion
// failure is reported the same way. Both fields are set even when a string is empty; for example,
// index "index.html" with an empty notFound still assigns NotFound.
util::Status Client::SimplePutBucketStaticWebsite(const std::string& bucket,
                                                  const std::string& index,
                                                  const std::string& notFound,
                                                  const api::Options& options) const {
  api::PutBucketStaticWebsiteArgs args;
  args.Index = index;
  args.NotFound = notFound;
  return PutBucketStaticWebsiteFromStruct(bucket, args, options);
}

util::Result<api::GetBucketStaticWebsiteResult> Client::GetBucketStaticWebsite(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketStaticWebsite(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketStaticWebsite(const std::string& bucket,
                                               const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketStaticWebsite(*this, bucket, &context, options);
}

// The CORS rules can arrive as a file, a string or a struct, and all of these forms meet here with
// a finished body.
util::Status Client::PutBucketCors(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                   const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketCors(*this, bucket, body, &context, options);
}

util::Status Client::PutBucketCorsFromFile(const std::string& bucket, const std::string& path,
                                           const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFile(path));
  return PutBucketCors(bucket, std::move(body), options);
}

util::Status Client::PutBucketCorsFromString(const std::string& bucket, const std::string& json,
                                             const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutBucketCors(bucket, std::move(body), options);
}

util::Status Client::PutBucketCorsFromStruct(const std::string& bucket,
                                             const api::PutBucketCorsArgs& args,
                                             const api::Options& options) const {
  // args is only read during this conversion, so the caller may change or drop it once the call
  // has returned.
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return PutBucketCors(bucket, std::move(body), options);
}

util::Result<api::GetBucketCorsResult> Client::GetBucketCors(const std::string& bucket,
                                                             const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketCors(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketCors(const std::string& bucket,
                                      const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketCors(*this, bucket, &context, options);
}

// Takes no options from the caller and passes an empty set, which is why there is nothing to apply
// to the context.
util::Status Client::PutBucketCopyrightProtection(const std::string& bucket,
                                                  const std::vector<std::string>& resources) const {
  api::KvqContext context = NewKvqContext();
  // This api function expects the context before the bucket, while the others in this file take it
  // just before the options. Copying a call from a neighbour needs the arguments reordered.
  return api::PutBucketCopyrightProtectionWithOptions(*this, &context, bucket, resources, {});
}

util::Status Client::PutBucketCopyrightProtectionWithOptions(
    const std::string& bucket, const std::vector<std::string>& resources,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // Applies the options through the api helper on the underlying client, and does so before the
  // context is used. QizClient must be set, since it is dereferenced here.
  VOKT_TRY(api::HandleKvqClientOptions(*QizClient, context, options));
  return api::PutBucketCopyrightProtectionWithOptions(*this, &context, bucket, resources, options);
}

// Returns the resources as a list of strings, the same type the two setters accept, so a caller
// can read the list, change it and send it back.
util::Result<std::vector<std::string>> Client::GetBucketCopyrightProtection(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketCopyrightProtection(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketCopyrightProtection(const std::string& bucket,
                                                     const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketCopyrightProtection(*this, bucket, &context, options);
}

}  // namespace services::kvq
