// The transport on libcurl: connection caches, one exchange per easy handle, and Execute.
//
// How the transport settings map onto libcurl, and where the mapping is only approximate:
// - Connection cache. libcurl keeps idle connections in the cache of a multi handle. A multi handle
//   must only be used by one thread at a time and libcurl does not support sharing one connection
//   cache between concurrent threads, so a transport keeps a pool of multi handles: an exchange
//   borrows one (creating it when none is free), drives its transfer on the calling thread and
//   gives it back with its connections when the exchange ends. Sequential requests thus reuse
//   connections; concurrent ones use separate caches. DNS answers and TLS sessions are shared by
//   all handles of the transport. Each cache holds at most kMaxIdleConnsPerHost connections;
//   libcurl counts them over all hosts together, not per host.
// - CloseIdleConnections drops every pooled multi handle (closing its connections) and marks the
//   handles in use so that they are dropped, not pooled, when their exchanges end.
// - Dial timeout: libcurl's connect timeout also covers the TLS handshake (and a proxy's CONNECT),
//   so for "https" it is the dial timeout plus the TLS-handshake timeout.
// - Per-connection read/write deadlines: the platform's deadlines bound each single read or write
//   on the socket. Here the transfer loop measures the time since the peer last sent a byte (once
//   the request is out, and never while the body waits for its reader) and the time since the
//   request body last moved; either gap above the read or write timeout (600 s when none is set)
//   fails the exchange with "i/o timeout". A pooled connection is not reused after it was idle for
//   the smallest of the idle-connection timeout, the read timeout and the write timeout (1200 s
//   standing in for an absent one), which is when the platform's deadlines would have expired it;
//   on the shared client's transport after 1200 s. libcurl counts this age in whole seconds.
// - Proxies: a request's own proxy, else, on a transport built with ProxyFromEnvironment, the one
//   the environment names for the exchange's address (each redirect decides anew); libcurl never
//   reads the environment itself.
// - PostRead/PostWrite hooks run for every block of response bytes (status line, headers, body)
//   libcurl hands over and for every block of request body it takes, on the thread that drives
//   the exchange. TLS framing and the request head are not counted.
// - Response-header timeout: counted from the moment the whole request body was handed to libcurl,
//   or, without a body, from the moment the connection was ready and the request about to go out.
// - Whole-exchange limit and cancellation: checked by the loop (which never sleeps more than 50 ms)
//   and by libcurl's progress callback, also while the body is read.
// - Redirects are followed here, not by libcurl, so that Authorization and the security token are
//   dropped when the target is another host (or port), and the rules for method and body are those
//   of the platform's client: 301/302/303 turn a non-GET/HEAD into a bodiless GET, 307/308 resend
//   method and body (a body that cannot be rewound ends the redirects: the 3xx is the result); at
//   most 10 redirects.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client.hpp"
#include "http/curl_api.hpp"
#include "http/proxy.hpp"
#include "util/encoding.hpp"
#include "util/log/log.hpp"

namespace qiz::http {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

constexpr size_t kMaxBufferedBody = 1 << 20;  // body bytes held before the transfer pauses
constexpr size_t kMaxIdleMultis = 32;         // pooled connection caches per transport
constexpr int kMaxRedirects = 10;
constexpr size_t kRedirectDrain = 2 << 10;  // a redirect's body is read this far, then dropped
constexpr int kPollMillis = 50;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsTokenByte(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return IsTokenByte(static_cast<unsigned char>(c));
  });
}

// A header value may hold any byte but CR, LF and NUL (which would end or split the line).
bool IsValidHeaderValue(std::string_view v) {
  return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// "GET" → "Get", as the platform's client names the operation in its errors.
std::string OpName(std::string_view method) {
  std::string out(method);
  for (size_t i = 1; i < out.size(); ++i) out[i] = Lower(out[i]);
  return out;
}

int64_t Seconds(Duration d) { return duration_cast<seconds>(d).count(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Transport

struct Transport::Impl {
  // Settings; fixed after construction.
  bool disableKeepAlives = false;
  Duration dialTimeout{0};
  Duration tlsHandshakeTimeout{0};
  Duration keepAlive{0};
  Duration maxIdleAge{0};
  Duration responseHeaderTimeout{0};
  Duration readLimit = kSmallInterval;
  Duration writeLimit = kSmallInterval;
  std::vector<ConnHook> postRead;
  std::vector<ConnHook> postWrite;
  std::optional<std::string> caFile;
  bool proxyFromEnvironment = false;

  ~Impl();

  struct Lease {
    CURLM* multi = nullptr;
    uint64_t generation = 0;
  };
  util::Result<Lease> Acquire(const CurlApi* api);
  void Release(const Lease& lease, bool reusable);
  void CloseIdle();
  CURLSH* Share(const CurlApi* api);

 private:
  static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Impl*>(self)->shareLocks_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void UnlockShare(CURL*, curl_lock_data data, void* self) {
    static_cast<Impl*>(self)->shareLocks_[static_cast<size_t>(data) % kLocks].unlock();
  }

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  std::mutex mu_;
  const CurlApi* api_ = nullptr;  // set by the first Acquire
  std::vector<CURLM*> idle_;
  uint64_t generation_ = 0;
  std::once_flag shareOnce_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kLocks> shareLocks_;
};

Transport::Impl::~Impl() {
  if (api_ == nullptr) return;
  for (CURLM* m : idle_) api_->multi_cleanup(m);
  if (share_ != nullptr) api_->share_cleanup(share_);
}

CURLSH* Transport::Impl::Share(const CurlApi* api) {
  std::call_once(shareOnce_, [&] {
    CURLSH* s = api->share_init();
    if (s == nullptr) return;
    api->share_setopt(s, CURLSHOPT_LOCKFUNC, &Impl::LockShare);
    api->share_setopt(s, CURLSHOPT_UNLOCKFUNC, &Impl::UnlockShare);
    api->share_setopt(s, CURLSHOPT_USERDATA, this);
    api->share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    api->share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    share_ = s;
  });
  return share_;
}

util::Result<Transport::Impl::Lease> Transport::Impl::Acquire(const CurlApi* api) {
  uint64_t gen;
  {
    std::lock_guard lock(mu_);
    api_ = api;
    gen = generation_;
    if (!idle_.empty()) {
      CURLM* m = idle_.back();
      idle_.pop_back();
      return Lease{m, gen};
    }
  }
  CURLM* m = api->multi_init();
  if (m == nullptr) return util::Fail("libcurl: cannot create a transfer handle");
  api->multi_setopt(m, CURLMOPT_MAXCONNECTS,
                    static_cast<long>(disableKeepAlives ? 1 : kMaxIdleConnsPerHost));
  return Lease{m, gen};
}

void Transport::Impl::Release(const Lease& lease, bool reusable) {
  if (lease.multi == nullptr) return;
  const CurlApi* api;
  {
    std::lock_guard lock(mu_);
    if (reusable && lease.generation == generation_ && idle_.size() < kMaxIdleMultis) {
      idle_.push_back(lease.multi);
      return;
    }
    api = api_;
  }
  api->multi_cleanup(lease.multi);
}

void Transport::Impl::CloseIdle() {
  std::vector<CURLM*> dropped;
  const CurlApi* api;
  {
    std::lock_guard lock(mu_);
    ++generation_;
    dropped.swap(idle_);
    api = api_;
  }
  for (CURLM* m : dropped) api->multi_cleanup(m);
}

void Transport::CloseIdleConnections() {
  if (impl_) impl_->CloseIdle();
}

std::shared_ptr<Transport> NewTransportCustom(const ClientConfig& config) {
  auto impl = std::make_shared<Transport::Impl>();
  impl->disableKeepAlives = config.DisableKeepAlives;
  impl->dialTimeout = config.DialTimeout.value_or(Duration{0});
  impl->tlsHandshakeTimeout = config.TLSHandshakeTimeout.value_or(Duration{0});
  impl->keepAlive = config.KeepAlive.value_or(Duration{0});
  impl->responseHeaderTimeout = config.ResponseHeaderTimeout.value_or(Duration{0});
  impl->readLimit = config.ReadTimeout.value_or(kSmallInterval);
  impl->writeLimit = config.WriteTimeout.value_or(kSmallInterval);
  // After a read or write the connection's deadline is the read or write timeout ahead, or the
  // long interval when there is none.
  Duration age = std::min(config.ReadTimeout.value_or(kLargeInterval),
                          config.WriteTimeout.value_or(kLargeInterval));
  if (config.IdleConnectionTimeout && *config.IdleConnectionTimeout > Duration{0}) {
    age = std::min(age, *config.IdleConnectionTimeout);
  }
  impl->maxIdleAge = age;
  impl->postRead = config.PostRead;
  impl->postWrite = config.PostWrite;
  impl->caFile = config.CAFile;
  impl->proxyFromEnvironment = config.ProxyFromEnvironment;
  // NoVerifySSL is deliberately not read: server certificates are always verified.
  return std::make_shared<Transport>(std::move(impl));
}

std::shared_ptr<Transport> NewSharedTransport(const ClientConfig& config,
                                              const SharedTransportLimits& limits) {
  auto impl = std::make_shared<Transport::Impl>();
  impl->disableKeepAlives = config.DisableKeepAlives;
  impl->dialTimeout = seconds(30);
  // TCP keep-alive as the platform's plain dialer does it.
  impl->keepAlive = seconds(15);
  impl->responseHeaderTimeout = limits.ResponseHeaderTimeout;
  impl->maxIdleAge = limits.IdleExpiry;
  impl->caFile = config.CAFile;
  return std::make_shared<Transport>(std::move(impl));
}

Duration Transport::IdleExpiry() const { return impl_ ? impl_->maxIdleAge : Duration{0}; }

Duration Transport::ResponseHeaderTimeout() const {
  return impl_ ? impl_->responseHeaderTimeout : Duration{0};
}

namespace {

// ---------------------------------------------------------------------------------------------
// One exchange

struct Limits {
  std::optional<util::Context> ctx;
  std::optional<Clock::time_point> deadline;  // the client's or the request's own limit
};

struct WireRequest {
  std::string method;
  std::string url;       // absolute and encoded
  std::string errorUrl;  // url without its query, for error texts
  std::string host;      // host[:port] of url, lower case, for comparing redirect targets
  int port = 0;          // effective port of url
  // Header lines in the order sent; the Host entry carries the target's host.
  std::vector<std::pair<std::string, std::string>> headers;
  util::Reader* body = nullptr;
  int64_t length = 0;
  std::string proxy;
};

class Exchange {
 public:
  Exchange(const CurlApi* api, std::shared_ptr<Transport::Impl> tr, Limits limits)
      : api_(api), tr_(std::move(tr)), limits_(std::move(limits)) {}
  // Ending an exchange early closes its connection (libcurl never reuses one with a transfer
  // cut short); the cache with its other connections stays usable.
  ~Exchange() { Release(true); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  util::Status Start(const WireRequest& w);
  // Runs the transfer until the final status line and headers arrived.
  util::Status AwaitHeaders() {
    auto st = Drive([this] { return headersDone_; });
    if (st && !headersDone_) return Fail(Err("server closed the connection without a response"));
    return st;
  }
  util::Result<size_t> Read(std::span<char> out);
  // Reads at most n body bytes and drops them.
  void Discard(size_t n) {
    std::array<char, 512> scratch;
    while (n > 0) {
      auto r = Read(std::span<char>(scratch.data(), std::min(n, scratch.size())));
      if (!r || *r == 0) break;
      n -= *r;
    }
  }
  void Close() { Release(!failure_); }

  http::HttpResponse TakeResponse() { return std::move(resp_); }
  int Code() const { return resp_.StatusCode; }

 private:
  static size_t OnHeader(char* p, size_t size, size_t n, void* self);
  static size_t OnWrite(char* p, size_t size, size_t n, void* self);
  static size_t OnRead(char* p, size_t size, size_t n, void* self);
  static int OnSeek(void* self, curl_off_t offset, int origin);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  util::Error Err(std::string_view what) const {
    return util::Error(fmt::format("{} \"{}\": {}", OpName(method_), errorUrl_, what));
  }
  std::optional<util::Error> CheckLimits(Clock::time_point now);
  template <class Pred>
  util::Status Drive(Pred pred);
  void OnDone(CURLcode rc);
  util::Status Fail(util::Error e) {
    if (!failure_) failure_ = std::move(e);
    Release(false);
    return std::unexpected(*failure_);
  }
  void Release(bool reusable);
  void RunHooks(const std::vector<ConnHook>& hooks, int64_t n) {
    for (const auto& h : hooks) h(n, nullptr);
  }

  const CurlApi* api_;
  std::shared_ptr<Transport::Impl> tr_;
  Limits limits_;
  Transport::Impl::Lease lease_;
  CURL* easy_ = nullptr;
  bool attached_ = false;
  curl_slist* headerList_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string method_;
  std::string errorUrl_;

  // Request body.
  util::Reader* body_ = nullptr;
  util::Seeker* seeker_ = nullptr;
  int64_t bodyStart_ = 0;
  int64_t length_ = 0;  // > 0 exact, < 0 streamed
  int64_t sent_ = 0;
  bool hasBody_ = false;
  bool bodyDone_ = false;
  std::optional<util::Error> bodyError_;

  // Progress, for the deadlines.
  bool pretransfer_ = false;
  std::optional<Clock::time_point> requestSent_;
  Clock::time_point lastRecv_{};
  Clock::time_point lastSend_{};
  std::optional<util::Error> abort_;  // why a callback stopped the transfer

  // Response.
  http::HttpResponse resp_;
  bool statusSeen_ = false;
  bool headersDone_ = false;
  std::string buf_;
  size_t bufPos_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::optional<util::Error> failure_;
};

void Exchange::Release(bool reusable) {
  if (easy_ != nullptr) {
    if (attached_) api_->multi_remove_handle(lease_.multi, easy_);
    api_->easy_cleanup(easy_);
    easy_ = nullptr;
    attached_ = false;
  }
  if (headerList_ != nullptr) {
    api_->slist_free_all(headerList_);
    headerList_ = nullptr;
  }
  if (lease_.multi != nullptr) {
    tr_->Release(lease_, reusable);
    lease_ = {};
  }
}

util::Status Exchange::Start(const WireRequest& w) {
  method_ = w.method;
  errorUrl_ = w.errorUrl;
  auto lease = tr_->Acquire(api_);
  if (!lease) return std::unexpected(Err(lease.error().message()));
  lease_ = *lease;
  easy_ = api_->easy_init();
  if (easy_ == nullptr) return Fail(Err("libcurl: cannot create a request handle"));

  body_ = w.body;
  length_ = w.length;
  hasBody_ = body_ != nullptr && length_ != 0;
  if (hasBody_) {
    seeker_ = dynamic_cast<util::Seeker*>(body_);
    if (seeker_ != nullptr) {
      auto pos = seeker_->Seek(0, util::Whence::Current);
      if (pos) {
        bodyStart_ = *pos;
      } else {
        seeker_ = nullptr;
      }
    }
  }

  bool hasExpect = false, hasAccept = false, hasProxyConn = false;
  for (const auto& [name, value] : w.headers) {
    if (EqualFold(name, "Expect")) hasExpect = true;
    if (EqualFold(name, "Accept")) hasAccept = true;
    if (EqualFold(name, "Proxy-Connection")) hasProxyConn = true;
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList_ = api_->slist_append(headerList_, line.c_str());
  }
  // libcurl adds these on its own; an empty "Name:" entry suppresses them.
  if (!hasExpect) headerList_ = api_->slist_append(headerList_, "Expect:");
  if (!hasAccept) headerList_ = api_->slist_append(headerList_, "Accept:");
  if (!hasProxyConn) headerList_ = api_->slist_append(headerList_, "Proxy-Connection:");
  if (headerList_ == nullptr) return Fail(Err("libcurl: out of memory"));

  auto set = [this](CURLoption opt, auto value) {
    return api_->easy_setopt(easy_, opt, value) == CURLE_OK;
  };
  bool ok = true;
  ok &= set(CURLOPT_URL, w.url.c_str());
  ok &= set(CURLOPT_PROTOCOLS_STR, "http,https");
  ok &= set(CURLOPT_NOSIGNAL, 1L);
  ok &= set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  ok &= set(CURLOPT_PATH_AS_IS, 1L);
  ok &= set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Our headers go to the server only, never into a proxy's CONNECT request.
  ok &= set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  // An empty proxy (and no-proxy list) keeps libcurl from reading the environment's settings;
  // a transport that follows them decides here, for the address of this very exchange.
  std::string proxy = w.proxy;
  if (proxy.empty() && tr_->proxyFromEnvironment) proxy = EnvironmentProxyFor(w.url);
  ok &= set(CURLOPT_PROXY, proxy.c_str());
  ok &= set(CURLOPT_NOPROXY, "");
  ok &= set(CURLOPT_SSL_VERIFYPEER, 1L);
  ok &= set(CURLOPT_SSL_VERIFYHOST, 2L);
  ok &= set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  ok &= set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (tr_->caFile) {
    ok &= set(CURLOPT_CAINFO, tr_->caFile->c_str());
    ok &= set(CURLOPT_PROXY_CAINFO, tr_->caFile->c_str());
    ok &= set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    ok &= set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
  }
  Duration connect = tr_->dialTimeout;
  if (w.url.starts_with("https:")) connect += tr_->tlsHandshakeTimeout;
  if (connect > Duration{0}) {
    ok &=
        set(CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(std::max<int64_t>(1, duration_cast<milliseconds>(connect).count())));
  }
  if (tr_->keepAlive > Duration{0}) {
    long secs = static_cast<long>(std::max<int64_t>(1, Seconds(tr_->keepAlive)));
    ok &= set(CURLOPT_TCP_KEEPALIVE, 1L);
    ok &= set(CURLOPT_TCP_KEEPIDLE, secs);
    ok &= set(CURLOPT_TCP_KEEPINTVL, secs);
  }
  if (tr_->maxIdleAge > Duration{0}) {
    ok &=
        set(CURLOPT_MAXAGE_CONN, static_cast<long>(std::max<int64_t>(1, Seconds(tr_->maxIdleAge))));
  }
  if (tr_->disableKeepAlives) ok &= set(CURLOPT_FORBID_REUSE, 1L);
  // The body is handed over as received: nothing asked for a compressed one.
  ok &= set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  ok &= set(CURLOPT_ERRORBUFFER, errbuf_);
  ok &= set(CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
  ok &= set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  ok &= set(CURLOPT_WRITEFUNCTION, &Exchange::OnWrite);
  ok &= set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  ok &= set(CURLOPT_NOPROGRESS, 0L);
  ok &= set(CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
  ok &= set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  if (CURLSH* share = tr_->Share(api_); share != nullptr) ok &= set(CURLOPT_SHARE, share);

  const std::string& m = w.method;
  bool bodyMethod = m == "POST" || m == "PUT" || m == "PATCH";
  if (hasBody_ || bodyMethod) {
    // Sent like an upload so that any method can carry a body of a known or open length; without
    // a body the platform's client still states "Content-Length: 0" for these methods.
    ok &= set(CURLOPT_UPLOAD, 1L);
    ok &= set(CURLOPT_READFUNCTION, &Exchange::OnRead);
    ok &= set(CURLOPT_READDATA, static_cast<void*>(this));
    ok &= set(CURLOPT_SEEKFUNCTION, &Exchange::OnSeek);
    ok &= set(CURLOPT_SEEKDATA, static_cast<void*>(this));
    curl_off_t size = hasBody_ ? (length_ > 0 ? length_ : -1) : 0;
    ok &= set(CURLOPT_INFILESIZE_LARGE, size);
    ok &= set(CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "GET") {
    ok &= set(CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    ok &= set(CURLOPT_NOBODY, 1L);
  } else {
    ok &= set(CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  ok &= set(CURLOPT_HTTPHEADER, headerList_);
  if (!ok) return Fail(Err("libcurl: cannot configure the request"));

  if (api_->multi_add_handle(lease_.multi, easy_) != CURLM_OK) {
    return Fail(Err("libcurl: cannot start the request"));
  }
  attached_ = true;
  auto now = Clock::now();
  lastRecv_ = lastSend_ = now;
  return {};
}

std::optional<util::Error> Exchange::CheckLimits(Clock::time_point now) {
  if (limits_.ctx) {
    std::string e = limits_.ctx->Err();
    if (!e.empty()) return Err(e);
  }
  if (limits_.deadline && now >= *limits_.deadline) {
    return Err(headersDone_
                   ? "context deadline exceeded (Client.Timeout or context cancellation while "
                     "reading body)"
                   : "context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
  }
  if (!pretransfer_ && easy_ != nullptr) {
    curl_off_t t = 0;
    if (api_->easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &t) == CURLE_OK && t > 0) {
      pretransfer_ = true;
      lastSend_ = now;
      if (!hasBody_) requestSent_ = now;
    }
  }
  if (!headersDone_ && requestSent_ && tr_->responseHeaderTimeout > Duration{0} &&
      now - *requestSent_ >= tr_->responseHeaderTimeout) {
    return Err("net/http: timeout awaiting response headers");
  }
  if (requestSent_ && !paused_ && now - std::max(*requestSent_, lastRecv_) >= tr_->readLimit) {
    return Err("read: i/o timeout");
  }
  if (hasBody_ && !bodyDone_ && pretransfer_ && now - lastSend_ >= tr_->writeLimit) {
    return Err("write: i/o timeout");
  }
  return std::nullopt;
}

template <class Pred>
util::Status Exchange::Drive(Pred pred) {
  for (;;) {
    if (pred()) return {};
    if (failure_) return std::unexpected(*failure_);
    if (done_) return {};
    if (auto e = CheckLimits(Clock::now())) return Fail(std::move(*e));
    int running = 0;
    CURLMcode mc = api_->multi_perform(lease_.multi, &running);
    if (mc != CURLM_OK) return Fail(Err(api_->multi_strerror(mc)));
    int queued = 0;
    while (CURLMsg* msg = api_->multi_info_read(lease_.multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) OnDone(msg->data.result);
    }
    if (done_ || pred()) continue;
    api_->multi_poll(lease_.multi, nullptr, 0, kPollMillis, nullptr);
  }
}

void Exchange::OnDone(CURLcode rc) {
  done_ = true;
  result_ = rc;
  if (rc != CURLE_OK) {
    if (abort_) {
      failure_ = *abort_;
    } else if (bodyError_) {
      failure_ = *bodyError_;
    } else {
      std::string detail = errbuf_[0] != '\0' ? std::string(errbuf_) : api_->easy_strerror(rc);
      failure_ = Err(detail);
    }
    Release(false);
    return;
  }
  // The whole body is in the buffer: the connection goes back to the cache right away.
  Release(true);
}

util::Result<size_t> Exchange::Read(std::span<char> out) {
  for (;;) {
    if (bufPos_ < buf_.size()) {
      size_t n = std::min(out.size(), buf_.size() - bufPos_);
      std::memcpy(out.data(), buf_.data() + bufPos_, n);
      bufPos_ += n;
      if (bufPos_ == buf_.size()) {
        buf_.clear();
        bufPos_ = 0;
      }
      return n;
    }
    if (out.empty()) return size_t{0};
    if (failure_) return std::unexpected(*failure_);
    if (done_) return size_t{0};
    if (easy_ == nullptr) return util::Fail("http: read on closed response body");
    if (paused_) {
      paused_ = false;
      lastRecv_ = Clock::now();
      // May hand over held data at once, through OnWrite.
      api_->easy_pause(easy_, CURLPAUSE_CONT);
      continue;
    }
    auto st = Drive([this] { return bufPos_ < buf_.size(); });
    if (!st) return std::unexpected(st.error());
  }
}

size_t Exchange::OnHeader(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  size_t total = size * n;
  ex->lastRecv_ = Clock::now();
  ex->RunHooks(ex->tr_->postRead, static_cast<int64_t>(total));
  if (ex->headersDone_) return total;  // trailers
  std::string_view line(p, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (1xx) response may come before the final one.
    ex->resp_ = http::HttpResponse{};
    ex->statusSeen_ = true;
    auto sp = line.find(' ');
    ex->resp_.Proto = std::string(line.substr(0, sp));
    std::string_view status =
        sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    while (!status.empty() && status.front() == ' ') status.remove_prefix(1);
    ex->resp_.Status = std::string(status);
    int code = 0;
    for (size_t i = 0; i < status.size() && i < 3 && status[i] >= '0' && status[i] <= '9'; ++i) {
      code = code * 10 + (status[i] - '0');
    }
    ex->resp_.StatusCode = code;
    return total;
  }
  if (!ex->statusSeen_) return total;
  if (line.empty()) {
    if (ex->resp_.StatusCode >= 200 || ex->resp_.StatusCode < 100)
      ex->headersDone_ = true;
    else
      ex->statusSeen_ = false;  // the interim response ended; wait for the next status line
    return total;
  }
  // An obsolete folded continuation line is dropped rather than guessed into a value.
  if (line.front() == ' ' || line.front() == '\t') return total;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return total;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  ex->resp_.Headers.Add(name, std::string(value));
  return total;
}

size_t Exchange::OnWrite(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  size_t total = size * n;
  if (ex->buf_.size() - ex->bufPos_ >= kMaxBufferedBody) {
    // The reader is behind: hold the transfer until it drained the buffer.
    ex->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  ex->buf_.append(p, total);
  ex->lastRecv_ = Clock::now();
  ex->RunHooks(ex->tr_->postRead, static_cast<int64_t>(total));
  return total;
}

size_t Exchange::OnRead(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  if (!ex->hasBody_ || ex->bodyDone_) return 0;
  size_t want = size * n;
  if (ex->length_ > 0)
    want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), ex->length_ - ex->sent_));
  size_t got = 0;
  if (want > 0) {
    auto r = ex->body_->Read(std::span<char>(p, want));
    if (!r) {
      ex->bodyError_ = ex->Err(r.error().message());
      return CURL_READFUNC_ABORT;
    }
    got = *r;
  }
  auto now = Clock::now();
  if (got == 0) {
    if (ex->length_ > 0 && ex->sent_ < ex->length_) {
      ex->bodyError_ = ex->Err(
          fmt::format("http: ContentLength={} with Body length {}", ex->length_, ex->sent_));
      return CURL_READFUNC_ABORT;
    }
    ex->bodyDone_ = true;
    ex->requestSent_ = now;
    return 0;
  }
  ex->sent_ += static_cast<int64_t>(got);
  ex->lastSend_ = now;
  ex->RunHooks(ex->tr_->postWrite, static_cast<int64_t>(got));
  if (ex->length_ > 0 && ex->sent_ == ex->length_) {
    ex->bodyDone_ = true;
    ex->requestSent_ = now;
  }
  return got;
}

int Exchange::OnSeek(void* self, curl_off_t offset, int origin) {
  // libcurl rewinds when it must resend the body (a reused connection that turned out dead).
  auto* ex = static_cast<Exchange*>(self);
  if (!ex->hasBody_) return offset == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
  if (ex->seeker_ == nullptr || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  if (!ex->seeker_->Seek(ex->bodyStart_ + offset, util::Whence::Start)) return CURL_SEEKFUNC_FAIL;
  ex->sent_ = offset;
  ex->bodyDone_ = false;
  ex->requestSent_.reset();
  return CURL_SEEKFUNC_OK;
}

int Exchange::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(self);
  if (auto e = ex->CheckLimits(Clock::now())) {
    ex->abort_ = std::move(*e);
    return 1;
  }
  return 0;
}

// The body of a received response: reads drive the transfer.
class ExchangeBody final : public ResponseBody {
 public:
  explicit ExchangeBody(std::unique_ptr<Exchange> ex) : ex_(std::move(ex)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    return ex_->Read(buf);
  }
  util::Status Close() override {
    if (!closed_) {
      closed_ = true;
      ex_->Close();
    }
    return {};
  }

 private:
  std::unique_ptr<Exchange> ex_;
  bool closed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Building what goes on the wire

util::Status Validate(const Request& r, std::string_view method) {
  if (!IsToken(method)) return util::Failf("net/http: invalid method {:?}", std::string(method));
  for (const auto& [name, value] : r.Headers()) {
    if (!IsToken(name)) return util::Failf("net/http: invalid header field name {:?}", name);
    if (!IsValidHeaderValue(value)) {
      // The value itself may be a credential: only the name is named.
      return util::Failf("net/http: invalid header field value for {:?}", name);
    }
  }
  return {};
}

struct UrlParts {
  std::string scheme, host, port, path, query;
};

// The parts of an absolute URL as libcurl reads it.
util::Result<UrlParts> SplitUrl(const CurlApi* api, const std::string& url) {
  CURLU* u = api->url();
  if (u == nullptr) return util::Fail("libcurl: out of memory");
  UrlParts parts;
  CURLUcode rc = api->url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  auto get = [&](CURLUPart part, std::string& out) {
    char* s = nullptr;
    if (api->url_get(u, part, &s, 0) == CURLUE_OK && s != nullptr) {
      out = s;
      api->free(s);
    }
  };
  if (rc == CURLUE_OK) {
    get(CURLUPART_SCHEME, parts.scheme);
    get(CURLUPART_HOST, parts.host);
    get(CURLUPART_PORT, parts.port);
    get(CURLUPART_PATH, parts.path);
    get(CURLUPART_QUERY, parts.query);
  }
  api->url_cleanup(u);
  if (rc != CURLUE_OK) return util::Fail("invalid URL");
  return parts;
}

// The host name of a "host[:port]" text ("[v6]" kept in brackets).
std::string_view HostName(std::string_view hostPort) {
  if (hostPort.starts_with('[')) return hostPort.substr(0, hostPort.find(']') + 1);
  return hostPort.substr(0, hostPort.find(':'));
}

int EffectivePort(const std::string& scheme, const std::string& port) {
  if (!port.empty()) return std::atoi(port.c_str());
  return scheme == "https" ? 443 : 80;
}

// An already encoded path or query as it goes on the wire: what may stand in a request target
// (unreserved and reserved characters, percent escapes) is kept, any other byte is escaped.
std::string EscapeEncoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr;
    if (keep && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

WireRequest BuildWire(const Request& r, const std::string& method) {
  WireRequest w;
  w.method = method;
  std::string path;
  std::string query = r.QueryString();
  if (r.UriEncoded()) {
    std::string_view uri = r.Uri();
    const auto mark = uri.find('?');
    path = EscapeEncoded(uri.substr(0, mark));
    if (mark != std::string_view::npos) {
      std::string own = EscapeEncoded(uri.substr(mark + 1));
      query = query.empty() ? own : own + "&" + query;
    }
  } else {
    path = util::UriEncode(r.Uri(), false);
  }
  if (path.empty()) path = "/";
  if (!path.starts_with('/')) path.insert(0, "/");
  w.errorUrl = fmt::format("{}://{}{}", r.Protocol(), r.Host(), path);
  w.url = query.empty() ? w.errorUrl : w.errorUrl + "?" + query;
  w.host = ToLower(r.Host());
  w.port = r.Port();
  w.body = r.Body().get();
  w.length = w.body == nullptr ? 0 : r.Length();
  w.proxy = r.ProxyUrl();

  bool hostSent = false;
  for (const auto& [name, value] : r.Headers()) {
    if (EqualFold(name, "Host")) {
      // Exactly one Host line, under the name as set.
      if (!hostSent) w.headers.emplace_back(name, value);
      hostSent = true;
      continue;
    }
    if (EqualFold(name, "Content-Length")) {
      // The length on the wire is the body's: a stale or contradicting entry would make the peer
      // wait for bytes that never come (or cut the body short).
      if (w.length > 0 && value == std::to_string(w.length)) w.headers.emplace_back(name, value);
      continue;
    }
    if (EqualFold(name, "Transfer-Encoding")) continue;  // chunked exactly when length < 0
    w.headers.emplace_back(name, value);
  }
  if (!hostSent) w.headers.emplace_back("Host", r.Host());
  return w;
}

bool IsSensitiveOnRedirect(std::string_view name) {
  return EqualFold(name, kAuthorizationHeader) || EqualFold(name, kSecurityTokenHeader) ||
         EqualFold(name, "Www-Authenticate") || EqualFold(name, "Cookie") ||
         EqualFold(name, "Cookie2");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clients

namespace {

std::mutex g_sharedMu;
std::shared_ptr<Client> g_shared;
std::once_flag g_sharedOnce;

void SetShared(std::shared_ptr<Client> c) {
  std::lock_guard lock(g_sharedMu);
  g_shared = std::move(c);
}

}  // namespace

void InitClient(ClientConfig config) {
  std::call_once(g_sharedOnce, [&] {
    SetShared(std::make_shared<Client>(NewSharedTransport(config), std::nullopt,
                                       config.RedirectDisabled));
  });
}

void InitClientWithTimeout(const ClientConfig& config) {
  std::call_once(g_sharedOnce, [&] {
    ClientConfig merged = MergeWithDefaultConfig(config);
    SetShared(std::make_shared<Client>(NewTransportCustom(merged), merged.HTTPClientTimeout,
                                       merged.RedirectDisabled));
  });
}

std::shared_ptr<Client> InitExclusiveHTTPClient(const ClientConfig& config) {
  ClientConfig merged = MergeWithDefaultConfig(config);
  return std::make_shared<Client>(NewTransportCustom(merged), merged.HTTPClientTimeout,
                                  merged.RedirectDisabled);
}

util::Status InitWithSpecifiedClient(const std::shared_ptr<Client>& client) {
  if (!client) {
    util::log::Warn("customized HTTP Client is nil");
    return util::Fail("custom HTTP Client is nil");
  }
  if (!client->Transport()) util::log::Info("transport is nil");
  return {};
}

std::shared_ptr<Client> SharedClient() {
  std::lock_guard lock(g_sharedMu);
  return g_shared;
}

std::shared_ptr<Client> DefaultClient() {
  static const std::shared_ptr<Client> client = std::make_shared<Client>(
      NewTransportCustom(DefaultClientConfig()), DefaultClientConfig().HTTPClientTimeout, false);
  return client;
}

util::Result<Response> Execute(const Request& request) {
  std::shared_ptr<Client> client = request.HTTPClient();
  if (!client) client = SharedClient();
  if (!client) {
    util::log::Info("use default http client to execute request");
    client = DefaultClient();
  }
  std::shared_ptr<Transport> transport = client->Transport();
  if (!transport) transport = DefaultClient()->Transport();

  std::string method = request.Method().empty() ? "GET" : request.Method();
  if (auto st = Validate(request, method); !st) return std::unexpected(st.error());
  auto api = Curl();
  if (!api) return std::unexpected(api.error());

  auto start = Clock::now();
  Limits limits;
  if (request.Context()) {
    limits.ctx = request.Context();
    if (client->Timeout() && *client->Timeout() > Duration{0})
      limits.deadline = start + *client->Timeout();
  } else {
    // A request without a context of its own still ends when the command is interrupted.
    limits.ctx = util::Context::Background();
    if (request.Timeout() > 0) limits.deadline = start + seconds(request.Timeout());
  }

  WireRequest wire = BuildWire(request, method);
  const std::string initialHost = wire.host;
  const int initialPort = wire.port;
  auto* seeker = dynamic_cast<util::Seeker*>(wire.body);
  int64_t bodyStart = 0;
  if (seeker != nullptr && wire.length != 0) {
    auto pos = seeker->Seek(0, util::Whence::Current);
    if (pos)
      bodyStart = *pos;
    else
      seeker = nullptr;
  }

  for (int redirects = 0;; ++redirects) {
    auto ex = std::make_unique<Exchange>(*api, transport->impl(), limits);
    util::Status st = ex->Start(wire);
    if (st) st = ex->AwaitHeaders();
    if (!st) {
      transport->CloseIdleConnections();
      return std::unexpected(st.error());
    }
    int code = ex->Code();
    http::HttpResponse resp = ex->TakeResponse();
    std::string location = resp.Headers.Get("Location");
    bool redirect = !client->RedirectDisabled() && !location.empty() &&
                    (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
    bool keepBody = code == 307 || code == 308;
    if (redirect && keepBody && wire.length != 0 && seeker == nullptr) redirect = false;
    if (redirect) {
      ex->Discard(kRedirectDrain);
      ex->Close();
      if (redirects + 1 > kMaxRedirects) {
        return util::Failf("{} \"{}\": stopped after {} redirects", OpName(method), wire.errorUrl,
                           kMaxRedirects);
      }
      // The target, relative to the URL just fetched.
      CURLU* u = (*api)->url();
      std::string next;
      bool parsed =
          u != nullptr && (*api)->url_set(u, CURLUPART_URL, wire.url.c_str(), 0) == CURLUE_OK &&
          (*api)->url_set(u, CURLUPART_URL, location.c_str(), CURLU_URLENCODE) == CURLUE_OK;
      if (parsed) {
        char* s = nullptr;
        if ((*api)->url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK && s != nullptr) {
          next = s;
          (*api)->free(s);
        }
      }
      if (u != nullptr) (*api)->url_cleanup(u);
      auto parts = next.empty() ? util::Result<UrlParts>(util::Fail("")) : SplitUrl(*api, next);
      if (!parts) {
        // The target is not quoted: a redirect may carry a presigned URL.
        return util::Failf("{} \"{}\": failed to parse Location header", OpName(method),
                           wire.errorUrl);
      }
      std::string hostPort = parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
      std::string nextErrorUrl = fmt::format("{}://{}{}", parts->scheme, hostPort, parts->path);
      if (parts->scheme != "http" && parts->scheme != "https") {
        return util::Failf("{} \"{}\": unsupported protocol scheme {:?}", OpName(method),
                           nextErrorUrl, parts->scheme);
      }
      int port = EffectivePort(parts->scheme, parts->port);
      // Credentials only go back to the host (and port) they were meant for.
      bool sameHost = EqualFold(parts->host, HostName(initialHost)) && port == initialPort;

      WireRequest nextWire;
      nextWire.method = wire.method;
      nextWire.proxy = wire.proxy;
      nextWire.url = next;
      nextWire.errorUrl = nextErrorUrl;
      nextWire.host = ToLower(hostPort);
      nextWire.port = port;
      if (keepBody) {
        nextWire.body = wire.body;
        nextWire.length = wire.length;
        if (seeker != nullptr && wire.length != 0 &&
            !seeker->Seek(bodyStart, util::Whence::Start)) {
          return util::Failf("{} \"{}\": cannot rewind the body for a redirect", OpName(method),
                             nextErrorUrl);
        }
      } else if (wire.method != "GET" && wire.method != "HEAD") {
        nextWire.method = "GET";
      }
      for (const auto& [name, value] : wire.headers) {
        if (!sameHost && IsSensitiveOnRedirect(name)) continue;
        if (EqualFold(name, "Host")) {
          nextWire.headers.emplace_back(name, hostPort);
          continue;
        }
        if (EqualFold(name, "Content-Length") && nextWire.length <= 0) continue;
        nextWire.headers.emplace_back(name, value);
      }
      wire = std::move(nextWire);
      continue;
    }

    if (code >= 400 && (method == "PUT" || method == "POST")) transport->CloseIdleConnections();
    resp.ContentLength = -1;
    if (code == 204 || code == 304) {
      resp.ContentLength = 0;
    } else if (!EqualFold(resp.Headers.Get("Transfer-Encoding"), "chunked")) {
      std::string cl = resp.Headers.Get("Content-Length");
      if (!cl.empty() &&
          std::all_of(cl.begin(), cl.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        resp.ContentLength = std::strtoll(cl.c_str(), nullptr, 10);
      }
    }
    auto elapsed = duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    resp.Body = std::make_shared<ExchangeBody>(std::move(ex));
    return Response(std::move(resp), elapsed);
  }
}

}  // namespace qiz::http
