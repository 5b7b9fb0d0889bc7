// The inside of a transport: its settings and its pool of connection caches.
//
// How the transport's connection handling maps onto libcurl, and where the mapping is only
// approximate:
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
// - Idle expiry: the platform's per-connection read and write deadlines also expire idle
//   connections. A pooled connection is not reused after it was idle for the smallest of the
//   idle-connection timeout, the read timeout and the write timeout (1200 s standing in for an
//   absent one), which is when the platform's deadlines would have expired it; on the shared
//   client's transport after 1200 s. libcurl counts this age in whole seconds.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/client.hpp"
#include "http/curl_handles.hpp"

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
};

// The connection caches (multi handles) of a transport, each lent to one exchange at a time, and
// the DNS and TLS-session cache that all of its transfers share. Safe for concurrent use.
class ConnectionPool {
 public:
  // maxConnects: the connections one cache keeps.
  explicit ConnectionPool(long maxConnects) : maxConnects_(maxConnects) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  struct Lease {
    MultiHandle multi;
    uint64_t generation = 0;
  };
  // A cache for one exchange: a pooled one, or a new one when none is free.
  util::Result<Lease> Acquire(const CurlApi* api);
  // Takes a cache back: pooled when reusable and not dropped meanwhile, else closed.
  void Release(Lease lease, bool reusable);
  // Closes the pooled caches and marks those lent out to be closed when they come back.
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

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  const long maxConnects_;
  // Members are destroyed bottom-up: the pooled caches before the share, the share before the
  // locks its callbacks take.
  std::array<std::mutex, kLocks> shareLocks_;
  std::once_flag shareOnce_;
  ShareHandle share_;
  std::mutex mu_;
  std::vector<MultiHandle> idle_;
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
