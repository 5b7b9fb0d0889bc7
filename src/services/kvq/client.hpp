// The object storage client: one request-core client, the client-level context and the two
// tuning values of the large transfers, with one wrapper method per storage operation.
//
//   services::kvq::api::ServiceSettings deployment{
//       .DefaultEndpoint = s.kvqDefaultEndpoint, .ServiceDomain = s.kvqServiceDomain,
//       .CdnSuffixes = s.kvqCdnSuffixes, .ShareLinkEndpoint = s.shareLinkEndpoint};
//   auto client = services::kvq::NewClient(ak, sk, endpoint, deployment);
//   if (!client) return std::unexpected(client.error());
//   auto etag = (*client)->PutObjectFromBytes(bucket, key, std::move(archive));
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "qiz/client.hpp"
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
  util::Result<std::string> PutObjectFromBytesWithContext(
      std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
      std::string data, const api::PutObjectArgs* args = nullptr,
      const api::Options& options = {}) const;

  // ---- Bucket wrappers --------------------------------------------------------------------------

  // ---- Object wrappers --------------------------------------------------------------------------

  // ---- Multipart, presigned URLs, ACL, restore and the remaining wrappers ------------------------

  // ---- Large transfers ----------------------------------------------------------------------------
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
