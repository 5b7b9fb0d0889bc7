// The object storage client: one request-core client, the client-level context and the two
// tuning values of the large transfers, with one wrapper method per storage operation.
//
//   services::kvq::api::ServiceSettings deployment{
//       .DefaultEndpoint = s.kvqDefaultEndpoint, .ServiceDomain = s.kvqServiceDomain,
//       .CdnSuffixes = s.kvqCdnSuffixes, .ShareLinkEndpoint = s.shareLinkEndpoint};
//   VOKT_ASSIGN_OR_RETURN(auto client, services::kvq::NewClient(ak, sk, endpoint, deployment));
//   auto etag = client->PutObjectFromBytes(bucket, key, std::move(archive));
//
// Every wrapper builds a fresh per-call context (the client's path-style switch and API
// version, the call's cancellation context or the background one, MD5 off, no ResponseCommon,
// the deployment settings) and calls exactly one operation of the request layer with the
// client itself as the request core's interface. Two patterns:
//   - client-option wrapper: per-call context, then HandleKvqClientOptions with the embedded
//     core client (its failure is the QizClientError "Handle kvq client options failed: %s" and
//     nothing is sent; see handleClientOptions), then the operation with the same options;
//   - direct wrapper: per-call context, then the operation with the options.
// Wrappers of one family live in a file of their own (object_put.cpp, ...); their declarations
// are grouped below by family.
//
// A client may be used from several threads at once: every call has its own context, request
// and body, and the client-level values are only read (MaxParallel and MultipartSize are set
// before the client is shared).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/bucket.hpp"
#include "services/kvq/api/multipart.hpp"
#include "services/kvq/api/object_manage.hpp"
#include "services/kvq/api/object_read.hpp"
#include "services/kvq/api/object_write.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace services::kvq {

// Settings of every client built here.
inline constexpr const char* kRegion = "bj";  // whatever the endpoint
inline constexpr int64_t kConnectionTimeoutInMillis = 1200000;
inline constexpr int64_t kDefaultMaxParallel = 10;
inline constexpr int64_t kDefaultMultipartSize = 12 * 1024 * 1024;

struct KvqClientConfiguration {
  // Both empty: an anonymous client whose requests go out unsigned.
  std::string AccessKeyId;
  std::string SecretKey;
  // Host with optional "http://" or "https://" and ":port"; empty: Settings.DefaultEndpoint.
  std::string Endpoint;
  bool RedirectDisabled = false;
  bool PathStyleEnable = false;
  bool DisableKeepAlives = false;
  // Passed on to the core; server certificates are verified all the same.
  bool NoVerifySSL = false;
  bool ExclusiveHTTPClient = false;
  // Null: the shared default KvqRetryPolicy (written back here by NewClientWithConfig).
  std::shared_ptr<qiz::RetryPolicy> Retry;
  std::optional<qiz::http::Duration> DialTimeout;
  std::optional<qiz::http::Duration> KeepAlive;
  std::optional<qiz::http::Duration> ReadTimeout;
  std::optional<qiz::http::Duration> WriteTimeOut;
  std::optional<qiz::http::Duration> TLSHandshakeTimeout;
  std::optional<qiz::http::Duration> IdleConnectionTimeout;
  std::optional<qiz::http::Duration> ResponseHeaderTimeout;
  std::optional<qiz::http::Duration> HTTPClientTimeout;
  std::shared_ptr<qiz::http::Client> HTTPClient;
  std::optional<int64_t> UploadRatelimit;
  std::optional<int64_t> DownloadRatelimit;
  // API version of every request, "v1" or "v2"; empty: "v1" (written back).
  std::string Version;
  // The deployment's default endpoint, service domain, CDN suffixes and share-link endpoint.
  api::ServiceSettings Settings;
};

// Settings of a parallel copy: the first four replace the source's when not empty; the rest go
// to the completion request.
struct MultiCopyObjectArgs {
  std::string StorageClass;
  std::string ObjectTagging;
  std::string TaggingDirective;
  std::string CannedAcl;
  std::vector<std::string> GrantRead;
  std::vector<std::string> GrantFullControl;
  std::map<std::string, std::string> UserMeta;
  std::string ContentCrc32;
  std::string ContentCrc32c;
  bool ContentCrc32cFlag = false;
  int64_t ObjectExpires = 0;
  std::string ContentCrc64ECMA;
};

class Client final : public qiz::Client {
 public:
  // Shared by every call made through this client.
  std::shared_ptr<qiz::QizClient> QizClient;
  // Part workers of the large transfers.
  int64_t MaxParallel = kDefaultMaxParallel;
  // Part size of the large transfers, in bytes.
  int64_t MultipartSize = kDefaultMultipartSize;
  // The client-level context: PathStyleEnable and ApiVersion only. Never handed to an
  // operation; every call copies from it.
  std::shared_ptr<const api::KvqContext> KvqContext;
  // The deployment values every per-call context carries.
  std::shared_ptr<const api::ServiceSettings> Settings;

  // ---- The request core's interface, forwarded to QizClient ----------------------------------
  std::shared_ptr<qiz::QizClientConfiguration> GetQizClientConfig() const override;
  util::Status SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const override;
  util::Status SendRequestFromBytes(qiz::QizRequest& request, qiz::QizResponse& response,
                                    std::string_view bytes) const override;
  util::Status SendRequestV2(qiz::QizRequest& request, qiz::QizResponse& response) const override;

  // A per-call context: the client's PathStyleEnable and ApiVersion, ctx or the background
  // context, EnableCalcMd5 off, no ResponseCommon, the deployment settings.
  api::KvqContext NewKvqContext(std::optional<util::Context> ctx = std::nullopt) const;

  // The client-option step of a wrapper: the context and client options onto the per-call
  // context and the core client; a failure is the QizClientError
  // "Handle kvq client options failed: %s".
  util::Status handleClientOptions(api::KvqContext& context, const api::Options& options) const;

  // ---- Object puts from memory (object_put.cpp) -----------------------------------------------
  // Client-option wrappers of PutObject; the body is built after the options, so an MD5
  // option (api::SetEnableCalcMd5) gives it a Content-MD5. They return the ETag.

  util::Result<std::string> PutObjectFromBytes(const std::string& bucket, const std::string& key,
                                               std::string data,
                                               const api::PutObjectArgs* args = nullptr,
                                               const api::Options& options = {}) const;
  util::Result<std::string> PutObjectFromBytesWithContext(std::optional<util::Context> ctx,
                                                          const std::string& bucket,
                                                          const std::string& key, std::string data,
                                                          const api::PutObjectArgs* args = nullptr,
                                                          const api::Options& options = {}) const;

  // ---- Bucket wrappers --------------------------------------------------------------------------
  // Listing, probing, creating, deleting, location and ACL are client-option wrappers; the
  // configuration methods are direct wrappers. Setter suffixes say where the body comes from:
  // none (a ready body), FromString (JSON text), FromFile (a local file), FromStruct (the record's
  // JSON), FromCanned (a canned ACL name, no body); a body that cannot be built is returned
  // unchanged and nothing is sent.

  util::Result<api::ListBucketsResult> ListBuckets(const api::Options& options = {}) const;
  util::Result<api::ListBucketsResult> ListBucketsWithContext(
      std::optional<util::Context> ctx, const api::Options& options = {}) const;
  util::Result<api::ListObjectsResult> ListObjects(const std::string& bucket,
                                                   const api::ListObjectsArgs* args = nullptr,
                                                   const api::Options& options = {}) const;
  util::Result<api::ListObjectsResult> ListObjectVersions(
      const std::string& bucket, const api::ListObjectsArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<api::ListObjectsResult> ListObjectsWithContext(
      std::optional<util::Context> ctx, const std::string& bucket,
      const api::ListObjectsArgs* args = nullptr, const api::Options& options = {}) const;
  // Note the order: prefix and maximum before marker and delimiter.
  util::Result<api::ListObjectsResult> SimpleListObjects(const std::string& bucket,
                                                         const std::string& prefix, int64_t maxKeys,
                                                         const std::string& marker,
                                                         const std::string& delimiter,
                                                         const api::Options& options = {}) const;
  util::Status HeadBucket(const std::string& bucket, const api::Options& options = {}) const;
  util::Status HeadBucketWithContext(std::optional<util::Context> ctx, const std::string& bucket,
                                     const api::Options& options = {}) const;
  // True for a reachable bucket and for one that refuses the probe (403); false without error
  // for a missing one (404); any other failure is returned.
  util::Result<bool> DoesBucketExist(const std::string& bucket,
                                     const api::Options& options = {}) const;
  // Whether the probe's reply (a success or a 403) says "x-qiz-bucket-type: namespace". Never
  // fails: option failures are ignored and other probe failures give false.
  bool IsNsBucket(const std::string& bucket, const api::Options& options = {}) const;
  util::Result<std::string> PutBucket(const std::string& bucket,
                                      const api::Options& options = {}) const;
  util::Result<std::string> PutBucketWithArgs(const std::string& bucket,
                                              const api::PutBucketArgs& args,
                                              const api::Options& options = {}) const;
  util::Status DeleteBucket(const std::string& bucket, const api::Options& options = {}) const;
  util::Result<std::string> GetBucketLocation(const std::string& bucket,
                                              const api::Options& options = {}) const;
  util::Status PutBucketAcl(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                            const api::Options& options = {}) const;
  util::Status PutBucketAclFromCanned(const std::string& bucket, const std::string& cannedAcl,
                                      const api::Options& options = {}) const;
  util::Status PutBucketAclFromFile(const std::string& bucket, const std::string& path,
                                    const api::Options& options = {}) const;
  util::Status PutBucketAclFromString(const std::string& bucket, const std::string& json,
                                      const api::Options& options = {}) const;
  util::Status PutBucketAclFromStruct(const std::string& bucket, const api::PutBucketAclArgs& args,
                                      const api::Options& options = {}) const;
  util::Result<api::GetBucketAclResult> GetBucketAcl(const std::string& bucket,
                                                     const api::Options& options = {}) const;

  util::Status PutBucketLogging(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                const api::Options& options = {}) const;
  util::Status PutBucketLoggingFromString(const std::string& bucket, const std::string& json,
                                          const api::Options& options = {}) const;
  util::Status PutBucketLoggingFromStruct(const std::string& bucket,
                                          const api::PutBucketLoggingArgs& args,
                                          const api::Options& options = {}) const;
  util::Result<api::GetBucketLoggingResult> GetBucketLogging(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketLogging(const std::string& bucket,
                                   const api::Options& options = {}) const;
  util::Status PutBucketLifecycle(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                  const api::Options& options = {}) const;
  util::Status PutBucketLifecycleFromString(const std::string& bucket, const std::string& json,
                                            const api::Options& options = {}) const;
  util::Result<api::GetBucketLifecycleResult> GetBucketLifecycle(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketLifecycle(const std::string& bucket,
                                     const api::Options& options = {}) const;
  util::Status PutBucketStorageclass(const std::string& bucket, const std::string& storageClass,
                                     const api::Options& options = {}) const;
  util::Result<std::string> GetBucketStorageclass(const std::string& bucket,
                                                  const api::Options& options = {}) const;
  util::Status PutBucketReplication(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                    const std::string& replicationRuleId,
                                    const api::Options& options = {}) const;
  util::Status PutBucketReplicationFromFile(const std::string& bucket, const std::string& path,
                                            const std::string& replicationRuleId,
                                            const api::Options& options = {}) const;
  util::Status PutBucketReplicationFromString(const std::string& bucket, const std::string& json,
                                              const std::string& replicationRuleId,
                                              const api::Options& options = {}) const;
  util::Status PutBucketReplicationFromStruct(const std::string& bucket,
                                              const api::PutBucketReplicationArgs& args,
                                              const std::string& replicationRuleId,
                                              const api::Options& options = {}) const;
  util::Result<api::GetBucketReplicationResult> GetBucketReplication(
      const std::string& bucket, const std::string& replicationRuleId,
      const api::Options& options = {}) const;
  util::Result<api::ListBucketReplicationResult> ListBucketReplication(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketReplication(const std::string& bucket,
                                       const std::string& replicationRuleId,
                                       const api::Options& options = {}) const;
  util::Result<api::GetBucketReplicationProgressResult> GetBucketReplicationProgress(
      const std::string& bucket, const std::string& replicationRuleId,
      const api::Options& options = {}) const;
  util::Status PutBucketEncryption(const std::string& bucket, const std::string& algorithm,
                                   const api::Options& options = {}) const;
  util::Result<std::string> GetBucketEncryption(const std::string& bucket,
                                                const api::Options& options = {}) const;
  util::Status DeleteBucketEncryption(const std::string& bucket,
                                      const api::Options& options = {}) const;
  util::Status PutBucketStaticWebsite(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                                      const api::Options& options = {}) const;
  util::Status PutBucketStaticWebsiteFromString(const std::string& bucket, const std::string& json,
                                                const api::Options& options = {}) const;
  util::Status PutBucketStaticWebsiteFromStruct(const std::string& bucket,
                                                const api::PutBucketStaticWebsiteArgs& args,
                                                const api::Options& options = {}) const;
  util::Status SimplePutBucketStaticWebsite(const std::string& bucket, const std::string& index,
                                            const std::string& notFound,
                                            const api::Options& options = {}) const;
  util::Result<api::GetBucketStaticWebsiteResult> GetBucketStaticWebsite(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketStaticWebsite(const std::string& bucket,
                                         const api::Options& options = {}) const;
  util::Status PutBucketCors(const std::string& bucket, std::shared_ptr<qiz::Body> body,
                             const api::Options& options = {}) const;
  util::Status PutBucketCorsFromFile(const std::string& bucket, const std::string& path,
                                     const api::Options& options = {}) const;
  util::Status PutBucketCorsFromString(const std::string& bucket, const std::string& json,
                                       const api::Options& options = {}) const;
  util::Status PutBucketCorsFromStruct(const std::string& bucket,
                                       const api::PutBucketCorsArgs& args,
                                       const api::Options& options = {}) const;
  util::Result<api::GetBucketCorsResult> GetBucketCors(const std::string& bucket,
                                                       const api::Options& options = {}) const;
  util::Status DeleteBucketCors(const std::string& bucket, const api::Options& options = {}) const;
  util::Status PutBucketCopyrightProtection(const std::string& bucket,
                                            const std::vector<std::string>& resources) const;
  // A failure of the options is returned as it is, without the client-option wrapping.
  util::Status PutBucketCopyrightProtectionWithOptions(const std::string& bucket,
                                                       const std::vector<std::string>& resources,
                                                       const api::Options& options = {}) const;
  util::Result<std::vector<std::string>> GetBucketCopyrightProtection(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketCopyrightProtection(const std::string& bucket,
                                               const api::Options& options = {}) const;

  // ---- Object wrappers --------------------------------------------------------------------------
  // Puts, form uploads, object and meta gets are client-option wrappers; the rest are direct.
  // The puts from strings, files and streams build their body after the options (an MD5 option
  // gives it a Content-MD5); the form uploads read their data into memory first.

  util::Result<std::string> PutObject(const std::string& bucket, const std::string& key,
                                      std::shared_ptr<qiz::Body> body,
                                      const api::PutObjectArgs* args = nullptr,
                                      const api::Options& options = {}) const;
  util::Result<std::string> PutObjectWithContext(std::optional<util::Context> ctx,
                                                 const std::string& bucket, const std::string& key,
                                                 std::shared_ptr<qiz::Body> body,
                                                 const api::PutObjectArgs* args = nullptr,
                                                 const api::Options& options = {}) const;
  util::Result<std::string> BasicPutObject(const std::string& bucket, const std::string& key,
                                           std::shared_ptr<qiz::Body> body,
                                           const api::Options& options = {}) const;
  util::Result<std::string> PutObjectFromString(const std::string& bucket, const std::string& key,
                                                std::string data,
                                                const api::PutObjectArgs* args = nullptr,
                                                const api::Options& options = {}) const;
  util::Result<std::string> PutObjectFromStringWithContext(std::optional<util::Context> ctx,
                                                           const std::string& bucket,
                                                           const std::string& key, std::string data,
                                                           const api::PutObjectArgs* args = nullptr,
                                                           const api::Options& options = {}) const;
  util::Result<std::string> PutObjectFromFile(const std::string& bucket, const std::string& key,
                                              const std::string& path,
                                              const api::PutObjectArgs* args = nullptr,
                                              const api::Options& options = {}) const;
  util::Result<std::string> PutObjectFromFileWithContext(std::optional<util::Context> ctx,
                                                         const std::string& bucket,
                                                         const std::string& key,
                                                         const std::string& path,
                                                         const api::PutObjectArgs* args = nullptr,
                                                         const api::Options& options = {}) const;
  // The stream is read to its end into memory before the request.
  util::Result<std::string> PutObjectFromStream(const std::string& bucket, const std::string& key,
                                                util::Reader& reader,
                                                const api::PutObjectArgs* args = nullptr,
                                                const api::Options& options = {}) const;
  util::Result<std::string> PutObjectFromStreamWithContext(std::optional<util::Context> ctx,
                                                           const std::string& bucket,
                                                           const std::string& key,
                                                           util::Reader& reader,
                                                           const api::PutObjectArgs* args = nullptr,
                                                           const api::Options& options = {}) const;
  // The ETag and the whole result (callback reply, checksums, class, version, encryption).
  util::Result<std::pair<std::string, api::PutObjectResult>> PutObjectFromFileWithCallback(
      const std::string& bucket, const std::string& key, const std::string& path,
      const api::PutObjectArgs* args = nullptr, const api::Options& options = {}) const;
  util::Result<std::pair<std::string, api::PutObjectResult>> PutObjectWithCallback(
      const std::string& bucket, const std::string& key, std::shared_ptr<qiz::Body> body,
      const api::PutObjectArgs* args = nullptr, const api::Options& options = {}) const;

  util::Result<api::PostObjectResult> PostObjectFromBytes(const std::string& bucket,
                                                          const std::string& key, std::string data,
                                                          const api::PostObjectArgs* args,
                                                          const api::Options& options = {}) const;
  util::Result<api::PostObjectResult> PostObjectFromString(const std::string& bucket,
                                                           const std::string& key,
                                                           const std::string& data,
                                                           const api::PostObjectArgs* args,
                                                           const api::Options& options = {}) const;
  util::Result<api::PostObjectResult> PostObjectFromFile(const std::string& bucket,
                                                         const std::string& key,
                                                         const std::string& path,
                                                         const api::PostObjectArgs* args,
                                                         const api::Options& options = {}) const;
  util::Result<api::PostObjectResult> PostObjectFromStream(const std::string& bucket,
                                                           const std::string& key,
                                                           util::Reader& reader,
                                                           const api::PostObjectArgs* args,
                                                           const api::Options& options = {}) const;

  util::Result<api::OptionsObjectResult> OptionsObject(const std::string& bucket,
                                                       const std::string& key,
                                                       const api::OptionsObjectArgs* args,
                                                       const api::Options& options = {}) const;

  // The source is "/<source bucket>/<source key>", not encoded here.
  util::Result<api::CopyObjectResult> CopyObject(const std::string& bucket, const std::string& key,
                                                 const std::string& srcBucket,
                                                 const std::string& srcKey,
                                                 const api::CopyObjectArgs* args = nullptr,
                                                 const api::Options& options = {}) const;
  util::Result<api::CopyObjectResult> CopyObjectWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const std::string& srcBucket, const std::string& srcKey,
      const api::CopyObjectArgs* args = nullptr, const api::Options& options = {}) const;
  util::Result<api::CopyObjectResult> BasicCopyObject(const std::string& bucket,
                                                      const std::string& key,
                                                      const std::string& srcBucket,
                                                      const std::string& srcKey,
                                                      const api::Options& options = {}) const;

  // The result's body stream belongs to the caller, who must close it.
  util::Result<api::GetObjectResult> GetObject(
      const std::string& bucket, const std::string& key,
      const std::map<std::string, std::string>* responseHeaders = nullptr,
      const std::vector<int64_t>& ranges = {}) const;
  util::Result<api::GetObjectResult> GetObjectWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const std::map<std::string, std::string>* responseHeaders = nullptr,
      const std::vector<int64_t>& ranges = {}) const;
  util::Result<api::GetObjectResult> GetObjectWithArgs(std::optional<util::Context> ctx,
                                                       const std::string& bucket,
                                                       const std::string& key,
                                                       const api::GetObjectArgs* args = nullptr,
                                                       const api::Options& options = {}) const;
  util::Result<api::GetObjectResult> BasicGetObject(const std::string& bucket,
                                                    const std::string& key) const;
  // Writes the object to a local file (mode 0644). The data goes to a temporary file beside
  // it that replaces the file only once all of it has arrived, so a failed download never
  // leaves a truncated file behind.
  util::Status BasicGetObjectToFile(const std::string& bucket, const std::string& key,
                                    const std::string& path) const;
  util::Status GetObjectToFileWithContext(std::optional<util::Context> ctx,
                                          const std::string& bucket, const std::string& key,
                                          const std::string& path) const;
  util::Result<api::GetObjectMetaResult> GetObjectMeta(const std::string& bucket,
                                                       const std::string& key,
                                                       const api::Options& options = {}) const;
  util::Result<api::GetObjectMetaResult> GetObjectMetaWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const api::Options& options = {}) const;
  util::Result<api::SelectObjectResult> SelectObject(const std::string& bucket,
                                                     const std::string& key,
                                                     const api::SelectObjectArgs* args,
                                                     const api::Options& options = {}) const;
  util::Result<api::SelectObjectResult> SelectObjectWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const api::SelectObjectArgs* args, const api::Options& options = {}) const;

  util::Result<api::FetchObjectResult> FetchObject(const std::string& bucket,
                                                   const std::string& key,
                                                   const std::string& source,
                                                   const api::FetchObjectArgs* args = nullptr,
                                                   const api::Options& options = {}) const;
  util::Result<api::FetchObjectResult> FetchObjectWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const std::string& source, const api::FetchObjectArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<api::FetchObjectResult> BasicFetchObject(const std::string& bucket,
                                                        const std::string& key,
                                                        const std::string& source,
                                                        const api::Options& options = {}) const;
  util::Result<api::FetchObjectResult> SimpleFetchObject(const std::string& bucket,
                                                         const std::string& key,
                                                         const std::string& source,
                                                         const std::string& fetchMode,
                                                         const std::string& storageClass,
                                                         const api::Options& options = {}) const;

  // With args->ContentCrc32cFlag the body's writer becomes a CRC-32C digest of what is sent.
  util::Result<api::AppendObjectResult> AppendObject(const std::string& bucket,
                                                     const std::string& key,
                                                     std::shared_ptr<qiz::Body> body,
                                                     const api::AppendObjectArgs* args = nullptr,
                                                     const api::Options& options = {}) const;
  util::Result<api::AppendObjectResult> AppendObjectWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      std::shared_ptr<qiz::Body> body, const api::AppendObjectArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<api::AppendObjectResult> SimpleAppendObject(const std::string& bucket,
                                                           const std::string& key,
                                                           std::shared_ptr<qiz::Body> body,
                                                           int64_t offset,
                                                           const api::Options& options = {}) const;
  util::Result<api::AppendObjectResult> SimpleAppendObjectFromString(
      const std::string& bucket, const std::string& key, const std::string& data, int64_t offset,
      const api::Options& options = {}) const;
  util::Result<api::AppendObjectResult> SimpleAppendObjectFromFile(
      const std::string& bucket, const std::string& key, const std::string& path, int64_t offset,
      const api::Options& options = {}) const;

  util::Status DeleteObject(const std::string& bucket, const std::string& key,
                            const api::Options& options = {}) const;
  util::Status DeleteObjectVersion(const std::string& bucket, const std::string& key,
                                   const std::string& versionId,
                                   const api::Options& options = {}) const;
  util::Result<api::DeleteMultipleObjectsResult> DeleteMultipleObjects(
      const std::string& bucket, std::shared_ptr<qiz::Body> body,
      const api::Options& options = {}) const;
  util::Result<api::DeleteMultipleObjectsResult> DeleteMultipleObjectsFromString(
      const std::string& bucket, const std::string& json, const api::Options& options = {}) const;
  util::Result<api::DeleteMultipleObjectsResult> DeleteMultipleObjectsFromStruct(
      const std::string& bucket, const api::DeleteMultipleObjectsArgs& args,
      const api::Options& options = {}) const;
  // Fails with "the key list to be deleted is empty" for no keys.
  util::Result<api::DeleteMultipleObjectsResult> DeleteMultipleObjectsFromKeyList(
      const std::string& bucket, const std::vector<std::string>& keys,
      const api::Options& options = {}) const;

  // ---- Multipart, presigned URLs, ACL, restore and the remaining wrappers
  // ------------------------ The part uploads and the two WithOptions grant methods are
  // client-option wrappers (the grant methods return an option failure unwrapped); everything else
  // is a direct wrapper.

  util::Result<api::InitiateMultipartUploadResult> InitiateMultipartUpload(
      const std::string& bucket, const std::string& key, const std::string& contentType,
      const api::InitiateMultipartUploadArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<api::InitiateMultipartUploadResult> BasicInitiateMultipartUpload(
      const std::string& bucket, const std::string& key, const api::Options& options = {}) const;
  // Part uploads return the part's ETag.
  util::Result<std::string> UploadPart(const std::string& bucket, const std::string& key,
                                       const std::string& uploadId, int partNumber,
                                       std::shared_ptr<qiz::Body> body,
                                       const api::UploadPartArgs* args = nullptr,
                                       const api::Options& options = {}) const;
  util::Result<std::string> UploadPartWithContext(std::optional<util::Context> ctx,
                                                  const std::string& bucket, const std::string& key,
                                                  const std::string& uploadId, int partNumber,
                                                  std::shared_ptr<qiz::Body> body,
                                                  const api::UploadPartArgs* args = nullptr,
                                                  const api::Options& options = {}) const;
  util::Result<std::string> BasicUploadPart(const std::string& bucket, const std::string& key,
                                            const std::string& uploadId, int partNumber,
                                            std::shared_ptr<qiz::Body> body,
                                            const api::Options& options = {}) const;
  util::Result<std::string> UploadPartWithArgs(const std::string& bucket, const std::string& key,
                                               const std::string& uploadId, int partNumber,
                                               std::shared_ptr<qiz::Body> body,
                                               const api::UploadPartArgs* args = nullptr,
                                               const api::Options& options = {}) const;
  // size bytes of the open file from offset, read by position: the file's own read position
  // does not matter. The file stays the caller's.
  util::Result<std::string> UploadPartFromSectionFile(
      const std::string& bucket, const std::string& key, const std::string& uploadId,
      int partNumber, std::shared_ptr<util::File> file, int64_t offset, int64_t size,
      const api::UploadPartArgs* args = nullptr, const api::Options& options = {}) const;
  util::Result<std::string> UploadPartFromSectionFileWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const std::string& uploadId, int partNumber, std::shared_ptr<util::File> file, int64_t offset,
      int64_t size, const api::UploadPartArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<std::string> UploadPartFromBytes(const std::string& bucket, const std::string& key,
                                                const std::string& uploadId, int partNumber,
                                                const std::string& bytes,
                                                const api::UploadPartArgs* args = nullptr,
                                                const api::Options& options = {}) const;
  util::Result<std::string> UploadPartFromBytesWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const std::string& uploadId, int partNumber, const std::string& bytes,
      const api::UploadPartArgs* args = nullptr, const api::Options& options = {}) const;
  // The source is "/<source bucket>/<source key>", not encoded here.
  util::Result<api::CopyObjectResult> UploadPartCopy(
      const std::string& bucket, const std::string& key, const std::string& srcBucket,
      const std::string& srcKey, const std::string& uploadId, int partNumber,
      const api::UploadPartCopyArgs* args = nullptr, const api::Options& options = {}) const;
  util::Result<api::CopyObjectResult> UploadPartCopyWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      const std::string& srcBucket, const std::string& srcKey, const std::string& uploadId,
      int partNumber, const api::UploadPartCopyArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<api::CopyObjectResult> BasicUploadPartCopy(
      const std::string& bucket, const std::string& key, const std::string& srcBucket,
      const std::string& srcKey, const std::string& uploadId, int partNumber,
      const api::Options& options = {}) const;
  util::Result<api::CompleteMultipartUploadResult> CompleteMultipartUpload(
      const std::string& bucket, const std::string& key, const std::string& uploadId,
      std::shared_ptr<qiz::Body> body, const api::CompleteMultipartUploadArgs* args = nullptr,
      const api::Options& options = {}) const;
  // The body is the record's part list as JSON; its other fields go into headers.
  util::Result<api::CompleteMultipartUploadResult> CompleteMultipartUploadFromStruct(
      const std::string& bucket, const std::string& key, const std::string& uploadId,
      const api::CompleteMultipartUploadArgs& args, const api::Options& options = {}) const;
  util::Status AbortMultipartUpload(const std::string& bucket, const std::string& key,
                                    const std::string& uploadId,
                                    const api::Options& options = {}) const;
  util::Result<api::ListPartsResult> ListParts(const std::string& bucket, const std::string& key,
                                               const std::string& uploadId,
                                               const api::ListPartsArgs* args = nullptr,
                                               const api::Options& options = {}) const;
  util::Result<api::ListPartsResult> ListPartsWithContext(std::optional<util::Context> ctx,
                                                          const std::string& bucket,
                                                          const std::string& key,
                                                          const std::string& uploadId,
                                                          const api::ListPartsArgs* args = nullptr,
                                                          const api::Options& options = {}) const;
  util::Result<api::ListPartsResult> BasicListParts(const std::string& bucket,
                                                    const std::string& key,
                                                    const std::string& uploadId,
                                                    const api::Options& options = {}) const;
  util::Result<api::ListMultipartUploadsResult> ListMultipartUploads(
      const std::string& bucket, const api::ListMultipartUploadsArgs* args = nullptr,
      const api::Options& options = {}) const;
  util::Result<api::ListMultipartUploadsResult> ListMultipartUploadsWithContext(
      std::optional<util::Context> ctx, const std::string& bucket,
      const api::ListMultipartUploadsArgs* args = nullptr, const api::Options& options = {}) const;
  util::Result<api::ListMultipartUploadsResult> BasicListMultipartUploads(
      const std::string& bucket, const api::Options& options = {}) const;

  // Presigned URLs: sent nowhere, "" for an invalid bucket name or key. Expiry 0 means the
  // client's (1800 s). The URL carries its authorization: treat it as a secret. The
  // client-level path-style switch is not consulted.
  std::string GeneratePresignedUrl(const std::string& bucket, const std::string& key,
                                   int expireInSeconds, const std::string& method,
                                   const std::map<std::string, std::string>* headers,
                                   const std::map<std::string, std::string>* params) const;
  std::string GeneratePresignedUrlPathStyle(const std::string& bucket, const std::string& key,
                                            int expireInSeconds, const std::string& method,
                                            const std::map<std::string, std::string>* headers,
                                            const std::map<std::string, std::string>* params) const;
  std::string BasicGeneratePresignedUrl(const std::string& bucket, const std::string& key,
                                        int expireInSeconds) const;

  // Object ACLs: each method uses exactly one way of setting it.
  util::Status PutObjectAcl(const std::string& bucket, const std::string& key,
                            std::shared_ptr<qiz::Body> body,
                            const api::Options& options = {}) const;
  util::Status PutObjectAclFromCanned(const std::string& bucket, const std::string& key,
                                      const std::string& cannedAcl,
                                      const api::Options& options = {}) const;
  util::Status PutObjectAclGrantRead(const std::string& bucket, const std::string& key,
                                     const std::vector<std::string>& grantees) const;
  util::Status PutObjectAclGrantReadWithOptions(const std::string& bucket, const std::string& key,
                                                const std::vector<std::string>& grantees,
                                                const api::Options& options = {}) const;
  util::Status PutObjectAclGrantFullControl(const std::string& bucket, const std::string& key,
                                            const std::vector<std::string>& grantees) const;
  util::Status PutObjectAclGrantFullControlWithOptions(const std::string& bucket,
                                                       const std::string& key,
                                                       const std::vector<std::string>& grantees,
                                                       const api::Options& options = {}) const;
  util::Status PutObjectAclFromFile(const std::string& bucket, const std::string& key,
                                    const std::string& path,
                                    const api::Options& options = {}) const;
  util::Status PutObjectAclFromString(const std::string& bucket, const std::string& key,
                                      const std::string& json,
                                      const api::Options& options = {}) const;
  util::Status PutObjectAclFromStruct(const std::string& bucket, const std::string& key,
                                      const api::PutObjectAclArgs& args,
                                      const api::Options& options = {}) const;
  util::Result<api::GetObjectAclResult> GetObjectAcl(const std::string& bucket,
                                                     const std::string& key,
                                                     const api::Options& options = {}) const;
  util::Status DeleteObjectAcl(const std::string& bucket, const std::string& key,
                               const api::Options& options = {}) const;
  // Plain errors "invalid restore tier" (checked first) and "invalid restore days".
  util::Status RestoreObject(const std::string& bucket, const std::string& key, int days,
                             const std::string& tier, const api::Options& options = {}) const;

  util::Status PutBucketTrash(const std::string& bucket, api::PutBucketTrashReq args,
                              const api::Options& options = {}) const;
  util::Result<api::GetBucketTrashResult> GetBucketTrash(const std::string& bucket,
                                                         const api::Options& options = {}) const;
  util::Status DeleteBucketTrash(const std::string& bucket, const api::Options& options = {}) const;
  util::Status PutBucketNotification(const std::string& bucket, api::PutBucketNotificationReq args,
                                     const api::Options& options = {}) const;
  util::Result<api::PutBucketNotificationReq> GetBucketNotification(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketNotification(const std::string& bucket,
                                        const api::Options& options = {}) const;

  util::Status PutSymlink(const std::string& bucket, const std::string& targetKey,
                          const std::string& linkKey, const api::PutSymlinkArgs* args = nullptr,
                          const api::Options& options = {}) const;
  util::Result<std::string> GetSymlink(const std::string& bucket, const std::string& linkKey,
                                       const api::Options& options = {}) const;
  util::Status PutBucketMirror(const std::string& bucket, const api::PutBucketMirrorArgs& args,
                               const api::Options& options = {}) const;
  util::Result<api::PutBucketMirrorArgs> GetBucketMirror(const std::string& bucket,
                                                         const api::Options& options = {}) const;
  util::Status DeleteBucketMirror(const std::string& bucket,
                                  const api::Options& options = {}) const;
  util::Status PutBucketTag(const std::string& bucket, const api::PutBucketTagArgs& args,
                            const api::Options& options = {}) const;
  util::Result<api::GetBucketTagResult> GetBucketTag(const std::string& bucket,
                                                     const api::Options& options = {}) const;
  util::Status DeleteBucketTag(const std::string& bucket, const api::Options& options = {}) const;
  util::Status PutObjectTag(const std::string& bucket, const std::string& key,
                            const api::PutObjectTagArgs& args,
                            const api::Options& options = {}) const;
  util::Result<std::map<std::string, codec::Value>> GetObjectTag(
      const std::string& bucket, const std::string& key, const api::Options& options = {}) const;
  util::Status DeleteObjectTag(const std::string& bucket, const std::string& key,
                               const api::Options& options = {}) const;
  // The share-link service's reply as JSON text.
  util::Result<std::string> KvqShareLinkGet(const std::string& bucket, const std::string& prefix,
                                            const std::string& shareCode, int64_t duration,
                                            const api::Options& options = {}) const;
  util::Status PutBucketVersioning(const std::string& bucket, const api::BucketVersioningArgs& args,
                                   const api::Options& options = {}) const;
  util::Result<api::BucketVersioningArgs> GetBucketVersioning(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status PutBucketInventory(const std::string& bucket,
                                  const api::PutBucketInventoryArgs& args,
                                  const api::Options& options = {}) const;
  util::Result<api::PutBucketInventoryArgs> GetBucketInventory(
      const std::string& bucket, const std::string& id, const api::Options& options = {}) const;
  util::Result<api::ListBucketInventoryResult> ListBucketInventory(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketInventory(const std::string& bucket, const std::string& id,
                                     const api::Options& options = {}) const;
  util::Status PutBucketQuota(const std::string& bucket, const api::BucketQuotaArgs& args,
                              const api::Options& options = {}) const;
  util::Result<api::BucketQuotaArgs> GetBucketQuota(const std::string& bucket,
                                                    const api::Options& options = {}) const;
  util::Status DeleteBucketQuota(const std::string& bucket, const api::Options& options = {}) const;
  util::Status PutBucketRequestPayment(const std::string& bucket,
                                       const api::RequestPaymentArgs& args,
                                       const api::Options& options = {}) const;
  util::Result<api::RequestPaymentArgs> GetBucketRequestPayment(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status InitBucketObjectLock(const std::string& bucket,
                                    const api::InitBucketObjectLockArgs& args,
                                    const api::Options& options = {}) const;
  util::Result<api::BucketObjectLockResult> GetBucketObjectLock(
      const std::string& bucket, const api::Options& options = {}) const;
  util::Status DeleteBucketObjectLock(const std::string& bucket,
                                      const api::Options& options = {}) const;
  util::Status CompleteBucketObjectLock(const std::string& bucket,
                                        const api::Options& options = {}) const;
  util::Status ExtendBucketObjectLock(const std::string& bucket,
                                      const api::ExtendBucketObjectLockArgs& args,
                                      const api::Options& options = {}) const;
  util::Status PutUserQuota(const api::UserQuotaArgs& args, const api::Options& options = {}) const;
  util::Result<api::UserQuotaArgs> GetUserQuota(const api::Options& options = {}) const;
  util::Status DeleteUserQuota(const api::Options& options = {}) const;

  // ---- Large transfers (transfers.cpp)
  // ------------------------------------------------------------- Files and objects in whole-MiB
  // parts, at most MaxParallel part requests at once. The first failed part, or an interrupt of the
  // background context, stops the transfer: requests in flight are cancelled, every worker is
  // joined before the call returns, and a multipart upload that was started is aborted. The two
  // super-file transfers lift the client's per-request time limit while they run; overlapping ones
  // share that, and the last to end puts it back.

  // One local file as one object: parts of MultipartSize rounded up to whole MiB (at most
  // 10,000), each with its CRC-32 header and the CRC-32C flag; the completion carries the
  // CRC-32 of the whole file. A file or MultipartSize below 102,400 bytes fails with the
  // QizClientError "multipart size should not be less than 1MB". The options reach only the
  // completion request.
  util::Status UploadSuperFile(const std::string& bucket, const std::string& key,
                               const std::string& fileName, const std::string& storageClass) const;
  util::Status UploadSuperFileWithOptions(const std::string& bucket, const std::string& key,
                                          const std::string& fileName,
                                          const std::string& storageClass,
                                          const api::Options& options) const;
  // One object into a local file through parallel ranged reads. The data goes to a temporary
  // file beside fileName that replaces it only when every part arrived whole, so a failed
  // download leaves an existing file as it was. The options reach only the metadata request.
  util::Status DownloadSuperFile(const std::string& bucket, const std::string& key,
                                 const std::string& fileName) const;
  util::Status DownloadSuperFileWithOptions(const std::string& bucket, const std::string& key,
                                            const std::string& fileName,
                                            const api::Options& options) const;
  // One local file as one object of the given content type; an empty file is one part of 0
  // bytes. ObjectExpires, IfMatch and IfNoneMatch of the initiate settings are carried to the
  // completion as well.
  util::Result<api::CompleteMultipartUploadResult> ParallelUpload(
      const std::string& bucket, const std::string& key, const std::string& fileName,
      const std::string& contentType, const api::InitiateMultipartUploadArgs* args) const;
  // A copy inside the service in ranges of 12 MiB (larger for sources above 10,000 such
  // parts), each conditioned on the source's ETag. The source's metadata is read through
  // sourceClient when given. The destination takes over the source's content type, cache
  // control, disposition, expiry and storage class unless args names others.
  util::Result<api::CompleteMultipartUploadResult> ParallelCopy(
      const std::string& srcBucket, const std::string& srcKey, const std::string& dstBucket,
      const std::string& dstKey, const MultiCopyObjectArgs* args, const Client* sourceClient) const;
};

// A client for one endpoint: redirects returned instead of followed, a transport of its own, no
// keep-alive or verification changes, the default KvqRetryPolicy, "v1". Credentials as in
// NewClientWithConfig.
util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                api::ServiceSettings settings);

// The general constructor. Fails with the plain errors "accessKeyId should not be empty" and
// "secretKey should not be empty" when only one key is given, and with a QizClientError of the
// cause's text when the own transport cannot be built. Writes the default retry policy and
// version back into config.
util::Result<std::shared_ptr<Client>> NewClientWithConfig(KvqClientConfiguration& config);

}  // namespace services::kvq
