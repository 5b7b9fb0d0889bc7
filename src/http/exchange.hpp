// One exchange: a request sent and its response received on one libcurl transfer, driven on the
// calling thread with a connection cache borrowed from the transport's pool.
//
// How the transport settings map onto the transfer, and where libcurl only approximates them:
// - Dial timeout: libcurl's connect timeout also covers the TLS handshake (and a proxy's CONNECT),
//   so for "https" it is the dial timeout plus the TLS-handshake timeout.
// - Per-connection read/write deadlines: the platform's deadlines bound each single read or write
//   on the socket. Here the transfer loop measures the time since the peer last sent a byte (once
//   the request is out, and never while the body waits for its reader) and the time since the
//   request body last moved; either gap above the read or write timeout (600 s when none is set)
//   fails the exchange with "i/o timeout". (How long an idle connection stays reusable: see
//   http/pool.hpp.)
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
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/curl_handles.hpp"
#include "http/pool.hpp"
#include "http/response.hpp"
#include "http/wire.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace qiz::http {

using Clock = std::chrono::steady_clock;

// When an exchange must end, whatever its state.
struct ExchangeLimits {
  std::optional<util::Context> ctx;
  std::optional<Clock::time_point> deadline;  // the client's or the request's own limit
};

class Exchange {
 public:
  Exchange(const CurlApi* api, std::shared_ptr<Transport::Impl> tr, ExchangeLimits limits)
      : api_(api), tr_(std::move(tr)), limits_(std::move(limits)), headerList_(api) {}
  // Ending an exchange early closes its connection (libcurl never reuses one with a transfer
  // cut short); the cache with its other connections stays usable.
  ~Exchange() { Release(true); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  util::Status Start(const WireRequest& w);
  // Runs the transfer until the final status line and headers arrived.
  util::Status AwaitHeaders();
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
  // Lets go of the transfer and gives the connection cache back to the pool.
  void Release(bool reusable);
  void RunHooks(const std::vector<ConnHook>& hooks, int64_t n) {
    for (const auto& h : hooks) h(n, nullptr);
  }

  const CurlApi* api_;
  std::shared_ptr<Transport::Impl> tr_;
  ExchangeLimits limits_;
  ConnectionPool::Lease lease_;
  EasyHandle easy_;
  bool attached_ = false;  // easy_ is in lease_'s multi handle
  HeaderList headerList_;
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
  std::span<char> direct_{};  // the span of a read in progress, filled by OnWrite
  size_t directN_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::optional<util::Error> failure_;
};

// The body of a received response: reads drive the exchange's transfer.
std::shared_ptr<ResponseBody> NewExchangeBody(std::unique_ptr<Exchange> ex);

}  // namespace qiz::http
