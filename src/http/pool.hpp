// The inside of a transport: its settings, the libcurl multi handles that drive its transfers and
// keep its connections, and the DNS and TLS-session cache its transfers share.
//
// How the transport's connection handling maps onto libcurl, and where the mapping is only
// approximate:
// - The shared driver. A multi handle holds a pair of sockets of its own to be woken with, besides
//   the connections in its cache. The exchanges of a transport hand their transfers to its one
//   shared driver, so that a request in flight costs the descriptor of its connection and nothing
//   else, and concurrent requests share one cache of idle connections. One loop thread drives it
//   for the transport's life, from its first exchange on (see http/driver.hpp).
// - Bulk transfers (a body larger than 64 KiB or of an open length, or a receive buffer of its
//   own: the parts of parallel uploads and downloads) keep a driver of their own, driven on the
//   exchange's thread alone, so that parallel transfers move their bytes on as many threads; it
//   is pooled with its connections for the next one. On a caller-driven transport
//   (ClientConfig::CallerDriven) every exchange does so, and no loop thread is started. Each cache
//   holds at most kMaxIdleConnsPerHost connections; libcurl counts them over all hosts together,
//   not per host.
// - CloseIdleConnections shuts the idle connections of the shared driver down at once: the driver
//   opens every socket itself and knows which transfer uses which, and leaves those of transfers
//   in flight alone. A connection taken from the cache is known by both of its addresses and
//   ports, as libcurl names them before each try (Linux gives one local port to connections
//   towards different addresses, and libcurl names no socket there). The peer sees them closed,
//   and libcurl, finding them dead, drops them at its next look into the cache instead of reusing
//   them. The pooled drivers of their own are closed,
//   and those in use are closed, not pooled, when their exchanges end.
// - Idle expiry: the platform's per-connection read and write deadlines also expire idle
//   connections. A pooled connection is not reused after it was idle for the smallest of the
//   idle-connection timeout, the read timeout and the write timeout (1200 s standing in for an
//   absent one), which is when the platform's deadlines would have expired it; on the shared
//   client's transport after 1200 s. libcurl counts this age in whole seconds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/client.hpp"
#include "http/curl_handles.hpp"
#include "http/driver.hpp"

namespace qiz::http {

// How a transport opens, times and keeps connections; fixed when the transport is built.
struct TransportSettings {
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
  bool callerDriven = false;  // every exchange on a driver of its own (ClientConfig::CallerDriven)
};

// The drivers of a transport and the DNS and TLS-session cache that all of its transfers share.
// Safe for concurrent use.
class ConnectionPool {
 public:
  // maxConnects: the connections one driver's cache keeps.
  explicit ConnectionPool(long maxConnects) : maxConnects_(maxConnects) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  struct Lease {
    std::shared_ptr<Driver> driver;
    bool own = false;  // a driver of the exchange's own, pooled again by Release
    uint64_t generation = 0;
  };
  // The driver for a new exchange: the shared one (made on first use; its loop thread starts with
  // the first exchange in it), or for a bulk transfer a pooled one of its own or a new one.
  util::Result<Lease> Acquire(const CurlApi* api, bool bulk);
  // Takes a driver back: pools an own one when reusable and not closed meanwhile.
  void Release(Lease lease, bool reusable);
  // Shuts the shared driver's idle connections down and closes the pooled drivers (see above).
  void CloseIdle();
  // The shared DNS and TLS-session cache, made on first use (null when libcurl could not).
  CURLSH* Share(const CurlApi* api);

 private:
  static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionPool*>(self)->shareLocks_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void UnlockShare(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionPool*>(self)->shareLocks_[static_cast<size_t>(data) % kLocks].unlock();
  }
  util::Result<std::shared_ptr<Driver>> NewDriver(const CurlApi* api, bool shared) const;

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  const long maxConnects_;
  // Members are destroyed bottom-up: the drivers before the share, the share before the locks
  // its callbacks take.
  std::array<std::mutex, kLocks> shareLocks_;
  std::once_flag shareOnce_;
  ShareHandle share_;
  std::mutex mu_;
  std::shared_ptr<Driver> shared_;
  std::vector<std::shared_ptr<Driver>> idle_;  // own drivers waiting for their next exchange
  uint64_t generation_ = 0;
};

struct Transport::Impl {
  explicit Impl(TransportSettings s)
      : settings(std::move(s)),
        pool(settings.disableKeepAlives ? 1 : static_cast<long>(kMaxIdleConnsPerHost)) {}

  const TransportSettings settings;
  ConnectionPool pool;
};

}  // namespace qiz::http
