// Transport settings, the clients that carry requests, and Execute.
//
// One shared client is built once per process (InitClient / InitClientWithTimeout) and used from
// many threads; service clients may hold an exclusive client of their own. A request's proxy and
// time limit apply to that request alone and never change a client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/request.hpp"
#include "http/response.hpp"
#include "util/error.hpp"

namespace qiz::http {

using Duration = std::chrono::nanoseconds;

// Called after every read from (PostRead) or write to (PostWrite) a connection with the byte
// count and the error of re-arming the deadline (null: none). Bandwidth limiting waits here.
using ConnHook = std::function<void(int64_t bytes, const util::Error* err)>;

struct ClientConfig {
  bool RedirectDisabled = false;
  bool DisableKeepAlives = false;
  // Kept for callers that set it; it never turns certificate verification off.
  bool NoVerifySSL = false;
  std::optional<Duration> DialTimeout;
  std::optional<Duration> KeepAlive;
  std::optional<Duration> ReadTimeout;
  std::optional<Duration> WriteTimeout;
  std::optional<Duration> TLSHandshakeTimeout;
  std::optional<Duration> IdleConnectionTimeout;
  std::optional<Duration> ResponseHeaderTimeout;
  std::optional<Duration> HTTPClientTimeout;
  std::vector<ConnHook> PostRead;
  std::vector<ConnHook> PostWrite;
  // A PEM file of certificate authorities to trust instead of the system's store (used to reach
  // servers with a private CA, and by tests). Certificates are verified either way.
  std::optional<std::string> CAFile;
  // When set, a request that names no proxy of its own goes through the proxy that the
  // environment's proxy variables name for its address (see http/proxy.hpp). Off, every
  // connection is made directly whatever the environment holds.
  bool ProxyFromEnvironment = false;
  // When set, every exchange drives a libcurl handle of its own on the thread that makes the
  // request, pooled with its connections for the next one (as bulk transfers do), and the
  // transport starts no loop thread. For a client whose requests are made one at a time on a
  // thread of its own, where the loop thread would only add a thread and a hand-off at each step.
  bool CallerDriven = false;

  // Overlays from onto this configuration: both switches always, each duration and the CA file
  // only when from gives it, the environment-proxy and caller-driven switches when from sets them,
  // hooks appended. NoVerifySSL is not taken over. Null: nothing.
  void Copy(const ClientConfig* from);
  void Copy(const ClientConfig& from) { Copy(&from); }
};

// The default configuration: dial 30 s, keep-alive 30 s, TLS handshake 10 s, idle connections
// 90 s, response headers 60 s, whole exchange 1200 s, no read/write timeouts, no hooks.
const ClientConfig& DefaultClientConfig();

inline constexpr int kMaxIdleConnsPerHost = 500;
inline constexpr Duration kSmallInterval = std::chrono::seconds(600);
inline constexpr Duration kLargeInterval = std::chrono::seconds(1200);

// An empty configuration, overlaid by the defaults and then by each given one in turn. The result
// gives every duration but ReadTimeout and WriteTimeout, and always verifies certificates.
ClientConfig MergeWithDefaultConfigList(const std::vector<const ClientConfig*>& configs);
template <class... Configs>
ClientConfig MergeWithDefaultConfig(const Configs&... configs) {
  return MergeWithDefaultConfigList({&configs...});
}

// Connection machinery: how connections are opened, kept and timed, and the cache of idle ones.
// Safe for concurrent use.
class Transport {
 public:
  struct Impl;
  explicit Transport(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  // Closes the idle connections; connections in use are closed when their exchange ends.
  void CloseIdleConnections();
  // How long a pooled connection may stay unused before it is closed instead of reused.
  Duration IdleExpiry() const;
  // How long the response's status line and headers may take once the request is out (0: no
  // limit of its own).
  Duration ResponseHeaderTimeout() const;
  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// A transport from a complete (merged) configuration. No proxy is configured on it; the
// environment's proxy settings are consulted only when the configuration asks for them.
std::shared_ptr<Transport> NewTransportCustom(const ClientConfig& config);

// The fixed limits of the transport that InitClient builds for the shared client. They hold for
// the whole process; tests build such transports with other values.
struct SharedTransportLimits {
  // A pooled connection expires this long after its last read or write.
  Duration IdleExpiry = kLargeInterval;
  Duration ResponseHeaderTimeout = std::chrono::seconds(60);
};

// The transport of the shared client: connections opened with a 30 s connect timeout, a single
// read or write waiting at most 600 s, the limits above; only DisableKeepAlives (and the CA file)
// of config are used. No proxy is configured on it and the environment is never consulted.
std::shared_ptr<Transport> NewSharedTransport(const ClientConfig& config,
                                              const SharedTransportLimits& limits = {});

class Client {
 public:
  // timeout: the whole-exchange limit of a request that carries a context (absent: none).
  Client(std::shared_ptr<http::Transport> transport, std::optional<Duration> timeout,
         bool redirectDisabled)
      : transport_(std::move(transport)), timeout_(timeout), redirectDisabled_(redirectDisabled) {}

  // May be null for an adopted client built without one; such a client uses the default
  // client's transport.
  const std::shared_ptr<http::Transport>& Transport() const { return transport_; }
  std::optional<Duration> Timeout() const { return timeout_; }
  // When set, a 3xx response is the result instead of being followed.
  bool RedirectDisabled() const { return redirectDisabled_; }

 private:
  std::shared_ptr<http::Transport> transport_;
  std::optional<Duration> timeout_;
  bool redirectDisabled_;
};

// Builds the shared client once per process; only RedirectDisabled, DisableKeepAlives (and the CA
// file) of config are used. Later calls of this or InitClientWithTimeout do nothing.
void InitClient(ClientConfig config);
// Builds the shared client once per process from the merged configuration (same guard).
void InitClientWithTimeout(const ClientConfig& config);
// A new client of its own from the merged configuration; the shared client is not touched.
std::shared_ptr<Client> InitExclusiveHTTPClient(const ClientConfig& config);
// Adopts a caller's client: null fails with "custom HTTP Client is nil".
util::Status InitWithSpecifiedClient(const std::shared_ptr<Client>& client);

// The shared client, or null before InitClient / InitClientWithTimeout.
std::shared_ptr<Client> SharedClient();
// The package default client: default configuration, whole-exchange limit 1200 s.
std::shared_ptr<Client> DefaultClient();

// Sends one request (following redirects unless the client refuses them) and returns the response
// once its status line and headers arrived; the body is read through Response::Body. A failure of
// the exchange is an error; a time limit or cancellation carries "context deadline exceeded" /
// "context canceled". A method, header name or header value with CR, LF or other bytes that are
// not allowed there is refused before anything is sent.
util::Result<Response> Execute(const Request& request);

}  // namespace qiz::http
