#include "http/exchange.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "http/proxy.hpp"
#include "util/text.hpp"

namespace qiz::http {

namespace {

constexpr int64_t kSmallBody = 64 << 10;  // the largest body read whole before it is sent

// A body that ended before its stated length.
std::string ShortBody(int64_t length, int64_t got) {
  return fmt::format("http: ContentLength={} with Body length {}", length, got);
}

int64_t WholeSeconds(Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

int64_t WholeMillis(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// ---- The transfer's owner -------------------------------------------------------------------

void Exchange::Done(CURLcode rc, const std::optional<std::string>& why) {
  if (why) {
    Fail(*why);
    return;
  }
  done_ = true;
  // A callback that stopped the transfer gave the cause already; else libcurl tells it.
  if (rc != CURLE_OK) {
    Fail(errbuf_[0] != '\0' ? std::string_view(errbuf_) : api_->easy_strerror(rc));
  }
  // On success the whole body is in the buffer: the connection goes back to the cache right away.
}

bool Exchange::Resume() {
  if (!paused_) return false;
  paused_ = false;
  lastRecv_ = Clock::now();
  return true;
}

void Exchange::Release() {
  if (!lease_.driver) return;
  bool reusable = false;
  {
    Driver& d = *lease_.driver;
    Lock lock = d.Hold();
    // Whether it failed before it was closed: a transfer taken out of the handle midway still gets
    // libcurl's last progress call, which may find a limit past, and a close is no failure.
    reusable = !failure_;
    d.Remove(lock, transfer_);
  }
  headerList_.reset();
  tr_->pool.Release(std::move(lease_), reusable);
  lease_ = {};
}

util::Status Exchange::Drive(Lock& lock, const std::function<bool()>& pred) {
  lease_.driver->WaitFor(lock, transfer_, limits_.ctx ? &*limits_.ctx : nullptr, pred);
  if (pred()) return {};
  if (failure_) return std::unexpected(*failure_);
  return {};
}

// ---- The request --------------------------------------------------------------------------------

// The request's own headers, and the empty entries that keep libcurl from adding its own.
util::Status Exchange::ListHeaders(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  bool hasExpect = false, hasAccept = false, hasProxyConn = false;
  bool listed = true;
  for (const auto& [name, value] : headers) {
    if (util::EqualFoldASCII(name, "Expect")) hasExpect = true;
    if (util::EqualFoldASCII(name, "Accept")) hasAccept = true;
    if (util::EqualFoldASCII(name, "Proxy-Connection")) hasProxyConn = true;
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    listed = listed && headerList_.Append(line.c_str());
  }
  // libcurl adds these on its own; an empty "Name:" entry suppresses them.
  if (!hasExpect) listed = listed && headerList_.Append("Expect:");
  if (!hasAccept) listed = listed && headerList_.Append("Accept:");
  if (!hasProxyConn) listed = listed && headerList_.Append("Proxy-Connection:");
  if (!listed) return std::unexpected(Err("libcurl: out of memory"));
  return {};
}

// Where the request goes and how: address, proxy, TLS checks, the transport's time limits and
// connection rules, and the callbacks that hand the bytes over.
bool Exchange::SetTransportOptions(const WireRequest& w) {
  bool ok = true;
  ok &= Set(CURLOPT_URL, w.url.c_str());
  ok &= Set(CURLOPT_PROTOCOLS_STR, "http,https");
  ok &= Set(CURLOPT_NOSIGNAL, 1L);
  ok &= Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  ok &= Set(CURLOPT_PATH_AS_IS, 1L);
  ok &= Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Our headers go to the server only, never into a proxy's CONNECT request.
  ok &= Set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  // An empty proxy (and no-proxy list) keeps libcurl from reading the environment's settings;
  // a transport that follows them decides here, for the address of this very exchange.
  std::string proxy = w.proxy;
  if (proxy.empty() && tr_->settings.proxyFromEnvironment) proxy = EnvironmentProxyFor(w.url);
  ok &= Set(CURLOPT_PROXY, proxy.c_str());
  ok &= Set(CURLOPT_NOPROXY, "");
  ok &= Set(CURLOPT_SSL_VERIFYPEER, 1L);
  ok &= Set(CURLOPT_SSL_VERIFYHOST, 2L);
  ok &= Set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  ok &= Set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (tr_->settings.caFile) {
    ok &= Set(CURLOPT_CAINFO, tr_->settings.caFile->c_str());
    ok &= Set(CURLOPT_PROXY_CAINFO, tr_->settings.caFile->c_str());
    ok &= Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    ok &= Set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
  }
  Duration connect = tr_->settings.dialTimeout;
  if (w.url.starts_with("https:")) connect += tr_->settings.tlsHandshakeTimeout;
  if (connect > Duration{0}) {
    ok &= Set(CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::max<int64_t>(1, WholeMillis(connect))));
  }
  if (tr_->settings.keepAlive > Duration{0}) {
    long secs = static_cast<long>(std::max<int64_t>(1, WholeSeconds(tr_->settings.keepAlive)));
    ok &= Set(CURLOPT_TCP_KEEPALIVE, 1L);
    ok &= Set(CURLOPT_TCP_KEEPIDLE, secs);
    ok &= Set(CURLOPT_TCP_KEEPINTVL, secs);
  }
  if (tr_->settings.maxIdleAge > Duration{0}) {
    ok &= Set(CURLOPT_MAXAGE_CONN,
              static_cast<long>(std::max<int64_t>(1, WholeSeconds(tr_->settings.maxIdleAge))));
  }
  if (tr_->settings.disableKeepAlives) ok &= Set(CURLOPT_FORBID_REUSE, 1L);
  // The body is handed over as received: nothing asked for a compressed one.
  ok &= Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  ok &= Set(CURLOPT_BUFFERSIZE, w.receiveBuffer > 0 ? w.receiveBuffer : kReceiveBlock);
  ok &= Set(CURLOPT_ERRORBUFFER, errbuf_);
  ok &= lease_.driver->Bind(transfer_);
  ok &= Set(CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
  ok &= Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_WRITEFUNCTION, &Exchange::OnWrite);
  ok &= Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_NOPROGRESS, 0L);
  ok &= Set(CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
  ok &= Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_PREREQFUNCTION, &Exchange::OnPrereq);
  ok &= Set(CURLOPT_PREREQDATA, static_cast<void*>(this));
  if (CURLSH* share = tr_->pool.Share(api_); share != nullptr) ok &= Set(CURLOPT_SHARE, share);

  return ok;
}

// The method, and for one that carries a body the callbacks that give it.
bool Exchange::SetMethod(const std::string& m) {
  bool ok = true;
  bool bodyMethod = m == "POST" || m == "PUT" || m == "PATCH";
  if (hasBody_ || bodyMethod) {
    // Sent like an upload so that any method can carry a body of a known or open length; without
    // a body the platform's client still states "Content-Length: 0" for these methods.
    ok &= Set(CURLOPT_UPLOAD, 1L);
    ok &= Set(CURLOPT_READFUNCTION, &Exchange::OnRead);
    ok &= Set(CURLOPT_READDATA, static_cast<void*>(this));
    ok &= Set(CURLOPT_SEEKFUNCTION, &Exchange::OnSeek);
    ok &= Set(CURLOPT_SEEKDATA, static_cast<void*>(this));
    curl_off_t size = hasBody_ ? (length_ > 0 ? length_ : -1) : 0;
    ok &= Set(CURLOPT_INFILESIZE_LARGE, size);
    ok &= Set(CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m == "GET") {
    ok &= Set(CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    ok &= Set(CURLOPT_NOBODY, 1L);
  } else {
    ok &= Set(CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  return ok;
}

util::Status Exchange::Start(const WireRequest& w) {
  method_ = w.method;
  errorUrl_ = w.errorUrl;
  body_ = w.body;
  length_ = w.length;
  hasBody_ = body_ != nullptr && length_ != 0;
  bulk_ = (hasBody_ && (length_ < 0 || length_ > kSmallBody)) || w.receiveBuffer > 0 ||
          tr_->settings.callerDriven;
  auto lease = tr_->pool.Acquire(api_, bulk_);
  if (!lease) return std::unexpected(Err(lease.error().message()));
  lease_ = std::move(*lease);
  if (!transfer_.Open(api_)) return std::unexpected(Err("libcurl: cannot create a request handle"));
  if (hasBody_ && !bulk_) VOKT_TRY(StageBody());

  VOKT_TRY(ListHeaders(w.headers));
  if (!SetTransportOptions(w) || !SetMethod(w.method) ||
      !Set(CURLOPT_HTTPHEADER, headerList_.get())) {
    return std::unexpected(Err("libcurl: cannot configure the request"));
  }

  Driver& d = *lease_.driver;
  Lock lock = d.Hold();
  lastRecv_ = lastSend_ = Clock::now();
  if (auto st = d.Add(transfer_); !st) return std::unexpected(Err(st.error().message()));
  return {};
}

template <class F>
void Exchange::ForEachLimit(F&& limit) const {
  if (limits_.ctx) {
    // A context is done by a call or a signal at any time, or at its deadline.
    const std::string done = limits_.ctx->Err();
    if (!done.empty()) {
      if (limit(Clock::time_point{}, done)) return;
    } else if (auto at = limits_.ctx->Deadline(); at && limit(*at, util::kDeadlineExceeded)) {
      return;
    }
  }
  if (limits_.deadline &&
      limit(*limits_.deadline,
            headersDone_ ? "context deadline exceeded (Client.Timeout or context cancellation "
                           "while reading body)"
                         : "context deadline exceeded (Client.Timeout exceeded while awaiting "
                           "headers)")) {
    return;
  }
  const Duration headerTimeout = tr_->settings.responseHeaderTimeout;
  if (!headersDone_ && requestSent_ && headerTimeout > Duration{0} &&
      limit(*requestSent_ + headerTimeout, "net/http: timeout awaiting response headers")) {
    return;
  }
  // The read gap counts once the request is out, and not while the body waits for its reader.
  if (requestSent_ && !paused_ &&
      limit(std::max(*requestSent_, lastRecv_) + tr_->settings.readLimit, "read: i/o timeout")) {
    return;
  }
  if (hasBody_ && !bodyDone_ && pretransfer_) {
    limit(lastSend_ + tr_->settings.writeLimit, "write: i/o timeout");
  }
}

std::optional<std::string> Exchange::PastLimit(Clock::time_point now) {
  std::optional<std::string> past;
  ForEachLimit([&](Clock::time_point at, std::string_view why) {
    if (at > now) return false;
    past.emplace(why);
    return true;
  });
  return past;
}

std::optional<Clock::time_point> Exchange::NextLimit() const {
  std::optional<Clock::time_point> next;
  ForEachLimit([&next](Clock::time_point at, std::string_view) {
    if (!next || at < *next) next = at;
    return false;
  });
  return next;
}

util::Status Exchange::AwaitHeaders() {
  Lock lock = lease_.driver->Hold();
  auto st = Drive(lock, [this] { return headersDone_; });
  if (st && !headersDone_) {
    // The transfer ended (and left the handle) without a final status line.
    Fail("server closed the connection without a response");
    st = std::unexpected(*failure_);
  }
  RunReadHooks(lock);
  return st;
}

void Exchange::KeepNoConnection() {
  // A transfer that ended left its connection idle: closing the idle connections closes it.
  Lock lock = lease_.driver->Hold();
  transfer_.KeepNoConnection();
}

http::HttpResponse Exchange::TakeResponse() {
  Lock lock = lease_.driver->Hold();
  return std::move(head_.resp);
}

int Exchange::Code() const {
  Lock lock = lease_.driver->Hold();
  return head_.resp.StatusCode;
}

// ---- The request body ---------------------------------------------------------------------------

util::Status Exchange::StageBody() {
  stage_.resize(static_cast<size_t>(length_));
  size_t got = 0;
  while (got < stage_.size()) {
    auto r = body_->Read(std::span<char>(stage_.data() + got, stage_.size() - got));
    if (!r) return std::unexpected(Err(r.error().message()));
    if (*r == 0) break;
    got += *r;
    RunHooks(tr_->settings.postWrite, static_cast<int64_t>(*r));
  }
  if (got < stage_.size()) {
    return std::unexpected(Err(ShortBody(length_, static_cast<int64_t>(got))));
  }
  return {};
}

size_t Exchange::OnRead(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  if (!ex->hasBody_ || ex->bodyDone_) return 0;
  size_t want = size * n;
  if (ex->length_ > 0)
    want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), ex->length_ - ex->sent_));
  size_t got = 0;
  if (!ex->bulk_) {
    // A small body: all of it is at hand.
    got = std::min(want, ex->stage_.size() - static_cast<size_t>(ex->sent_));
    std::memcpy(p, ex->stage_.data() + ex->sent_, got);
  } else if (want > 0) {
    // A bulk transfer: only this exchange's thread drives it, so the body is read right here.
    auto r = ex->body_->Read(std::span<char>(p, want));
    if (!r) {
      ex->Fail(r.error().message());
      return CURL_READFUNC_ABORT;
    }
    got = *r;
  }
  auto now = Clock::now();
  if (got == 0) {
    if (ex->length_ > 0 && ex->sent_ < ex->length_) {
      ex->Fail(ShortBody(ex->length_, ex->sent_));
      return CURL_READFUNC_ABORT;
    }
    ex->bodyDone_ = true;
    ex->requestSent_ = now;
    return 0;
  }
  ex->sent_ += static_cast<int64_t>(got);
  ex->lastSend_ = now;
  if (ex->bulk_) ex->RunHooks(ex->tr_->settings.postWrite, static_cast<int64_t>(got));
  if (ex->length_ > 0 && ex->sent_ == ex->length_) {
    ex->bodyDone_ = true;
    ex->requestSent_ = now;
  }
  return got;
}

int Exchange::OnSeek(void* self, curl_off_t offset, int origin) {
  // libcurl rewinds the body to send it again (see OnPrereq), which it never is: the only rewind
  // allowed is to where it still is.
  auto* ex = static_cast<Exchange*>(self);
  if (origin == SEEK_SET && offset == 0 && ex->sent_ == 0) return CURL_SEEKFUNC_OK;
  ex->EndAsFirstTry();
  return CURL_SEEKFUNC_CANTSEEK;
}

void Exchange::EndAsFirstTry() {
  // The first try's connection closed without an answer.
  Fail(errbuf_[0] != '\0' ? std::string_view(errbuf_) : "Empty reply from server");
}

int Exchange::OnPrereq(void* self, char* peerIp, char* localIp, int peerPort, int localPort) {
  // Called before each try, once its connection is ready. A try after the first one means that
  // libcurl found its reused connection closed before any answer and sends the request again.
  auto* ex = static_cast<Exchange*>(self);
  ex->lease_.driver->TryStarts(ex->transfer_, peerIp, localIp, peerPort, localPort);
  const int tries = ++ex->tries_;
  if (tries == 1 || (tries == 2 && !ex->hasBody_)) {
    const auto now = Clock::now();
    ex->pretransfer_ = true;
    ex->lastSend_ = now;
    if (!ex->hasBody_) ex->requestSent_ = now;
    return CURL_PREREQFUNC_OK;
  }
  ex->EndAsFirstTry();
  return CURL_PREREQFUNC_ABORT;
}

int Exchange::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(self);
  if (auto why = ex->PastLimit(Clock::now())) {
    ex->Fail(*why);
    return 1;
  }
  return 0;
}

}  // namespace qiz::http
