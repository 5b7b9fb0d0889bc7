/*
 * Lends libcurl drivers to exchanges and takes them back, and turns client configurations into
 * transports that own such a pool. Acquire stamps a lease with the current generation, Release
 * compares that stamp to decide between pooling and closing, and CloseIdle raises the generation
 * so that leases still out are not pooled afterwards. The pool's mutex guards the shared driver,
 * the idle list and the generation. Drivers are closed after it is released, so closing
 * connections does not hold up other exchanges.
 */
#include "http/pool.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace qiz::http {

CURLSH* ConnectionPool::Share(const CurlApi* api) {
  std::call_once(shareOnce_, [&] {
    // A failed creation still completes the call_once, so it is not tried again and later calls
    // return null too.
    ShareHandle s = NewShareHandle(api);
    if (!s) return;
    // The lock callbacks and their user pointer are set before any data is shared, since transfers
    // on several threads use the cache at once. The pointer is this pool, which therefore has to
    // stay at its address.
    api->share_setopt(s.get(), CURLSHOPT_LOCKFUNC, &ConnectionPool::LockShare);
    api->share_setopt(s.get(), CURLSHOPT_UNLOCKFUNC, &ConnectionPool::UnlockShare);
    api->share_setopt(s.get(), CURLSHOPT_USERDATA, this);
    api->share_setopt(s.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    api->share_setopt(s.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    share_ = std::move(s);
  });
  return share_.get();
}

namespace {

constexpr size_t kMaxIdleDrivers = 32;  // pooled own drivers per transport

}  // namespace

util::Result<std::shared_ptr<Driver>> ConnectionPool::NewDriver(const CurlApi* api,
                                                                bool shared) const {
  MultiHandle m = NewMultiHandle(api);
  if (!m) return util::Fail("libcurl: cannot create a transfer handle");
  api->multi_setopt(m.get(), CURLMOPT_MAXCONNECTS, maxConnects_);
  return std::make_shared<Driver>(api, std::move(m), shared);
}

util::Result<ConnectionPool::Lease> ConnectionPool::Acquire(const CurlApi* api, bool bulk) {
  std::lock_guard lock(mu_);
  if (!bulk) {
    if (!shared_) {
      VOKT_ASSIGN_OR_RETURN(shared_, NewDriver(api, true));
    }
    // With own false, Release merely drops this reference; shared_ keeps the driver alive for the
    // next exchange.
    return Lease{shared_, false, generation_};
  }
  if (!idle_.empty()) {
    // The driver released last is taken first. The move leaves a null pointer at the back, which
    // pop_back then removes.
    Lease lease{std::move(idle_.back()), true, generation_};
    idle_.pop_back();
    return lease;
  }
  VOKT_ASSIGN_OR_RETURN(auto own, NewDriver(api, false));
  return Lease{std::move(own), true, generation_};
}

void ConnectionPool::Release(Lease lease, bool reusable) {
  if (!lease.driver) return;
  if (lease.own) {
    std::lock_guard lock(mu_);
    // A lease taken at generation 0 and returned after one CloseIdle finds generation 1, so its
    // driver is closed even if reusable. With 32 drivers already idle, another one is closed as
    // well.
    if (reusable && lease.generation == generation_ && idle_.size() < kMaxIdleDrivers) {
      idle_.push_back(std::move(lease.driver));
      return;
    }
  }
  lease.driver.reset();  // the last holder closes its connections, outside the lock
}

void ConnectionPool::CloseIdle() {
  // Both are declared outside the locked block so that they outlive it: the swapped-out drivers
  // are destroyed when the function returns, and the shared driver's own lock is taken without
  // holding mu_.
  std::shared_ptr<Driver> shared;
  std::vector<std::shared_ptr<Driver>> dropped;
  {
    std::lock_guard lock(mu_);
    ++generation_;
    shared = shared_;
    dropped.swap(idle_);
  }
  if (shared) {
    auto lock = shared->Hold();
    shared->ShutDownIdle();
  }
  // The pooled drivers close their connections here, outside the lock.
}

void Transport::CloseIdleConnections() {
  if (impl_) impl_->pool.CloseIdle();
}

Duration Transport::IdleExpiry() const { return impl_ ? impl_->settings.maxIdleAge : Duration{0}; }

Duration Transport::ResponseHeaderTimeout() const {
  return impl_ ? impl_->settings.responseHeaderTimeout : Duration{0};
}

std::shared_ptr<Transport> NewTransportCustom(const ClientConfig& config) {
  TransportSettings s;
  s.disableKeepAlives = config.DisableKeepAlives;
  s.dialTimeout = config.DialTimeout.value_or(Duration{0});
  s.tlsHandshakeTimeout = config.TLSHandshakeTimeout.value_or(Duration{0});
  s.keepAlive = config.KeepAlive.value_or(Duration{0});
  s.responseHeaderTimeout = config.ResponseHeaderTimeout.value_or(Duration{0});
  s.readLimit = config.ReadTimeout.value_or(kSmallInterval);
  s.writeLimit = config.WriteTimeout.value_or(kSmallInterval);
  // After a read or write the connection's deadline is the read or write timeout ahead, or the
  // long interval when there is none.
  Duration age = std::min(config.ReadTimeout.value_or(kLargeInterval),
                          config.WriteTimeout.value_or(kLargeInterval));
  // A zero or negative idle timeout sets no bound. With a read timeout of 30 s, no write timeout
  // and an idle timeout of 90 s, the age stays 30 s.
  if (config.IdleConnectionTimeout && *config.IdleConnectionTimeout > Duration{0}) {
    age = std::min(age, *config.IdleConnectionTimeout);
  }
  s.maxIdleAge = age;
  s.postRead = config.PostRead;
  s.postWrite = config.PostWrite;
  s.caFile = config.CAFile;
  s.proxyFromEnvironment = config.ProxyFromEnvironment;
  s.callerDriven = config.CallerDriven;
  // NoVerifySSL is deliberately not read: server certificates are always verified.
  return std::make_shared<Transport>(std::make_shared<Transport::Impl>(std::move(s)));
}

std::shared_ptr<Transport> NewSharedTransport(const ClientConfig& config,
                                              const SharedTransportLimits& limits) {
  TransportSettings s;
  s.disableKeepAlives = config.DisableKeepAlives;
  s.dialTimeout = std::chrono::seconds(30);
  // TCP keep-alive as the platform's plain dialer does it.
  s.keepAlive = std::chrono::seconds(15);
  s.responseHeaderTimeout = limits.ResponseHeaderTimeout;
  s.maxIdleAge = limits.IdleExpiry;
  // Only DisableKeepAlives and CAFile come from the config here; its timeouts, hooks, proxy and
  // caller-driven choices are not applied, and those settings keep their defaults.
  s.caFile = config.CAFile;
  return std::make_shared<Transport>(std::make_shared<Transport::Impl>(std::move(s)));
}

}  // namespace qiz::http
