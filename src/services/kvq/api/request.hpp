// The request pipeline every object storage operation shares: its request, reply and per-call
// context records, SendRequest (checks, addressing, send, one resend to a backup endpoint, reply
// handlers), the host tests behind the addressing, and the small helpers each operation uses.
//
// An operation follows one pattern (see object_write.cpp for worked examples):
//
//   KvqRequest req;
//   req.SetUri(getObjectUri(bucket, key));
//   req.SetMethod("PUT");
//   req.SetBucket(bucket);
//   req.SetObject(key);
//   req.SetIsObjectReq(true);
//   const KvqContext& ctx = contextOr(context, fallback);   // the default when none is given
//   ... own checks (QizClientError before anything is sent), headers, query keys, body ...
//   if (auto st = handleOptions(req, options); !st) return handleOptionsFailure(st.error());
//   KvqResponse resp;
//   VOKT_TRY(SendRequest(cli, req, resp, ctx));
//   ... result from the reply headers and/or its JSON body (ParseJsonBody closes the body) ...
//
// SendRequest returns the QizServiceError of a reply with a status outside 2xx, so an operation
// that gets past it holds a successful reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qiz/client.hpp"
#include "qiz/response.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

// Values of the deployment that addressing and a few operations need. They are settings of the
// command layer, which fills this record and hands it to the object storage client; the client
// keeps them in its core configuration (so a call without a context still knows them) and puts
// them into every per-call context.
struct ServiceSettings {
  // The endpoint of a client built without one (the service's "bj" region).
  std::string DefaultEndpoint;
  // The service's own domain: exactly two labels, e.g. "kvq.example". Empty: no host is taken
  // for a service host, so buckets always travel in the path.
  std::string ServiceDomain;
  // Host suffixes of the service's CDN, each written with its leading dot (".cdn.example").
  std::vector<std::string> CdnSuffixes;
  // The share-link service's endpoint.
  std::string ShareLinkEndpoint;
};

class KvqResponse;

// Where a reply's ids go. Result records that carry them derive from it; none of its fields is
// JSON.
struct ResponseCommon {
  std::string RequestId;
  std::string DebugId;
  int StatusCode = 0;

  // Copies the reply's request id, debug id and status when a reply was received.
  void setResponseCommon(const KvqResponse* response);
};

// Whether a reply was received (it has a status code).
bool responseMetadataReady(const KvqResponse* response);

class KvqRequest;
// A step an operation runs on its request after attaching the body (the CRC-64 digest, ...).
using RequestTracker = std::function<util::Status(KvqRequest&)>;
// A check SendRequest runs on a successful reply.
using ResponseHandler = std::function<util::Status(KvqResponse&)>;

// The request of one operation: the core's request plus what the pipeline needs to address it.
class KvqRequest : public qiz::QizRequest {
 public:
  std::string BucketName;  // empty for account operations
  std::string ObjectKey;   // empty for bucket and account operations
  std::vector<RequestTracker> Tracker;
  bool IsObjectRequest = false;  // turns on the object-key check
  // Set by a ResponseCommon option; receives the reply's ids. Owned by the caller.
  api::ResponseCommon* ResponseCommon = nullptr;

  const std::string& Bucket() const { return BucketName; }
  void SetBucket(std::string bucket) { BucketName = std::move(bucket); }
  const std::string& Object() const { return ObjectKey; }
  void SetObject(std::string key) { ObjectKey = std::move(key); }
  bool IsObjectReq() const { return IsObjectRequest; }
  void SetIsObjectReq(bool v) { IsObjectRequest = v; }
};

// The reply of one operation: the core's response plus the checks to run on success.
class KvqResponse : public qiz::QizResponse {
 public:
  std::vector<ResponseHandler> Handler;
};

inline constexpr const char* kApiVersionV1 = "v1";
inline constexpr const char* kApiVersionV2 = "v2";

// The context of one call.
struct KvqContext {
  // Always address the bucket in the path.
  bool PathStyleEnable = false;
  // Becomes the request's cancellation context when present.
  std::optional<util::Context> Ctx;
  // Exactly "v2": the core's rewinding send; anything else its buffered-copy send.
  std::string ApiVersion = kApiVersionV1;
  // Operations that build a body from bytes compute its Content-MD5.
  bool EnableCalcMd5 = false;
  // Receives the reply's ids when the request names no target of its own. Owned by the caller.
  api::ResponseCommon* ResponseCommon = nullptr;
  // The deployment's domains; null: those of the client's configuration (see deploymentOf).
  std::shared_ptr<const ServiceSettings> Settings;
  // The receive buffer of the exchanges in bytes (see http::Request::SetReceiveBuffer); 0 keeps
  // the default. Large transfers set it to fit their parts.
  int64_t ReceiveBuffer = 0;
};

// The deployment values of a call: the context's when it names them, else those the client's
// core configuration carries (empty when neither knows any: buckets then travel in the path).
ServiceSettings deploymentOf(const qiz::Client& client, const KvqContext& context);
// The same from a core configuration alone.
ServiceSettings deploymentOf(const qiz::QizClientConfiguration& config);

// The context of an operation called without one: path style off, the process's background
// context (ended by an interrupt), "v1", MD5 on, no ResponseCommon, no deployment domains.
KvqContext newDefaultKvqContext();

// The given context, or `fallback` filled with newDefaultKvqContext() when there is none.
const KvqContext& contextOr(const KvqContext* context, KvqContext& fallback);

// Checks, addresses and sends the request through client (the request core's interface), with
// one resend to the configured backup endpoint, then runs the reply's handlers. Failures: the
// QizClientErrors "invalid bucket name: %s" and "invalid object key: %s" before anything is
// sent; the core's errors (a QizServiceError for a reply whose status is not 2xx); a handler's
// error. The reply's ids reach the request's or the context's ResponseCommon on every way out
// after the two checks, when a reply was received.
util::Status SendRequest(const qiz::Client& client, KvqRequest& request, KvqResponse& response,
                         const KvqContext& context);

// Sets protocol, host and URI of the request for one endpoint ("https://", "http://" or no
// scheme, then a host with an optional ":port"): cname, path or virtual-host style.
void setUriAndEndpoint(const qiz::Client& client, KvqRequest& request, const KvqContext& context,
                       std::string_view endpoint);

// Host tests; a host may carry ":port". Labels are compared byte for byte with the settings'.
bool isCnameLikeHost(std::string_view host, const ServiceSettings* settings);
// bucket.region.<service domain>: four labels, the first 1 to 64 characters long.
bool isVirtualHost(std::string_view host, const ServiceSettings* settings);
// region.<service domain>: three labels.
bool isKvqHost(std::string_view host, const ServiceSettings* settings);
// The host without port parses as an IP address.
bool isIpHost(std::string_view host);
std::string_view getDomainWithoutPort(std::string_view host);
// A virtual host of another bucket than `bucket`.
bool needCompatibleBucketAndEndpoint(std::string_view bucket, std::string_view host,
                                     const ServiceSettings* settings);
// The host with its first label replaced by the bucket.
std::string replaceEndpointByBucket(std::string_view bucket, std::string_view host);
// The URI without its first path segment: "/b/k/x" → "/k/x"; "/b" and "/b/" → "/".
std::string getCnameUri(std::string_view uri);

// 3 to 63 characters of a-z, 0-9 and "-", first and last a letter or digit.
bool isValidBucketName(std::string_view name);
// Plain error "invalid object key: %s" for a key with a ".." segment, or one that cleans to
// nothing or to "v1".
util::Status validateObjectKey(std::string_view key);
// The MIME type of the key's extension (from its last "."), else "application/octet-stream".
std::string getDefaultContentType(std::string_view key);

// "/" + bucket.
std::string getBucketUri(std::string_view bucket);
// "/" + bucket + "/" + key; the key is not encoded here (the transport encodes the path).
std::string getObjectUri(std::string_view bucket, std::string_view key);

// Writes the reply's ids into the request's ResponseCommon, else the context's, when a reply
// was received.
void fillResponseCommon(const KvqRequest& request, const KvqContext& context,
                        const KvqResponse& response);

// Gives a result record the reply's ids when it carries them (it has setResponseCommon).
template <class T>
void retrieveResponseFields(T* result, const KvqResponse* response) {
  if constexpr (requires(T & r) { r.setResponseCommon(response); }) {
    if (result != nullptr) result->setResponseCommon(response);
  }
}

// The error of an option list that could not be applied:
// QizClientError "Handle options occur error: %s".
util::Error handleOptionsFailure(const util::Error& cause);

// The QizClientError of a failed argument check, as an error value.
util::Error clientError(std::string message);

// Reads the rest of a reply body and closes it; used where an operation does not decode it.
void closeBody(const KvqResponse& response);

}  // namespace services::kvq::api
