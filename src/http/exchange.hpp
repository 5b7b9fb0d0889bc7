// One exchange: a request sent and its response received on one libcurl transfer, in a driver of
// its transport (http/pool.hpp, http/driver.hpp): the shared one, or for a bulk transfer one of
// its own. The shared driver's loop thread moves the transfer while the exchange's thread waits
// for what it needs (it never calls libcurl on the transfer while that is in the handle); the
// exchange's thread drives a driver of its own itself. The exchange is the transfer's owner: the
// driver tells it when the transfer ended, asks it for its limits, and asks it whether a paused
// transfer goes on.
//
// How the transport settings map onto the transfer, and where libcurl only approximates them:
// - Dial timeout: libcurl's connect timeout also covers the TLS handshake (and a proxy's CONNECT),
//   so for "https" it is the dial timeout plus the TLS-handshake timeout.
// - Per-connection read/write deadlines: the platform's deadlines bound each single read or write
//   on the socket. Here the driver measures the time since the peer last sent a byte (once the
//   request is out, and never while the body waits for its reader) and the time since the request
//   body last moved; either gap above the read or write timeout (600 s when none is set) fails the
//   exchange with "i/o timeout". (How long an idle connection stays reusable: see
//   http/pool.hpp.)
// - Proxies: a request's own proxy, else, on a transport built with ProxyFromEnvironment, the one
//   the environment names for the exchange's address (each redirect decides anew); libcurl never
//   reads the environment itself.
// - Request body: a body of a known length up to 64 KiB is read whole on the exchange's own thread
//   before the request goes out (a body shorter than its stated length fails the exchange then),
//   so that the loop thread never waits for it; libcurl takes it from there. A larger or
//   open-ended body makes the exchange a bulk transfer, driven by its own thread alone, which
//   reads the body as libcurl asks for it.
// - Tries: libcurl sends a request again by itself when a reused connection turns out closed
//   before any answer came. A request with a body is never sent again that way (the peer may have
//   read and acted on all of it): the exchange fails as the first try ended, and the request core
//   decides about another try. A request without a body is sent at most twice, the second time on
//   whatever connection libcurl takes, new or from the cache.
// - PostRead/PostWrite hooks run on the exchange's own thread: PostWrite for every block of request
//   body read; PostRead for every block of response bytes (status line, headers, body) libcurl
//   hands over (a bulk transfer) or for the blocks that arrived since the exchange last looked,
//   once the headers are in and before each read of the body returns. TLS framing and the request
//   head are not counted.
// - Response-header timeout: counted from the moment the whole request body was handed to libcurl,
//   or, without a body, from the moment the connection was ready and the request about to go out.
// - Whole-exchange limit and cancellation: checked after every round of the driver and by
//   libcurl's progress callback, also while the body is read. The driver's poll ends at the
//   nearest limit of its transfers, at an interrupt (the descriptor the signal handler makes
//   readable) and, while the exchange's thread waits, at a Cancel call on its context (a hook of
//   the context wakes the handle; see http/driver.hpp).
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/curl_handles.hpp"
#include "http/driver.hpp"
#include "http/pool.hpp"
#include "http/response.hpp"
#include "http/wire.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace qiz::http {

// When an exchange must end, whatever its state.
struct ExchangeLimits {
  std::optional<util::Context> ctx;
  std::optional<Clock::time_point> deadline;  // the client's or the request's own limit
};

class Exchange : private TransferOwner {
 public:
  Exchange(const CurlApi* api, std::shared_ptr<Transport::Impl> tr, ExchangeLimits limits)
      : api_(api),
        tr_(std::move(tr)),
        limits_(std::move(limits)),
        headerList_(api),
        transfer_(*this) {}
  // Ending an exchange early closes its connection (libcurl never reuses one with a transfer
  // cut short); the cache with its other connections stays usable.
  ~Exchange() { Release(); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  util::Status Start(const WireRequest& w);
  // Runs the transfer until the final status line and headers arrived.
  util::Status AwaitHeaders();
  // Returns what arrived, at most out.size() bytes; toFill: waits until out is full or the body
  // ended (or failed).
  util::Result<size_t> Read(std::span<char> out, bool toFill = false);
  // The body bytes received and not read yet, the buffer itself (see
  // ResponseBody::TakeBuffered); reads go on after them.
  std::string TakeBuffered();
  // Reads at most n body bytes and drops them.
  void Discard(size_t n) {
    std::array<char, 512> scratch;
    while (n > 0) {
      auto r = Read(std::span<char>(scratch.data(), std::min(n, scratch.size())));
      if (!r || *r == 0) break;
      n -= *r;
    }
  }
  void Close() { Release(); }
  // The connection of this exchange is not reused: it closes once the transfer ended.
  void KeepNoConnection();

  // The status line and headers, once AwaitHeaders succeeded.
  http::HttpResponse TakeResponse();
  int Code() const;

 private:
  using Lock = Driver::Lock;

  // The most a transfer without a receive buffer of its own reads from its socket at once: four
  // times libcurl's 16 KiB, so that a page of an answer takes a quarter of the reads, and of the
  // looks for more between them.
  static constexpr long kReceiveBlock = 64 << 10;

  static size_t OnHeader(char* p, size_t size, size_t n, void* self);
  static size_t OnWrite(char* p, size_t size, size_t n, void* self);
  static size_t OnRead(char* p, size_t size, size_t n, void* self);
  static int OnSeek(void* self, curl_off_t offset, int origin);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int OnPrereq(void* self, char*, char*, int, int);

  // Ends the exchange, when libcurl would send its request again, with the failure of its first
  // try.
  void EndAsFirstTry();
  util::Error Err(std::string_view what) const {
    return util::Error(fmt::format("{} \"{}\": {}", OpName(method_), errorUrl_, what));
  }
  // The exchange fails for why, unless it failed already: its first cause is its failure. From a
  // callback that stops the transfer, from the driver that ends it, or from the exchange's thread
  // once the transfer left the driver; under the driver's lock.
  void Fail(std::string_view why) {
    if (!failure_) failure_ = Err(why);
  }
  // Calls limit(at, why) for each limit that holds now, in the order they win when several are
  // past at once, until it returns true: the context's (one done already fell at the clock's
  // start), the whole exchange's deadline, the response-header timeout, the read gap, the write
  // gap. at: when it falls; why: the words of the failure it makes.
  template <class F>
  void ForEachLimit(F&& limit) const;

  // What the driver asks of the transfer's owner (TransferOwner); on the thread that drives.
  void Done(CURLcode rc, const std::optional<std::string>& why) override;
  std::optional<std::string> PastLimit(Clock::time_point now) override;
  std::optional<Clock::time_point> NextLimit() const override;
  bool Resume() override;

  // Until pred holds, the transfer ended or failed (see Driver::WaitFor).
  util::Status Drive(Lock& lock, const std::function<bool()>& pred);
  util::Result<size_t> ReadLocked(Lock& lock, std::span<char> out, bool toFill);
  // Lets go of the transfer and of the driver, from the exchange's own thread; a bulk driver goes
  // back to the pool unless the exchange failed.
  void Release();

  // Reads the whole of a small body into stage_.
  util::Status StageBody();
  // The three parts of configuring the transfer, in the order Start runs them.
  util::Status ListHeaders(const std::vector<std::pair<std::string, std::string>>& headers);
  bool SetTransportOptions(const WireRequest& w);
  bool SetMethod(const std::string& method);
  // One option of the transfer's handle; false when libcurl refuses it.
  template <class V>
  bool Set(CURLoption opt, V value) {
    return api_->easy_setopt(transfer_.Easy(), opt, value) == CURLE_OK;
  }
  // Runs the PostRead hooks for the bytes received since the last run, releasing the lock.
  void RunReadHooks(Lock& lock);
  // The PostRead hooks for n bytes just received: at once for a bulk transfer (its own thread
  // alone drives it), else on the exchange's thread later.
  void Received(size_t n) {
    if (bulk_) {
      RunHooks(tr_->settings.postRead, static_cast<int64_t>(n));
    } else {
      unhooked_ += static_cast<int64_t>(n);
    }
  }
  void RunHooks(const std::vector<ConnHook>& hooks, int64_t n) {
    for (const auto& h : hooks) h(n, nullptr);
  }

  const CurlApi* api_;
  std::shared_ptr<Transport::Impl> tr_;
  ExchangeLimits limits_;
  // Declared after tr_: the driver goes first, before the transport's shared caches.
  ConnectionPool::Lease lease_;
  HeaderList headerList_;
  // Declared after the lease and the header list: its handle goes first.
  Transfer transfer_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string method_;
  std::string errorUrl_;

  // Tries: libcurl starts one per connection it sends the request on.
  int tries_ = 0;

  // Request body.
  util::Reader* body_ = nullptr;
  int64_t length_ = 0;  // > 0 exact, < 0 streamed
  int64_t sent_ = 0;
  bool hasBody_ = false;
  bool bodyDone_ = false;
  bool bulk_ = false;        // on a driver of its own (http/pool.hpp)
  std::vector<char> stage_;  // a small body, read whole before the request goes out

  // Progress, for the deadlines.
  bool pretransfer_ = false;
  std::optional<Clock::time_point> requestSent_;
  Clock::time_point lastRecv_{};
  Clock::time_point lastSend_{};

  // Response.
  ResponseHead head_;  // the status line and headers
  bool headersDone_ = false;
  std::string buf_;
  size_t bufPos_ = 0;
  bool readerAsked_ = false;  // the body was read from at least once
  std::span<char> direct_{};  // the span of a read in progress, filled by OnWrite
  size_t directN_ = 0;
  bool fill_ = false;     // the read waits until direct_ is full
  int64_t unhooked_ = 0;  // bytes received that the PostRead hooks did not see yet (shared driver)
  bool paused_ = false;
  bool done_ = false;
  std::optional<util::Error> failure_;  // see Fail
};

// The body of a received response: reads drive the exchange's transfer.
std::shared_ptr<ResponseBody> NewExchangeBody(std::unique_ptr<Exchange> ex);

}  // namespace qiz::http
