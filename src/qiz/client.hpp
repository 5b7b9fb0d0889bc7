// The client core every service binding sends through: its configuration, the retry policy, the
// request record, and the three send operations (complete the request once, sign it once, send
// it with back-off retries, replay the body, parse the answer).
//
// One QizClient may serve several calls at once from different threads. Its configuration is
// shared with the service client that holds it; of that configuration, ConnectionTimeoutInMillis
// may be changed by another thread while calls run, and so may the client's own HTTPClient:
// both are read atomically by every call. Every other setting is fixed once the client is shared.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/credentials.hpp"
#include "auth/signer.hpp"
#include "http/client.hpp"
#include "http/request.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "qiz/rate_limiter.hpp"
#include "qiz/response.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace qiz {

inline constexpr const char* kSdkVersion = "0.9.277";
inline constexpr const char* kDefaultContentType = "application/json;charset=utf-8";
inline constexpr const char* kDateHeader = "x-qiz-date";

// The library's name, its version, the compiler that built it, the operating system and the
// processor, joined by "/" (e.g. "qiz-sdk-cpp/0.9.277/gcc12.2.0/linux/amd64"). Built once.
const std::string& DefaultUserAgent();

// ---------------------------------------------------------------------------------------------
// Retry policies.

class RetryPolicy {
 public:
  virtual ~RetryPolicy() = default;
  // The pause before the next try after a failure; attempts is the number of retries made.
  virtual std::chrono::milliseconds GetDelayBeforeNextRetryInMillis(const QizError* err,
                                                                    int attempts) const = 0;
  // Whether to try again. Asked with no error and 0 before every try: a policy that may answer
  // yes for a later failure must answer yes then, because SendRequest prepares the replay of the
  // body only in that case.
  virtual bool ShouldRetry(const QizError* err, int attempts) const = 0;
};

// Exponential back-off: baseIntervalInMillis * 2^attempts, capped at maxDelayInMillis; at most
// maxErrorRetry retries. Retries failures of the exchange (but not an expired time limit or a
// cancellation), statuses 500, 502 and 503, 400 with the code "Http400", and the code
// "RequestExpired" with any other status.
class BackOffRetryPolicy final : public RetryPolicy {
 public:
  BackOffRetryPolicy(int maxErrorRetry, int64_t maxDelayInMillis, int64_t baseIntervalInMillis)
      : maxErrorRetry_(maxErrorRetry),
        maxDelayInMillis_(maxDelayInMillis),
        baseIntervalInMillis_(baseIntervalInMillis) {}

  std::chrono::milliseconds GetDelayBeforeNextRetryInMillis(const QizError* err,
                                                            int attempts) const override;
  bool ShouldRetry(const QizError* err, int attempts) const override;

  int MaxErrorRetry() const { return maxErrorRetry_; }
  int64_t MaxDelayInMillis() const { return maxDelayInMillis_; }
  int64_t BaseIntervalInMillis() const { return baseIntervalInMillis_; }

 private:
  int maxErrorRetry_;
  int64_t maxDelayInMillis_;
  int64_t baseIntervalInMillis_;
};

std::shared_ptr<BackOffRetryPolicy> NewBackOffRetryPolicy(int maxErrorRetry,
                                                          int64_t maxDelayInMillis,
                                                          int64_t baseIntervalInMillis);

// The one shared default policy: 3 retries, at most 20000 ms, 300 ms base interval.
const std::shared_ptr<RetryPolicy>& DefaultRetryPolicy();

// ---------------------------------------------------------------------------------------------
// Settings that other threads may change while calls run.

// A signed 64-bit value read and written atomically; copying copies the current value, so a
// configuration holding one stays an ordinary copyable record.
class AtomicInt64 {
 public:
  AtomicInt64(int64_t v = 0) : v_(v) {}  // NOLINT: implicit on purpose, reads like an int64_t
  AtomicInt64(const AtomicInt64& other) : v_(other.load()) {}
  AtomicInt64& operator=(const AtomicInt64& other) {
    store(other.load());
    return *this;
  }
  AtomicInt64& operator=(int64_t v) {
    store(v);
    return *this;
  }
  operator int64_t() const { return load(); }  // NOLINT
  int64_t load() const { return v_.load(std::memory_order_relaxed); }
  void store(int64_t v) { v_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> v_;
};

// A shared pointer read and replaced under a lock; copying copies the current pointer.
template <class T>
class GuardedPtr {
 public:
  GuardedPtr() = default;
  GuardedPtr(std::shared_ptr<T> p) : p_(std::move(p)) {}  // NOLINT: implicit on purpose
  GuardedPtr(const GuardedPtr& other) : p_(other.Load()) {}
  GuardedPtr& operator=(const GuardedPtr& other) {
    Store(other.Load());
    return *this;
  }
  GuardedPtr& operator=(std::shared_ptr<T> p) {
    Store(std::move(p));
    return *this;
  }
  std::shared_ptr<T> Load() const {
    std::lock_guard<std::mutex> lock(mu_);
    return p_;
  }
  void Store(std::shared_ptr<T> p) {
    std::lock_guard<std::mutex> lock(mu_);
    p_.swap(p);
  }
  explicit operator bool() const { return Load() != nullptr; }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> p_;
};

// ---------------------------------------------------------------------------------------------
// Configuration.

struct QizClientConfiguration {
  // A host, optionally with ":port", optionally preceded by "scheme://"; used when a request has
  // no host of its own.
  std::string Endpoint;
  // Proxy of every request of this client; empty means none.
  std::string ProxyUrl;
  std::string Region;     // not read by the core
  std::string UserAgent;  // sent as "User-Agent"
  // When present every request is signed with them.
  std::shared_ptr<auth::QizCredentials> Credentials;
  auth::SignOptions SignOption;
  // Decides retries and delays; null means no retries.
  std::shared_ptr<RetryPolicy> Retry;
  // Whole-exchange limit of each request, truncated to whole seconds (below 1000: no limit). May
  // be changed while other threads send.
  AtomicInt64 ConnectionTimeoutInMillis;
  bool CnameEnabled = false;   // not read by the core
  std::string BackupEndpoint;  // not read by the core
  // Deployment values of the object storage service, read by its addressing and not by the
  // core: the service's own domain ("kvq.example"), its CDN host suffixes (".cdn.example") and
  // the share-link service's endpoint. Held here so that every call made through the client
  // knows them, whatever context it was given.
  std::string ServiceDomain;
  std::vector<std::string> CdnSuffixes;
  std::string ShareLinkEndpoint;
  bool RedirectDisabled = false;
  bool DisableKeepAlives = false;
  // Carried into the transport configuration, where it has no effect: server certificates are
  // always verified.
  bool NoVerifySSL = false;
  std::optional<http::Duration> DialTimeout;
  std::optional<http::Duration> KeepAlive;
  std::optional<http::Duration> ReadTimeout;
  std::optional<http::Duration> WriteTimeOut;
  std::optional<http::Duration> TLSHandshakeTimeout;
  std::optional<http::Duration> IdleConnectionTimeout;
  std::optional<http::Duration> ResponseHeaderTimeout;
  std::optional<http::Duration> HTTPClientTimeout;
  // A caller's own HTTP client, adopted by NewQizClientWithExclusiveHTTPClient.
  std::shared_ptr<http::Client> HTTPClient;
  // Bandwidth limits in KiB per second.
  std::optional<int64_t> UploadRatelimit;
  std::optional<int64_t> DownloadRatelimit;

  // Eleven lines: "QizClientConfiguration [", eight "Name=value;" lines indented by eight
  // blanks, "\t\tRedirectDisabled=<bool>", "    ]". The credentials print as their own String
  // (access key id only), an absent value as "<nil>", the retry policy as its type name.
  std::string String() const;
};

// ---------------------------------------------------------------------------------------------
// Requests.

// The HTTP layer's request plus the request id, a client error found while preparing it, and a
// switch that leaves the request-id header out.
class QizRequest : public http::Request {
 public:
  const std::string& RequestId() const { return requestId_; }
  void SetRequestId(std::string id) { requestId_ = std::move(id); }
  const std::optional<QizClientError>& ClientError() const { return clientError_; }
  void SetClientError(QizClientError err) { clientError_ = std::move(err); }
  bool WithOutRequestId() const { return withOutRequestId_; }
  void SetWithOutRequestId(bool v) { withOutRequestId_ = v; }

  // Attaches a body: the body's stream itself when it is a TeeReadNopCloser (the body's own
  // writer is then not fed), else the body; the length becomes the body's size; "Content-Md5"
  // when it has an MD5, "Content-Length" when the size is above 0. No header is removed.
  // (http::Request::SetBody sets a raw stream.)
  void SetBody(const std::shared_ptr<qiz::Body>& body);

  // Makes a request id (a new UUID) when there is none, and sets "x-qiz-request-id" to it unless
  // WithOutRequestId.
  void BuildHttpRequest();

  // "requestId=<id>", then ", client error: <message>" when there is one, else a line break
  // and the HTTP layer's printable form (without credential headers).
  std::string String() const;

 private:
  std::string requestId_;
  std::optional<QizClientError> clientError_;
  bool withOutRequestId_ = false;
};

// ---------------------------------------------------------------------------------------------
// Clients.

// The interface of every service client.
class Client {
 public:
  virtual ~Client() = default;
  // The configuration itself (shared, not a copy).
  virtual std::shared_ptr<QizClientConfiguration> GetQizClientConfig() const = 0;
  // Completes, signs and sends the request with retries, every try with the same body bytes: a
  // body whose bytes sit in a reader that can seek (in memory, a file, a file section) is rewound
  // to where the first try began, any other is copied while the first try sends it. Writers the
  // body feeds see its bytes once. Closes the body the request carried when the call began. On
  // success the response is filled and parsed, its body open for the caller. Failures: the
  // request's client error; a QizClientError "execute http request failed! Retried %d times, error:
  // %v"; the response's QizServiceError for any status outside 2xx (a 3xx that was not followed
  // included); a library the exchange needs that cannot be loaded (an error whose detail is the
  // ondemand::LoadError), at the first try and as the transport gave it.
  virtual util::Status SendRequest(QizRequest& request, QizResponse& response) const = 0;
  // As SendRequest, but every try reads a fresh stream over bytes (which must outlive the call)
  // and no copy is made; the caller sets the request's length to the byte count beforehand.
  virtual util::Status SendRequestFromBytes(QizRequest& request, QizResponse& response,
                                            std::string_view bytes) const = 0;
  // As SendRequest, but instead of copying it rewinds a TeeReadNopCloser body to its mark before
  // each retry; a body that cannot be rewound ends the call with the last failure (the exchange's
  // own error, unwrapped, or the service error). Does not close the body.
  virtual util::Status SendRequestV2(QizRequest& request, QizResponse& response) const = 0;
};

// Waits d, or less when ctx (may be null) ends first; false when ctx ended the wait.
using SleepFunc = std::function<bool(std::chrono::milliseconds d, const util::Context* ctx)>;
// The real pause: one wait, which a cancel of ctx ends at once and its deadline cuts short.
bool SleepFor(std::chrono::milliseconds d, const util::Context* ctx);

// The form of a send (qiz/replay.hpp).
enum class ReplayMode : int;

class QizClient : public Client {
 public:
  QizClient(std::shared_ptr<QizClientConfiguration> config, std::shared_ptr<auth::Signer> signer);

  // Shared with the service client that holds this one; never null.
  std::shared_ptr<QizClientConfiguration> Config;
  std::shared_ptr<auth::Signer> Signer;
  // Index 0: download, index 1: upload.
  std::array<std::shared_ptr<RateLimiter>, 2> RateLimiters;
  // An HTTP client of its own (null: the process-wide shared one). May be replaced while other
  // threads send.
  GuardedPtr<http::Client> HTTPClient;
  // The pause between tries; null means SleepFor. Set it before the client is shared.
  SleepFunc Sleep;

  std::shared_ptr<QizClientConfiguration> GetQizClientConfig() const override { return Config; }
  util::Status SendRequest(QizRequest& request, QizResponse& response) const override;
  util::Status SendRequestFromBytes(QizRequest& request, QizResponse& response,
                                    std::string_view bytes) const override;
  util::Status SendRequestV2(QizRequest& request, QizResponse& response) const override;

  // Request completion, done once per call before the first try: request id, endpoint, protocol,
  // proxy, time limit, "Host", "User-Agent", "x-qiz-date", "Content-Type", the signature and the
  // client's own HTTP client.
  void CompleteRequest(QizRequest& request) const;

 private:
  util::Status Send(QizRequest& request, QizResponse& response, ReplayMode mode,
                    std::string_view bytes) const;
  bool Pause(std::chrono::milliseconds d, const QizRequest& request) const;
};

// A client on the process-wide shared HTTP client (built on first use with the configuration's
// RedirectDisabled and DisableKeepAlives only).
std::shared_ptr<QizClient> NewQizClient(std::shared_ptr<QizClientConfiguration> config,
                                        std::shared_ptr<auth::Signer> signer);
// A client with an HTTP client of its own: the configuration's HTTPClient when given (adopted),
// else a new one from the configuration's switches and durations, with bandwidth hooks for the
// configured rate limits.
util::Result<std::shared_ptr<QizClient>> NewQizClientWithExclusiveHTTPClient(
    std::shared_ptr<QizClientConfiguration> config, std::shared_ptr<auth::Signer> signer);
// A client on the shared HTTP client, which the first such call in the process builds from the
// configuration's switches and durations.
std::shared_ptr<QizClient> NewQizClientWithTimeout(std::shared_ptr<QizClientConfiguration> config,
                                                   std::shared_ptr<auth::Signer> signer);

// A client on the shared HTTP client that signs every request with `credentials` (the V1
// signature): the default user agent, signing options and retry policy, `connectionTimeoutInMillis`
// as the limit of each exchange, and every other setting at its default (redirects followed,
// connections kept alive).
std::shared_ptr<QizClient> NewSignedQizClient(std::string endpoint, std::string region,
                                              std::shared_ptr<auth::QizCredentials> credentials,
                                              int64_t connectionTimeoutInMillis);

// The transport configuration of the exclusive and timeout constructors: the three switches and
// the eight durations, no hooks.
http::ClientConfig TransportConfigOf(const QizClientConfiguration& config);

}  // namespace qiz
