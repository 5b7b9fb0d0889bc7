// The inside of a transport: its settings, the libcurl multi handles that drive its transfers and
// keep its connections, and the DNS and TLS-session cache its transfers share.
//
// How the transport's connection handling maps onto libcurl, and where the mapping is only
// approximate:
// - Drivers. A multi handle holds a pair of sockets of its own to be woken with, besides the
//   connections in its cache. The exchanges of a transport add their transfers to its one shared
//   driver, so that a request in flight costs the descriptor of its connection and nothing else,
//   and concurrent requests share one cache of idle connections; the threads that wait on them
//   take turns driving it (see Driver below). A bulk transfer (a body larger than 64 KiB or of an
//   open length, or a receive buffer of its own: the parts of parallel uploads and downloads) is
//   never driven beside another transfer, so that parallel transfers move their bytes on as many
//   threads: it joins the shared driver only while that has no transfer, and nothing joins while
//   it is there. An exchange that may not join gets a driver of its own, driven by its thread
//   alone and pooled with its connections for the next one. Each cache holds at most
//   kMaxIdleConnsPerHost connections; libcurl counts them over all hosts together, not per host.
// - CloseIdleConnections retires the shared driver: its idle connections close at once when no
//   exchange uses it, else once its last exchange ends, together with the connections of the
//   exchanges still in it; new exchanges go to a new driver. The pooled drivers of their own are
//   closed, and those in use are closed, not pooled, when their exchanges end.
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
// thread (the caller's). So the waiting threads take turns (on a driver of an exchange's own, and
// while a bulk transfer is in the shared one, there is one thread only, which always leads): the
// first one that needs its transfer to move leads, running libcurl's rounds over every transfer in
// the handle and polling their sockets, while the others wait as followers on their exchange
// until its state changes (libcurl delivered to it, ended it, or a limit ended it) or the lead is
// free. A leader whose own exchange got what it waited for steps aside and wakes the first
// follower to take over.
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

  // Guarded by the pool's lock (ConnectionPool): the exchanges that hold the shared driver, and
  // whether the one that does is a bulk transfer.
  int members = 0;
  bool bulk = false;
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
  // The driver for a new exchange: the shared one (made on first use and after CloseIdle) when
  // the exchange may join it (see above), else a pooled one of its own or a new one.
  util::Result<Lease> Acquire(const CurlApi* api, bool bulk);
  // Takes a driver back: leaves the shared one; pools an own one when reusable and not closed
  // meanwhile.
  void Release(Lease lease, bool reusable);
  // Retires the shared driver and closes the pooled ones (see above).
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
  util::Result<std::shared_ptr<Driver>> NewDriver(const CurlApi* api) const;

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
