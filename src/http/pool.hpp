// The inside of a transport: its settings, the libcurl multi handle that drives its transfers and
// keeps its connections, and the DNS and TLS-session cache its transfers share.
//
// How the transport's connection handling maps onto libcurl, and where the mapping is only
// approximate:
// - One driver per transport. Every exchange of a transport adds its transfer to the same multi
//   handle, so concurrent requests share one cache of idle connections, and a request in flight
//   costs the descriptor of its connection and nothing else (a multi handle holds a pair of
//   sockets of its own to be woken with). The threads that wait on the transfers take turns
//   driving it: see Driver below. Each cache holds at most kMaxIdleConnsPerHost connections;
//   libcurl counts them over all hosts together, not per host.
// - CloseIdleConnections retires the transport's driver: its idle connections close at once when
//   no exchange uses it, else once its last exchange ends, together with the connections of the
//   exchanges still in it. New exchanges go to a new driver.
// - Idle expiry: the platform's per-connection read and write deadlines also expire idle
//   connections. A pooled connection is not reused after it was idle for the smallest of the
//   idle-connection timeout, the read timeout and the write timeout (1200 s standing in for an
//   absent one), which is when the platform's deadlines would have expired it; on the shared
//   client's transport after 1200 s. libcurl counts this age in whole seconds.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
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

class Exchange;

// One multi handle and the exchanges whose transfers are in it, driven by leader and followers.
//
// A multi handle may only be used by one thread at a time, but every exchange waits on its own
// thread (the caller's). So the waiting threads take turns: the first one that needs its transfer
// to move leads, running libcurl's rounds over every transfer in the handle and polling their
// sockets, while the others wait as followers on their exchange until its state changes (libcurl
// delivered to it, ended it, or a limit ended it) or the lead is free. A leader whose own exchange
// got what it waited for steps aside and wakes the first follower to take over.
//
// Every call into libcurl on the handle or its transfers, and every use of the state the
// transfer callbacks touch, happens under mu. The leader lets go of mu only while it polls
// (polling is then set) or stands by. A new transfer is left to the leader, which adds it before
// its next round; a thread that must remove or resume a transfer while a leader polls wakes the
// poll (curl_multi_wakeup) and waits until the leader stands by for it.
struct Driver {
  explicit Driver(MultiHandle m) : multi(std::move(m)) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  MultiHandle multi;
  std::mutex mu;
  std::condition_variable gate;     // the leader and the threads that wait for access
  Exchange* leader = nullptr;       // whose thread drives the handle now
  bool polling = false;             // the leader is in multi_poll, without mu
  int accessWaiters = 0;            // threads waiting to call libcurl while a leader polls
  std::vector<Exchange*> attached;  // the exchanges whose transfers are in the handle
  std::vector<Exchange*> adding;    // transfers the leader adds before its next round
  std::vector<Exchange*> waiting;   // followers, first come first
};

// The current driver of a transport and the DNS and TLS-session cache that all of its transfers
// share. Safe for concurrent use.
class ConnectionPool {
 public:
  // maxConnects: the connections one driver's cache keeps.
  explicit ConnectionPool(long maxConnects) : maxConnects_(maxConnects) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The driver a new exchange joins: the current one, made on first use and after CloseIdle.
  util::Result<std::shared_ptr<Driver>> Acquire(const CurlApi* api);
  // Retires the current driver: it closes with its connections once no exchange holds it.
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
  // Members are destroyed bottom-up: the driver before the share, the share before the locks
  // its callbacks take.
  std::array<std::mutex, kLocks> shareLocks_;
  std::once_flag shareOnce_;
  ShareHandle share_;
  std::mutex mu_;
  std::shared_ptr<Driver> current_;
};

struct Transport::Impl {
  explicit Impl(TransportSettings s)
      : settings(std::move(s)),
        pool(settings.disableKeepAlives ? 1 : static_cast<long>(kMaxIdleConnsPerHost)) {}

  const TransportSettings settings;
  ConnectionPool pool;
};

}  // namespace qiz::http
