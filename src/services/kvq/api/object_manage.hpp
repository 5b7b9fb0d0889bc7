// Operations on existing objects: delete one or many, access control lists, restore, symbolic
// links and tags; and the two ways of reaching an object without the client's own signed
// request: the browser-form upload and presigned URLs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/value.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/bucket.hpp"
#include "services/kvq/api/object_manage_records.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

// "versionId" when a version is given.
util::Status DeleteObject(const qiz::Client& cli, const std::string& bucket, const std::string& key,
                          const std::string& versionId, const KvqContext* ctx,
                          const Options& options = {});
// The body (required) lists the keys; a reply of "Content-Length: 0" means nothing failed.
util::Result<DeleteMultipleObjectsResult> DeleteMultipleObjects(
    const qiz::Client& cli, const std::string& bucket, const std::shared_ptr<qiz::Body>& body,
    const KvqContext* ctx, const Options& options = {});

// Exactly one of: a canned ACL, grant-read ids, grant-full-control ids, a grants body.
util::Status PutObjectAcl(const qiz::Client& cli, const std::string& bucket, const std::string& key,
                          const std::string& cannedAcl, const std::vector<std::string>& grantRead,
                          const std::vector<std::string>& grantFullControl,
                          const std::shared_ptr<qiz::Body>& aclBody, const KvqContext* ctx,
                          const Options& options = {});
util::Result<GetObjectAclResult> GetObjectAcl(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& key, const KvqContext* ctx,
                                              const Options& options = {});
util::Status DeleteObjectAcl(const qiz::Client& cli, const std::string& bucket,
                             const std::string& key, const KvqContext* ctx,
                             const Options& options = {});

// Sends tier and days as given (the client checks them).
util::Status RestoreObject(const qiz::Client& cli, const std::string& bucket,
                           const std::string& key, const std::string& restoreTier, int restoreDays,
                           const KvqContext* ctx, const Options& options = {});

// A link object at linkKey pointing at targetKey (in the same bucket unless args name another).
util::Status PutObjectSymlink(const qiz::Client& cli, const std::string& bucket,
                              const std::string& targetKey, const std::string& linkKey,
                              const PutSymlinkArgs* args, const KvqContext* ctx,
                              const Options& options = {});
// The target key, or "kvq://<bucket>/<target>" for a target in another bucket.
util::Result<std::string> GetObjectSymlink(const qiz::Client& cli, const std::string& bucket,
                                           const std::string& linkKey, const KvqContext* ctx,
                                           const Options& options = {});

// A null record is sent as the JSON literal null.
util::Status PutObjectTag(const qiz::Client& cli, const std::string& bucket, const std::string& key,
                          const PutObjectTagArgs* args, const KvqContext* ctx,
                          const Options& options = {});
// The tags of the first tag set; empty for an empty reply.
util::Result<std::map<std::string, codec::Value>> GetObjectTag(const qiz::Client& cli,
                                                               const std::string& bucket,
                                                               const std::string& key,
                                                               const KvqContext* ctx,
                                                               const Options& options = {});
util::Status DeleteObjectTag(const qiz::Client& cli, const std::string& bucket,
                             const std::string& key, const KvqContext* ctx,
                             const Options& options = {});

// Uploads data as a form with a signed upload policy limiting bucket, key, size and validity.
util::Result<PostObjectResult> PostObject(const qiz::Client& cli, const std::string& bucket,
                                          const std::string& key, std::string_view data,
                                          const PostObjectArgs* args, const KvqContext* ctx,
                                          const Options& options = {});

// The upload policy of a form upload: JSON with "conditions" and "expiration" (UTC, whole
// seconds), for the given end of validity in Unix seconds.
std::string PostPolicyJson(const std::string& bucket, const std::string& key, int64_t lower,
                           int64_t upper, int64_t expiresUnix);

// A URL that performs one request on the object until it expires; "" for an invalid bucket
// name or key. expireSeconds 0 means the configuration's expiry, an empty method GET; settings
// (null: those the configuration carries) tell cname-like hosts. The URL carries its
// authorization: it is a secret.
std::string GeneratePresignedUrlInternal(const qiz::QizClientConfiguration& config,
                                         const qiz::auth::Signer& signer, const std::string& bucket,
                                         const std::string& key, int expireSeconds,
                                         const std::string& method,
                                         const std::map<std::string, std::string>* headers,
                                         const std::map<std::string, std::string>* params,
                                         bool pathStyle, const ServiceSettings* settings);

}  // namespace services::kvq::api
