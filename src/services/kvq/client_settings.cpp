// The remaining direct wrappers of the object storage client: symbolic links, tags, share links
// and the bucket and account settings. Each builds a per-call context and calls its operation.
#include <map>
#include <string>

#include "services/kvq/client.hpp"

namespace services::kvq {

// The operation's outcome is returned as it comes, here and in the wrappers below: nothing is
// retried, logged or checked on the way, so an empty bucket name is passed on too. args is taken
// by value, so nothing done to it during the call reaches the caller's object.
util::Status Client::PutBucketTrash(const std::string& bucket, api::PutBucketTrashReq args,
                                    const api::Options& options) const {
  // The context lives in this frame and is passed by address, so it is valid only until the
  // wrapper returns. A fresh one for each call also keeps concurrent calls on one const client
  // from sharing per-call state. It is built without a caller's context, so these signatures offer
  // no way to pass one in for cancellation.
  api::KvqContext context = NewKvqContext();
  return api::PutBucketTrash(*this, bucket, args, &context, options);
}

util::Result<api::GetBucketTrashResult> Client::GetBucketTrash(const std::string& bucket,
                                                               const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketTrash(*this, bucket, &context, options);
}

// Sends the delete without first reading the setting, so how a bucket with nothing set is answered
// is the operation's matter and shows only in the returned status.
util::Status Client::DeleteBucketTrash(const std::string& bucket,
                                       const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketTrash(*this, bucket, &context, options);
}

util::Status Client::PutBucketNotification(const std::string& bucket,
                                           api::PutBucketNotificationReq args,
                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketNotification(*this, bucket, args, &context, options);
}

// Returns the same type that PutBucketNotification takes, so a caller can read, change and write
// back without converting. Nothing is held between the two calls: a change made by someone else in
// between is not noticed here.
util::Result<api::PutBucketNotificationReq> Client::GetBucketNotification(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketNotification(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketNotification(const std::string& bucket,
                                              const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketNotification(*this, bucket, &context, options);
}

// The target comes before the link, and both are plain strings, so a swapped pair compiles. For a
// link "latest" to "data/v2" the order is bucket, "data/v2", "latest". args is forwarded as the
// pointer it is, null included.
util::Status Client::PutSymlink(const std::string& bucket, const std::string& targetKey,
                                const std::string& linkKey, const api::PutSymlinkArgs* args,
                                const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutObjectSymlink(*this, bucket, targetKey, linkKey, args, &context, options);
}

// Takes the key of the link itself, not that of its target; PutSymlink has the same key in third
// place.
util::Result<std::string> Client::GetSymlink(const std::string& bucket, const std::string& linkKey,
                                             const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetObjectSymlink(*this, bucket, linkKey, &context, options);
}

// args is a reference here, not a copy as in PutBucketTrash, so the caller must not change it from
// another thread until the call returns.
util::Status Client::PutBucketMirror(const std::string& bucket,
                                     const api::PutBucketMirrorArgs& args,
                                     const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketMirror(*this, bucket, args, &context, options);
}

// The value read has the type PutBucketMirror takes and can be edited and passed back to it.
util::Result<api::PutBucketMirrorArgs> Client::GetBucketMirror(const std::string& bucket,
                                                               const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketMirror(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketMirror(const std::string& bucket,
                                        const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketMirror(*this, bucket, &context, options);
}

util::Status Client::PutBucketTag(const std::string& bucket, const api::PutBucketTagArgs& args,
                                  const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketTag(*this, bucket, args, &context, options);
}

// The result type has a name of its own here, unlike the mirror pair, so build a PutBucketTagArgs
// from it before writing tags back.
util::Result<api::GetBucketTagResult> Client::GetBucketTag(const std::string& bucket,
                                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketTag(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketTag(const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketTag(*this, bucket, &context, options);
}

util::Status Client::PutObjectTag(const std::string& bucket, const std::string& key,
                                  const api::PutObjectTagArgs& args,
                                  const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // The operation takes a pointer where this method takes a reference, so this path never hands it
  // null. It points at the caller's own object; a temporary passed as args also lives until the
  // call ends.
  return api::PutObjectTag(*this, bucket, key, &args, &context, options);
}

// The map holds one value for each tag name and iterates in name order, so neither repeated names
// nor the order in which tags were set can be read from it. Values are codec::Value rather than
// strings, so callers have to convert them.
util::Result<std::map<std::string, codec::Value>> Client::GetObjectTag(
    const std::string& bucket, const std::string& key, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetObjectTag(*this, bucket, key, &context, options);
}

util::Status Client::DeleteObjectTag(const std::string& bucket, const std::string& key,
                                     const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteObjectTag(*this, bucket, key, &context, options);
}

// Three strings stand side by side, so check the order: bucket, prefix, share code. duration is
// forwarded unchanged, and zero or a negative number is not turned away here.
util::Result<std::string> Client::KvqShareLinkGet(const std::string& bucket,
                                                  const std::string& prefix,
                                                  const std::string& shareCode, int64_t duration,
                                                  const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetKvqShareLink(*this, bucket, prefix, shareCode, duration, &context, options);
}

util::Status Client::PutBucketVersioning(const std::string& bucket,
                                         const api::BucketVersioningArgs& args,
                                         const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketVersioning(*this, bucket, args, &context, options);
}

// Reads into the type PutBucketVersioning takes, so the pair supports read, change and write back.
util::Result<api::BucketVersioningArgs> Client::GetBucketVersioning(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketVersioning(*this, bucket, &context, options);
}

// Has no id parameter, unlike the get and the delete: whatever tells one inventory entry of the
// bucket from another has to come in args.
util::Status Client::PutBucketInventory(const std::string& bucket,
                                        const api::PutBucketInventoryArgs& args,
                                        const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketInventory(*this, bucket, args, &context, options);
}

// id selects one entry of the bucket; to see entries without knowing their ids, use
// ListBucketInventory.
util::Result<api::PutBucketInventoryArgs> Client::GetBucketInventory(
    const std::string& bucket, const std::string& id, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketInventory(*this, bucket, id, &context, options);
}

// Makes a single call and takes no position to continue from, so the caller gets what that one
// answer holds.
util::Result<api::ListBucketInventoryResult> Client::ListBucketInventory(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::ListBucketInventory(*this, bucket, &context, options);
}

// Removes by one id at a time; clearing several entries takes one call for each, and a failure
// part way leaves the earlier deletes done.
util::Status Client::DeleteBucketInventory(const std::string& bucket, const std::string& id,
                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketInventory(*this, bucket, id, &context, options);
}

util::Status Client::PutBucketQuota(const std::string& bucket, const api::BucketQuotaArgs& args,
                                    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketQuota(*this, bucket, args, &context, options);
}

// Covers one bucket and returns what PutBucketQuota accepts; the account-wide counterpart is
// GetUserQuota.
util::Result<api::BucketQuotaArgs> Client::GetBucketQuota(const std::string& bucket,
                                                          const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketQuota(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketQuota(const std::string& bucket,
                                       const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketQuota(*this, bucket, &context, options);
}

util::Status Client::PutBucketRequestPayment(const std::string& bucket,
                                             const api::RequestPaymentArgs& args,
                                             const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutBucketRequestPayment(*this, bucket, args, &context, options);
}

// The result can be passed back to PutBucketRequestPayment after a change, as with the quota pair.
util::Result<api::RequestPaymentArgs> Client::GetBucketRequestPayment(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketRequestPayment(*this, bucket, &context, options);
}

// The object lock is driven by separate init, complete and extend calls. The client keeps no
// record of which step a bucket has reached, so a call out of turn is sent like any other and the
// caller must keep the order.
util::Status Client::InitBucketObjectLock(const std::string& bucket,
                                          const api::InitBucketObjectLockArgs& args,
                                          const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::InitBucketObjectLock(*this, bucket, args, &context, options);
}

// Since no lock state is kept locally, this is the call to make before deciding on a further step.
util::Result<api::BucketObjectLockResult> Client::GetBucketObjectLock(
    const std::string& bucket, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetBucketObjectLock(*this, bucket, &context, options);
}

util::Status Client::DeleteBucketObjectLock(const std::string& bucket,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteBucketObjectLock(*this, bucket, &context, options);
}

// Carries no lock settings, only the bucket, so terms cannot be altered at this step; they have to
// be right in InitBucketObjectLock.
util::Status Client::CompleteBucketObjectLock(const std::string& bucket,
                                              const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::CompleteBucketObjectLock(*this, bucket, &context, options);
}

// Takes an argument type of its own, so the settings given to the init call cannot simply be
// reused here.
util::Status Client::ExtendBucketObjectLock(const std::string& bucket,
                                            const api::ExtendBucketObjectLockArgs& args,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::ExtendBucketObjectLock(*this, bucket, args, &context, options);
}

// No bucket is named: the client the call is made on, together with options, decides whose quota
// is set. With several clients in use, picking the wrong one changes another account's limit.
util::Status Client::PutUserQuota(const api::UserQuotaArgs& args,
                                  const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::PutUserQuota(*this, args, &context, options);
}

util::Result<api::UserQuotaArgs> Client::GetUserQuota(const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetUserQuota(*this, &context, options);
}

// Acts on the account's quota; to lift the limit of a single bucket, call DeleteBucketQuota
// instead.
util::Status Client::DeleteUserQuota(const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteUserQuota(*this, &context, options);
}

}  // namespace services::kvq
