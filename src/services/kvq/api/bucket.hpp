// Bucket and account operations of the object storage service: listings, probe, creation and
// deletion, location and access control list, the configuration sub-resources of a bucket, the
// user quota and the share link.
//
// Every operation takes the sending client, the bucket (none for account operations), its own
// arguments, the per-call context (null: the default context) and the options. Requests carry the
// JSON content type; a failed status returns the reply's service error.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/bucket_records.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

// ---------------------------------------------------------------------------------------------
// Basics.

util::Result<ListBucketsResult> ListBuckets(const qiz::Client& cli, const KvqContext* ctx,
                                            const Options& options = {});
// Query keys "delimiter", "marker", "prefix" when given and "maxKeys" (1000 when 0 or no args).
util::Result<ListObjectsResult> ListObjects(const qiz::Client& cli, const std::string& bucket,
                                            const ListObjectsArgs* args, const KvqContext* ctx,
                                            const Options& options = {});
// As ListObjects, with the bare key "versions" and "versionIdMarker".
util::Result<ListObjectsResult> ListObjectsVersions(const qiz::Client& cli,
                                                    const std::string& bucket,
                                                    const ListObjectsArgs* args,
                                                    const KvqContext* ctx,
                                                    const Options& options = {});

// The probe's error (empty on success) and the reply, whose status and headers the caller reads;
// the reply's body is closed.
struct HeadBucketReply {
  // Not an alternative to response: a 404, for instance, sets err while response still holds the
  // status and headers, so the two are tested separately.
  util::Status err;
  std::shared_ptr<KvqResponse> response;  // null when the options could not be applied
};
// A failure is reported inside the returned struct and not as a Result, which keeps the headers of
// a failed reply reachable. Check response for null before reading from it, since a failed option
// leaves it unset.
HeadBucketReply HeadBucket(const qiz::Client& cli, const std::string& bucket, const KvqContext* ctx,
                           const Options& options = {});

// The reply's "Location" header ("" when absent).
util::Result<std::string> PutBucket(const qiz::Client& cli, const std::string& bucket,
                                    const PutBucketArgs* args, const KvqContext* ctx,
                                    const Options& options = {});
// The caller gets the outcome alone. As in the other operations, ctx has no default value while
// options has one, so a caller without a context passes null explicitly.
util::Status DeleteBucket(const qiz::Client& cli, const std::string& bucket, const KvqContext* ctx,
                          const Options& options = {});
// Hands out a plain string, where the JSON record LocationType wraps the value in an object with
// the single key "locationConstraint".
util::Result<std::string> GetBucketLocation(const qiz::Client& cli, const std::string& bucket,
                                            const KvqContext* ctx, const Options& options = {});
// A canned ACL or a grants body, never both.
util::Status PutBucketAcl(const qiz::Client& cli, const std::string& bucket,
                          const std::string& cannedAcl, const std::shared_ptr<qiz::Body>& aclBody,
                          const KvqContext* ctx, const Options& options = {});
// The result holds the grants and the owner. PutBucketAclArgs has the key "accessControlList"
// alone, so to write an edited list back, take over the list, leave the owner behind and encode
// that as aclBody.
util::Result<GetBucketAclResult> GetBucketAcl(const qiz::Client& cli, const std::string& bucket,
                                              const KvqContext* ctx, const Options& options = {});

// ---------------------------------------------------------------------------------------------
// Configuration sub-resources.

util::Status PutBucketLogging(const qiz::Client& cli, const std::string& bucket,
                              const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                              const Options& options = {});
// The status is a field of its own and the record marks the target bucket and prefix as optional,
// so read the status before relying on a target.
util::Result<GetBucketLoggingResult> GetBucketLogging(const qiz::Client& cli,
                                                      const std::string& bucket,
                                                      const KvqContext* ctx,
                                                      const Options& options = {});
// Addresses the logging configuration as a whole: the target bucket and prefix are not arguments,
// so the caller does not need to know them.
util::Status DeleteBucketLogging(const qiz::Client& cli, const std::string& bucket,
                                 const KvqContext* ctx, const Options& options = {});

// The body is JSON that the caller has already encoded. GetBucketLifecycle reads its rules from
// the key "rule", in the singular even though it can hold several.
util::Status PutBucketLifecycle(const qiz::Client& cli, const std::string& bucket,
                                const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                                const Options& options = {});
// Returns the whole set of rules in one result. There is no argument for a single rule id, unlike
// the replication operations, so a caller looks for its rule by the Id field.
util::Result<GetBucketLifecycleResult> GetBucketLifecycle(const qiz::Client& cli,
                                                          const std::string& bucket,
                                                          const KvqContext* ctx,
                                                          const Options& options = {});
// No rule id can be given, so this addresses the lifecycle configuration as a whole and not one
// rule in it.
util::Status DeleteBucketLifecycle(const qiz::Client& cli, const std::string& bucket,
                                   const KvqContext* ctx, const Options& options = {});

// Takes the class as a plain string and not as a Body, so the caller encodes nothing.
// StorageClassType gives the JSON form, an object with the one key "storageClass".
util::Status PutBucketStorageclass(const qiz::Client& cli, const std::string& bucket,
                                   const std::string& storageClass, const KvqContext* ctx,
                                   const Options& options = {});
// Returns the class in the form that PutBucketStorageclass takes. This sub-resource has no delete
// operation, so a class is changed by putting another one.
util::Result<std::string> GetBucketStorageclass(const qiz::Client& cli, const std::string& bucket,
                                                const KvqContext* ctx, const Options& options = {});

// "id" is sent only for a non-empty rule id.
util::Status PutBucketReplication(const qiz::Client& cli, const std::string& bucket,
                                  const std::shared_ptr<qiz::Body>& body,
                                  const std::string& replicationRuleId, const KvqContext* ctx,
                                  const Options& options = {});
// Reads the rule named by the id. When the id is not known, ListBucketReplication returns the
// rules of the bucket together with their ids.
util::Result<GetBucketReplicationResult> GetBucketReplication(const qiz::Client& cli,
                                                              const std::string& bucket,
                                                              const std::string& replicationRuleId,
                                                              const KvqContext* ctx,
                                                              const Options& options = {});
// Sent through the core client directly: path style, the core's request id, no backup resend.
util::Result<ListBucketReplicationResult> ListBucketReplication(const qiz::Client& cli,
                                                                const std::string& bucket,
                                                                const KvqContext* ctx,
                                                                const Options& options = {});
// The id comes before the context, as in the other replication operations that take one. It names
// the rule because a bucket can hold several, which ListBucketReplication returns under "rules".
util::Status DeleteBucketReplication(const qiz::Client& cli, const std::string& bucket,
                                     const std::string& replicationRuleId, const KvqContext* ctx,
                                     const Options& options = {});
// Reports on the rule named by the id. The percentage is about history replication and the time
// about the latest replication, so neither figure can stand in for the other.
util::Result<GetBucketReplicationProgressResult> GetBucketReplicationProgress(
    const qiz::Client& cli, const std::string& bucket, const std::string& replicationRuleId,
    const KvqContext* ctx, const Options& options = {});

// The algorithm is a plain string here, and BucketEncryptionType gives its JSON form, an object
// with the one key "encryptionAlgorithm".
util::Status PutBucketEncryption(const qiz::Client& cli, const std::string& bucket,
                                 const std::string& algorithm, const KvqContext* ctx,
                                 const Options& options = {});
// Returns the algorithm in the form that PutBucketEncryption takes, so a value read from one
// bucket can be passed on for another without conversion.
util::Result<std::string> GetBucketEncryption(const qiz::Client& cli, const std::string& bucket,
                                              const KvqContext* ctx, const Options& options = {});
util::Status DeleteBucketEncryption(const qiz::Client& cli, const std::string& bucket,
                                    const KvqContext* ctx, const Options& options = {});

// The caller encodes the body. PutBucketStaticWebsiteArgs is the matching record, with the keys
// "index" and "notFound", and it writes both even when one is empty.
util::Status PutBucketStaticWebsite(const qiz::Client& cli, const std::string& bucket,
                                    const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                                    const Options& options = {});
// Gives back a decoded record while PutBucketStaticWebsite wants a Body, so a changed setting has
// to be encoded again before it is sent.
util::Result<GetBucketStaticWebsiteResult> GetBucketStaticWebsite(const qiz::Client& cli,
                                                                  const std::string& bucket,
                                                                  const KvqContext* ctx,
                                                                  const Options& options = {});
util::Status DeleteBucketStaticWebsite(const qiz::Client& cli, const std::string& bucket,
                                       const KvqContext* ctx, const Options& options = {});

// The rules sit under "corsConfiguration", the key that GetBucketCors reads too. In each rule the
// allowed origins and methods are written even when empty, and the other settings are left out
// when empty.
util::Status PutBucketCors(const qiz::Client& cli, const std::string& bucket,
                           const std::shared_ptr<qiz::Body>& body, const KvqContext* ctx,
                           const Options& options = {});
// Returns the rules as one list. To change a single rule, edit this list, encode it through
// PutBucketCorsArgs, which has the same key, and send the full list as the body.
util::Result<GetBucketCorsResult> GetBucketCors(const qiz::Client& cli, const std::string& bucket,
                                                const KvqContext* ctx, const Options& options = {});
// Takes no origin or rule, so it addresses the CORS configuration as a whole.
util::Status DeleteBucketCors(const qiz::Client& cli, const std::string& bucket,
                              const KvqContext* ctx, const Options& options = {});

// Takes the context before the bucket.
util::Status PutBucketCopyrightProtectionWithOptions(const qiz::Client& cli, const KvqContext* ctx,
                                                     const std::string& bucket,
                                                     const std::vector<std::string>& resources,
                                                     const Options& options = {});
util::Result<std::vector<std::string>> GetBucketCopyrightProtection(const qiz::Client& cli,
                                                                    const std::string& bucket,
                                                                    const KvqContext* ctx,
                                                                    const Options& options = {});
util::Status DeleteBucketCopyrightProtection(const qiz::Client& cli, const std::string& bucket,
                                             const KvqContext* ctx, const Options& options = {});

// Takes a record and not an encoded Body. Its only key is "trashDir", which is written even when
// the directory is empty.
util::Status PutBucketTrash(const qiz::Client& cli, const std::string& bucket,
                            const PutBucketTrashReq& args, const KvqContext* ctx,
                            const Options& options = {});
// The result is a type of its own although its key matches the request's, so copy TrashDir into a
// PutBucketTrashReq to write it back.
util::Result<GetBucketTrashResult> GetBucketTrash(const qiz::Client& cli, const std::string& bucket,
                                                  const KvqContext* ctx,
                                                  const Options& options = {});
util::Status DeleteBucketTrash(const qiz::Client& cli, const std::string& bucket,
                               const KvqContext* ctx, const Options& options = {});

// One call carries the list under "notifications", each entry with its own id, events and apps, so
// several notifications can be set together.
util::Status PutBucketNotification(const qiz::Client& cli, const std::string& bucket,
                                   const PutBucketNotificationReq& args, const KvqContext* ctx,
                                   const Options& options = {});
// Returns the request type itself, so a caller can read the list, change an entry and pass the
// same object to PutBucketNotification.
util::Result<PutBucketNotificationReq> GetBucketNotification(const qiz::Client& cli,
                                                             const std::string& bucket,
                                                             const KvqContext* ctx,
                                                             const Options& options = {});
// Notifications have ids, but none can be given here, so the call addresses the notification
// configuration as a whole.
util::Status DeleteBucketNotification(const qiz::Client& cli, const std::string& bucket,
                                      const KvqContext* ctx, const Options& options = {});

// In a mirror rule the prefix alone is left out when empty. The other settings are sent even when
// the caller has not filled them in.
util::Status PutBucketMirror(const qiz::Client& cli, const std::string& bucket,
                             const PutBucketMirrorArgs& args, const KvqContext* ctx,
                             const Options& options = {});
// Returns the type that PutBucketMirror takes. Starting from this result keeps the settings of a
// rule that the caller does not mean to change.
util::Result<PutBucketMirrorArgs> GetBucketMirror(const qiz::Client& cli, const std::string& bucket,
                                                  const KvqContext* ctx,
                                                  const Options& options = {});
util::Status DeleteBucketMirror(const qiz::Client& cli, const std::string& bucket,
                                const KvqContext* ctx, const Options& options = {});

// The request spells its keys "tags", "tagKey" and "tagValue", which are not the ones that
// GetBucketTag decodes.
util::Status PutBucketTag(const qiz::Client& cli, const std::string& bucket,
                          const PutBucketTagArgs& args, const KvqContext* ctx,
                          const Options& options = {});
// This is not the type that PutBucketTag takes, because the reply spells its keys "tag", "tag_key"
// and "tag_value". To edit tags, copy them into a PutBucketTagArgs first.
util::Result<GetBucketTagResult> GetBucketTag(const qiz::Client& cli, const std::string& bucket,
                                              const KvqContext* ctx, const Options& options = {});
// No tag key can be given, so this addresses the tags of the bucket as one set.
util::Status DeleteBucketTag(const qiz::Client& cli, const std::string& bucket,
                             const KvqContext* ctx, const Options& options = {});

// The status is the only field, and there is no delete operation beside it, so versioning is
// switched by putting another status.
util::Status PutBucketVersioning(const qiz::Client& cli, const std::string& bucket,
                                 const BucketVersioningArgs& args, const KvqContext* ctx,
                                 const Options& options = {});
// Returns the type that PutBucketVersioning takes, so a status can be saved and put back later.
util::Result<BucketVersioningArgs> GetBucketVersioning(const qiz::Client& cli,
                                                       const std::string& bucket,
                                                       const KvqContext* ctx,
                                                       const Options& options = {});

// "id" is always sent (bare when empty); the body is the rule alone.
util::Status PutBucketInventory(const qiz::Client& cli, const std::string& bucket,
                                const PutBucketInventoryArgs& args, const KvqContext* ctx,
                                const Options& options = {});
// Reads the rule named by the id and returns it in the type that PutBucketInventory takes, ready
// to be edited and sent back.
util::Result<PutBucketInventoryArgs> GetBucketInventory(const qiz::Client& cli,
                                                        const std::string& bucket,
                                                        const std::string& id,
                                                        const KvqContext* ctx,
                                                        const Options& options = {});
// Needs no id, so it is the way to find the ids that the get and delete operations ask for. The
// rules arrive under "inventoryRuleList".
util::Result<ListBucketInventoryResult> ListBucketInventory(const qiz::Client& cli,
                                                            const std::string& bucket,
                                                            const KvqContext* ctx,
                                                            const Options& options = {});
// The id is required because a bucket can hold several inventory rules, and there is no form that
// deletes them together.
util::Status DeleteBucketInventory(const qiz::Client& cli, const std::string& bucket,
                                   const std::string& id, const KvqContext* ctx,
                                   const Options& options = {});

// Both limits travel in each call, since neither is dropped from the JSON when it is zero. A
// caller that changes one fills in the other as well, for example from GetBucketQuota.
util::Status PutBucketQuota(const qiz::Client& cli, const std::string& bucket,
                            const BucketQuotaArgs& args, const KvqContext* ctx,
                            const Options& options = {});
// Returns the object count and the capacity together. The capacity is in megabytes, as the field
// name says, so a figure in bytes has to be converted before comparing.
util::Result<BucketQuotaArgs> GetBucketQuota(const qiz::Client& cli, const std::string& bucket,
                                             const KvqContext* ctx, const Options& options = {});
// Addresses both limits at once. To change just one of them, use PutBucketQuota.
util::Status DeleteBucketQuota(const qiz::Client& cli, const std::string& bucket,
                               const KvqContext* ctx, const Options& options = {});

// Carries the one field "requestPayment". There is no delete operation for it, so a setting is
// replaced by putting another value.
util::Status PutBucketRequestPayment(const qiz::Client& cli, const std::string& bucket,
                                     const RequestPaymentArgs& args, const KvqContext* ctx,
                                     const Options& options = {});
util::Result<RequestPaymentArgs> GetBucketRequestPayment(const qiz::Client& cli,
                                                         const std::string& bucket,
                                                         const KvqContext* ctx,
                                                         const Options& options = {});

// The retention in days is given here, and CompleteBucketObjectLock takes no arguments for it, so
// the number has to be right before the lock is completed.
util::Status InitBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                  const InitBucketObjectLockArgs& args, const KvqContext* ctx,
                                  const Options& options = {});
// Returns the lock status next to the creation date, the expiration date and the retention in
// days, so a caller can check the state before it completes, extends or deletes the lock.
util::Result<BucketObjectLockResult> GetBucketObjectLock(const qiz::Client& cli,
                                                         const std::string& bucket,
                                                         const KvqContext* ctx,
                                                         const Options& options = {});
util::Status DeleteBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                    const KvqContext* ctx, const Options& options = {});
// Takes no retention: it acts on the lock that InitBucketObjectLock set up, so that call comes
// first.
util::Status CompleteBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                      const KvqContext* ctx, const Options& options = {});
// The days travel as "extendRetentionDays" in a record of their own, so the arguments of
// InitBucketObjectLock cannot be passed here by mistake.
util::Status ExtendBucketObjectLock(const qiz::Client& cli, const std::string& bucket,
                                    const ExtendBucketObjectLockArgs& args, const KvqContext* ctx,
                                    const Options& options = {});

// ---------------------------------------------------------------------------------------------
// Account.

// Asks the share-link service for a link to a bucket prefix; the reply as JSON with exactly the
// keys "shareUrl", "linkExpireTime" and "shareCode". The share code is empty or 6 bytes, the
// duration 60 to 64800 seconds. The service's endpoint comes from the context's settings.
util::Result<std::string> GetKvqShareLink(const qiz::Client& cli, const std::string& bucket,
                                          const std::string& prefix, const std::string& shareCode,
                                          int64_t duration, const KvqContext* ctx,
                                          const Options& options = {});

// Has no bucket argument, and a request built with an empty bucket name gets neither a URI nor a
// bucket from BucketRequest. Both limits are written even when zero, so fill in both.
util::Status PutUserQuota(const qiz::Client& cli, const UserQuotaArgs& args, const KvqContext* ctx,
                          const Options& options = {});
// Returns the type that PutUserQuota takes. It limits the number of buckets and the capacity,
// while the bucket quota limits the number of objects and the capacity.
util::Result<UserQuotaArgs> GetUserQuota(const qiz::Client& cli, const KvqContext* ctx,
                                         const Options& options = {});
// Addresses the bucket count and the capacity limit together, as neither can be named.
util::Status DeleteUserQuota(const qiz::Client& cli, const KvqContext* ctx,
                             const Options& options = {});

}  // namespace services::kvq::api
