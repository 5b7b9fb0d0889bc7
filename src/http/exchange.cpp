#include "http/exchange.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "http/proxy.hpp"
#include "util/text.hpp"

namespace qiz::http {

namespace {

constexpr size_t kMaxBufferedBody = 1 << 20;  // body bytes held before the transfer pauses
// Body bytes held of a body larger than kMaxBufferedBody (or of an open length) before its reader
// first asked for any (see OnWrite).
constexpr size_t kHeldBeforeRead = 64 << 10;
// The longest poll, whatever libcurl asks: a transfer always has some limit nearer than this.
constexpr long kLongestPollMillis = 60'000;
// How often the thread of an exchange looks at its context while it waits.
constexpr long kCancelCheckMillis = 50;
constexpr int64_t kSmallBody = 64 << 10;  // the largest body read whole before it is sent
// The most a transfer without a receive buffer of its own reads from its socket at once: four
// times libcurl's 16 KiB, so that a page of an answer takes a quarter of the reads, and of the
// looks for more between them.
constexpr long kReceiveBlock = 64 << 10;

void Erase(std::vector<Exchange*>& list, const Exchange* ex) {
  auto it = std::find(list.begin(), list.end(), ex);
  if (it != list.end()) list.erase(it);
}

// A body that ended before its stated length.
std::string ShortBody(int64_t length, int64_t got) {
  return fmt::format("http: ContentLength={} with Body length {}", length, got);
}

int64_t WholeSeconds(Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

Driver::Endpoint EndpointOf(const sockaddr_storage& a) {
  Driver::Endpoint e;
  e.family = a.ss_family;
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    std::memcpy(e.address.data(), &in.sin_addr, sizeof in.sin_addr);
    e.port = ntohs(in.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    std::memcpy(e.address.data(), &in6.sin6_addr, sizeof in6.sin6_addr);
    e.port = ntohs(in6.sin6_port);
  }
  return e;
}

// An end as libcurl names it: a numeric address and a port.
Driver::Endpoint EndpointOf(const char* ip, int port) {
  Driver::Endpoint e;
  e.port = port;
  if (ip == nullptr) return e;
  if (::inet_pton(AF_INET, ip, e.address.data()) == 1) {
    e.family = AF_INET;
  } else if (::inet_pton(AF_INET6, ip, e.address.data()) == 1) {
    e.family = AF_INET6;
  }
  return e;
}

// The local and the peer's end of a connected socket; none when it is not connected.
std::optional<std::pair<Driver::Endpoint, Driver::Endpoint>> EndsOf(curl_socket_t s) {
  sockaddr_storage local{}, peer{};
  socklen_t n = sizeof local, m = sizeof peer;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &n) != 0 ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &m) != 0) {
    return std::nullopt;
  }
  return std::make_pair(EndpointOf(local), EndpointOf(peer));
}

int64_t WholeMillis(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// ---- Driving the handle ---------------------------------------------------------------------

void Driver::Run() {
  Lock lock(mu);
  while (!stopping) {
    if (attached.empty() && adding.empty() && removing.empty()) {
      work.wait(lock);
      continue;
    }
    Round();
    // Asked for more meanwhile (by a callback of this round): the next round does it at once.
    // With no transfer left there is nothing to poll for: the next exchange wakes the loop from
    // its wait for work, not from a poll.
    if (!adding.empty() || !removing.empty() || !resuming.empty() || attached.empty()) continue;
    Poll(lock);
  }
}

void Driver::Round() {
  for (Exchange* ex : std::exchange(removing, {})) {
    ex->removing_ = false;
    ex->Detach();
    ex->Signal();
  }
  for (Exchange* ex : std::exchange(adding, {})) {
    ex->adding_ = false;
    if (api->multi_add_handle(multi.get(), ex->easy_.get()) != CURLM_OK) {
      ex->FailLocked(ex->Err("libcurl: cannot start the request"));
      continue;
    }
    ex->attached_ = true;
    attached.push_back(ex);
  }
  for (Exchange* ex : std::exchange(resuming, {})) {
    ex->resuming_ = false;
    if (!ex->attached_ || !ex->paused_) continue;
    ex->paused_ = false;
    ex->lastRecv_ = Clock::now();
    // May hand over held data at once, through OnWrite.
    api->easy_pause(ex->easy_.get(), CURLPAUSE_CONT);
  }
  int running = 0;
  CURLMcode mc = api->multi_perform(multi.get(), &running);
  if (mc != CURLM_OK) {
    // The handle itself is broken: no transfer in it can go on.
    while (!attached.empty()) {
      Exchange* ex = attached.front();
      ex->FailLocked(ex->Err(api->multi_strerror(mc)));
    }
    return;
  }
  int queued = 0;
  while (CURLMsg* msg = api->multi_info_read(multi.get(), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    char* owner = nullptr;
    (void)api->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner != nullptr) reinterpret_cast<Exchange*>(owner)->OnDone(msg->data.result);
  }
  // The limits of every transfer, its thread waiting or not; a failed one leaves the list.
  const auto now = Clock::now();
  for (size_t i = 0; i < attached.size();) {
    Exchange* ex = attached[i];
    if (auto e = ex->CheckLimits(now)) {
      ex->FailLocked(std::move(*e));
      continue;
    }
    ++i;
  }
  // The threads whose transfers received something, once for all that arrived in the round.
  for (Exchange* ex : std::exchange(woken, {})) {
    ex->woken_ = false;
    ex->Signal();
  }
}

void Driver::Poll(Lock& lock) {
  long wait = -1;
  (void)api->multi_timeout(multi.get(), &wait);
  if (wait == 0) return;  // libcurl has work due at once
  if (wait < 0 || wait > kLongestPollMillis) wait = kLongestPollMillis;
  // A driver of an exchange's own is driven by that exchange's thread, which looks at its
  // context between polls.
  if (!shared) wait = std::min<long>(wait, kCancelCheckMillis);
  const auto now = Clock::now();
  for (const Exchange* ex : attached) {
    if (auto at = ex->NextLimit()) {
      // Rounded up: the round after the poll finds the limit passed.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
      wait = std::clamp<long>(static_cast<long>(left), 0, wait);
    }
  }
  if (wait == 0) return;
  // An interrupt ends the poll at once (its descriptor stays readable, so it is watched only
  // until the first one arrived).
  curl_waitfd interrupt{util::Context::InterruptFd(), CURL_WAIT_POLLIN, 0};
  const unsigned extra = interrupt.fd >= 0 && util::Context::SignalCount() == 0 ? 1 : 0;
  polling = true;
  lock.unlock();
  (void)api->multi_poll(multi.get(), extra > 0 ? &interrupt : nullptr, extra,
                        static_cast<int>(wait), nullptr);
  lock.lock();
  polling = false;
}

void Exchange::Detach() {
  Driver& d = *lease_.driver;
  // Off every list of the driver it is on.
  auto leave = [this](bool& on, std::vector<Exchange*>& list) {
    if (on) Erase(list, this);
    on = false;
  };
  leave(adding_, d.adding);
  leave(removing_, d.removing);
  leave(resuming_, d.resuming);
  leave(woken_, d.woken);
  if (attached_) {
    api_->multi_remove_handle(d.multi.get(), easy_.get());
    Erase(d.attached, this);
    attached_ = false;
  }
  // Its connection, if kept, now waits in the cache, unless it is not to be reused.
  for (curl_socket_t s : sockets_) {
    auto it = d.sockets.find(s);
    if (it == d.sockets.end() || it->second.exchange != this) continue;
    it->second.exchange = nullptr;
    if (keepNoConnection_) ::shutdown(s, SHUT_RDWR);
  }
  sockets_.clear();
  easy_.reset();
  headerList_.reset();
}

void Exchange::FailLocked(util::Error e) {
  if (!failure_) failure_ = std::move(e);
  Detach();
  Signal();
}

void Exchange::Release(bool reusable) {
  if (!lease_.driver) {
    easy_.reset();
    headerList_.reset();
    return;
  }
  {
    Driver& d = *lease_.driver;
    Lock lock(d.mu);
    if (!attached_ || !d.shared) {
      Detach();
    } else {
      // Only the loop may take the transfer out of the handle; its callbacks reach this exchange
      // until it did.
      if (!removing_) {
        removing_ = true;
        d.Queue(d.removing, this);
      }
      waiting_ = true;
      cv_.wait(lock, [this] { return !attached_; });
      waiting_ = false;
    }
  }
  tr_->pool.Release(std::move(lease_), reusable && !failure_);
  lease_ = {};
}

template <class Pred>
util::Status Exchange::Drive(Lock& lock, Pred pred) {
  Driver& d = *lease_.driver;
  while (!pred() && !failure_ && !done_) {
    if (d.shared) {
      // The loop ends the transfer at its limits; a context canceled by a call is seen here, and
      // the loop, woken, finds it so in its round.
      if (limits_.ctx && limits_.ctx->Done()) d.Wake();
      waiting_ = true;
      cv_.wait_for(lock, std::chrono::milliseconds(kCancelCheckMillis));
      waiting_ = false;
      continue;
    }
    if (auto e = CheckLimits(Clock::now())) {
      FailLocked(std::move(*e));
      break;
    }
    d.Round();
    if (pred() || failure_ || done_) continue;
    d.Poll(lock);
  }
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
  ok &= Set(CURLOPT_PRIVATE, static_cast<void*>(this));
  ok &= Set(CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
  ok &= Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_WRITEFUNCTION, &Exchange::OnWrite);
  ok &= Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_NOPROGRESS, 0L);
  ok &= Set(CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
  ok &= Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_PREREQFUNCTION, &Exchange::OnPrereq);
  ok &= Set(CURLOPT_PREREQDATA, static_cast<void*>(this));
  ok &= Set(CURLOPT_OPENSOCKETFUNCTION, &Exchange::OnOpenSocket);
  ok &= Set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
  // A connection outlives its transfer: the driver closes it.
  ok &= Set(CURLOPT_CLOSESOCKETFUNCTION, &Exchange::OnCloseSocket);
  ok &= Set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(lease_.driver.get()));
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
  easy_ = NewEasyHandle(api_);
  if (!easy_) return std::unexpected(Err("libcurl: cannot create a request handle"));
  if (hasBody_ && !bulk_) VOKT_TRY(StageBody());

  VOKT_TRY(ListHeaders(w.headers));
  if (!SetTransportOptions(w) || !SetMethod(w.method) ||
      !Set(CURLOPT_HTTPHEADER, headerList_.get())) {
    return std::unexpected(Err("libcurl: cannot configure the request"));
  }

  Driver& d = *lease_.driver;
  Lock lock(d.mu);
  auto now = Clock::now();
  lastRecv_ = lastSend_ = now;
  if (d.shared) {
    if (auto st = d.StartLoop(); !st) return std::unexpected(Err(st.error().message()));
    adding_ = true;
    d.Queue(d.adding, this);
    return {};
  }
  if (api_->multi_add_handle(d.multi.get(), easy_.get()) != CURLM_OK) {
    return std::unexpected(Err("libcurl: cannot start the request"));
  }
  d.attached.push_back(this);
  attached_ = true;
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
  if (!headersDone_ && requestSent_ && tr_->settings.responseHeaderTimeout > Duration{0} &&
      now - *requestSent_ >= tr_->settings.responseHeaderTimeout) {
    return Err("net/http: timeout awaiting response headers");
  }
  if (requestSent_ && !paused_ &&
      now - std::max(*requestSent_, lastRecv_) >= tr_->settings.readLimit) {
    return Err("read: i/o timeout");
  }
  if (hasBody_ && !bodyDone_ && pretransfer_ && now - lastSend_ >= tr_->settings.writeLimit) {
    return Err("write: i/o timeout");
  }
  return std::nullopt;
}

std::optional<Clock::time_point> Exchange::NextLimit() const {
  std::optional<Clock::time_point> next;
  auto consider = [&next](Clock::time_point at) {
    if (!next || at < *next) next = at;
  };
  if (limits_.deadline) consider(*limits_.deadline);
  if (limits_.ctx) {
    if (auto at = limits_.ctx->Deadline()) consider(*at);
  }
  if (!headersDone_ && requestSent_ && tr_->settings.responseHeaderTimeout > Duration{0}) {
    consider(*requestSent_ + tr_->settings.responseHeaderTimeout);
  }
  if (requestSent_ && !paused_) {
    consider(std::max(*requestSent_, lastRecv_) + tr_->settings.readLimit);
  }
  if (hasBody_ && !bodyDone_ && pretransfer_) consider(lastSend_ + tr_->settings.writeLimit);
  return next;
}

util::Status Exchange::AwaitHeaders() {
  Lock lock(lease_.driver->mu);
  auto st = Drive(lock, [this] { return headersDone_; });
  if (st && !headersDone_) {
    // The transfer ended (and left the handle) without a final status line.
    if (!failure_) failure_ = Err("server closed the connection without a response");
    st = std::unexpected(*failure_);
  }
  RunReadHooks(lock);
  return st;
}

void Exchange::OnDone(CURLcode rc) {
  done_ = true;
  result_ = rc;
  if (rc != CURLE_OK && !failure_) {
    if (abort_) {
      failure_ = *abort_;
    } else if (bodyError_) {
      failure_ = *bodyError_;
    } else {
      std::string detail = errbuf_[0] != '\0' ? std::string(errbuf_) : api_->easy_strerror(rc);
      failure_ = Err(detail);
    }
  }
  // On success the whole body is in the buffer: the connection goes back to the cache right away.
  Detach();
  Signal();
}

void Exchange::KeepNoConnection() {
  // A transfer that ended left its connection idle: closing the idle connections closes it.
  Lock lock(lease_.driver->mu);
  keepNoConnection_ = true;
}

http::HttpResponse Exchange::TakeResponse() {
  Lock lock(lease_.driver->mu);
  return std::move(resp_);
}

int Exchange::Code() const {
  Lock lock(lease_.driver->mu);
  return resp_.StatusCode;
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
      ex->bodyError_ = ex->Err(r.error().message());
      return CURL_READFUNC_ABORT;
    }
    got = *r;
  }
  auto now = Clock::now();
  if (got == 0) {
    if (ex->length_ > 0 && ex->sent_ < ex->length_) {
      ex->bodyError_ = ex->Err(ShortBody(ex->length_, ex->sent_));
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
  if (!abort_) {
    abort_ =
        Err(errbuf_[0] != '\0' ? std::string(errbuf_) : std::string("Empty reply from server"));
  }
}

int Exchange::OnPrereq(void* self, char* peerIp, char* localIp, int peerPort, int localPort) {
  // Called before each try, once its connection is ready. A try after the first one means that
  // libcurl found its reused connection closed before any answer and sends the request again.
  auto* ex = static_cast<Exchange*>(self);
  Driver& d = *ex->lease_.driver;
  // Both ends of every connection, looked up while it is open: a connection from the cache is
  // known by them (libcurl names no socket here).
  for (auto& [s, use] : d.sockets) {
    if (!use.ends) use.ends = EndsOf(s);
  }
  if (!std::exchange(ex->opened_, false)) {
    // Its last transfer may have ended in this very round, before the driver heard of it.
    const auto ends = std::make_pair(EndpointOf(localIp, localPort), EndpointOf(peerIp, peerPort));
    for (auto& [s, use] : d.sockets) {
      if (use.ends != ends) continue;
      use.exchange = ex;
      ex->sockets_.push_back(s);
      break;
    }
  }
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

curl_socket_t Exchange::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* ex = static_cast<Exchange*>(self);
  curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (s == CURL_SOCKET_BAD) return s;
  ex->opened_ = true;
  ex->lease_.driver->sockets[s] = {ex, std::nullopt};
  ex->sockets_.push_back(s);
  return s;
}

int Exchange::OnCloseSocket(void* driver, curl_socket_t s) {
  static_cast<Driver*>(driver)->sockets.erase(s);
  return ::close(s);
}

int Exchange::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(self);
  if (auto e = ex->CheckLimits(Clock::now())) {
    ex->abort_ = std::move(*e);
    return 1;
  }
  return 0;
}

// ---- The response -------------------------------------------------------------------------------

util::Result<size_t> Exchange::Read(std::span<char> out, bool toFill) {
  if (!lease_.driver) return util::Fail("http: read on closed response body");
  Lock lock(lease_.driver->mu);
  auto r = ReadLocked(lock, out, toFill);
  RunReadHooks(lock);
  return r;
}

std::string Exchange::TakeBuffered() {
  if (!lease_.driver) return {};
  Lock lock(lease_.driver->mu);
  if (bufPos_ > 0) buf_.erase(0, std::exchange(bufPos_, 0));
  return std::exchange(buf_, {});
}

util::Result<size_t> Exchange::ReadLocked(Lock& lock, std::span<char> out, bool toFill) {
  readerAsked_ = true;
  size_t got = 0;  // the bytes of out filled so far
  for (;;) {
    if (bufPos_ < buf_.size()) {
      size_t n = std::min(out.size() - got, buf_.size() - bufPos_);
      std::memcpy(out.data() + got, buf_.data() + bufPos_, n);
      bufPos_ += n;
      got += n;
      if (bufPos_ == buf_.size()) {
        buf_.clear();
        bufPos_ = 0;
      }
      if (!toFill) return got;
    }
    if (got == out.size()) return got;
    // Bytes that came before a failure are returned first; the next read reports it.
    if (failure_) return got > 0 ? util::Result<size_t>(got) : std::unexpected(*failure_);
    if (done_) return got;
    if (!easy_) {
      return got > 0 ? util::Result<size_t>(got) : util::Fail("http: read on closed response body");
    }
    // What arrives while the reader waits goes straight into its span; only what does not fit
    // there is held in the buffer, for the next read.
    direct_ = out.subspan(got);
    directN_ = 0;
    fill_ = toFill;
    util::Status st;
    if (paused_ && !lease_.driver->shared) {
      paused_ = false;
      lastRecv_ = Clock::now();
      // May hand over held data at once, through OnWrite.
      api_->easy_pause(easy_.get(), CURLPAUSE_CONT);
    } else {
      if (paused_ && !resuming_) {
        resuming_ = true;
        lease_.driver->Queue(lease_.driver->resuming, this);
      }
      st = Drive(lock, [this] {
        return fill_ ? directN_ == direct_.size() : directN_ > 0 || bufPos_ < buf_.size();
      });
    }
    got += directN_;
    direct_ = {};
    directN_ = 0;
    fill_ = false;
    if (got > 0 && !toFill) return got;
    if (!st) return got > 0 ? util::Result<size_t>(got) : util::PassUp(st);
  }
}

void Exchange::RunReadHooks(Lock& lock) {
  const int64_t n = std::exchange(unhooked_, 0);
  if (n == 0 || tr_->settings.postRead.empty()) return;
  lock.unlock();
  RunHooks(tr_->settings.postRead, n);
}

size_t Exchange::OnHeader(char* p, size_t size, size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  size_t total = size * n;
  ex->lastRecv_ = Clock::now();
  ex->Received(total);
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
    if (ex->resp_.StatusCode >= 100 && ex->resp_.StatusCode < 200) {
      ex->statusSeen_ = false;  // the interim response ended; wait for the next status line
      return total;
    }
    // The body's length is settled before libcurl reads a byte of it: lengths that contradict
    // each other (or that no number of 63 bits holds) leave no way to tell where the body ends,
    // so the response is refused as a whole, whatever libcurl would make of it. A transfer
    // coding overrides any length.
    if (!ex->resp_.Headers.Has("Transfer-Encoding")) {
      if (auto length = StatedContentLength(ex->resp_.Headers); !length) {
        ex->abort_ = ex->Err(length.error().message());
        ex->Signal();
        return 0;
      }
    }
    ex->headersDone_ = true;
    ex->WakeAfterRound();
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
  const size_t room = ex->direct_.size() - ex->directN_;
  if (room > 0) {
    // A reader waits (and the buffer is empty): its span first, the rest behind it.
    const size_t k = std::min(room, total);
    std::memcpy(ex->direct_.data() + ex->directN_, p, k);
    ex->directN_ += k;
    if (k < total) ex->buf_.append(p + k, total - k);
  } else {
    curl_off_t length = -1;
    (void)ex->api_->easy_getinfo(ex->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Before its reader first asked, all of a body that the buffer may hold is taken in: a reader
    // that reads it whole takes the buffer over (TakeBuffered). Of a larger one only the first
    // bytes are, or that reader would copy them into its own buffer of the full length; it reads
    // the rest straight into that.
    const bool fits = length >= 0 && static_cast<uint64_t>(length) <= kMaxBufferedBody;
    const size_t most = ex->readerAsked_ || fits ? kMaxBufferedBody : kHeldBeforeRead;
    if (ex->buf_.size() - ex->bufPos_ >= most) {
      // The reader is behind, or has not asked yet: hold the transfer until it drained the
      // buffer.
      ex->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (ex->buf_.capacity() < ex->buf_.size() + total) {
      // Room for what may be held is made once, not regrown (and copied) as the bytes come.
      size_t want = most + kReceiveBlock;
      if (length >= 0) want = std::min(want, static_cast<size_t>(length));
      ex->buf_.reserve(std::max(want, ex->buf_.size() + total));
    }
    ex->buf_.append(p, total);
  }
  ex->lastRecv_ = Clock::now();
  ex->Received(total);
  // A read that fills its span is woken once it is full, or by the end of the transfer.
  if (!ex->fill_ || ex->directN_ == ex->direct_.size()) ex->WakeAfterRound();
  return total;
}

namespace {

class ExchangeBody final : public ResponseBody {
 public:
  explicit ExchangeBody(std::unique_ptr<Exchange> ex) : ex_(std::move(ex)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    return ex_->Read(buf);
  }
  std::string TakeBuffered() override { return closed_ ? std::string() : ex_->TakeBuffered(); }
  util::Result<size_t> ReadToFill(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    return ex_->Read(buf, true);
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

}  // namespace

std::shared_ptr<ResponseBody> NewExchangeBody(std::unique_ptr<Exchange> ex) {
  return std::make_shared<ExchangeBody>(std::move(ex));
}

}  // namespace qiz::http
