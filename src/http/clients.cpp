// The process-wide clients (shared, default) and Execute, which carries one request over a
// client's transport: one exchange per hop of its redirect chain.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "http/client.hpp"
#include "http/curl_api.hpp"
#include "http/exchange.hpp"
#include "http/redirect.hpp"
#include "http/wire.hpp"
#include "util/log/log.hpp"

namespace qiz::http {

namespace {

// Guards g_shared, because SharedClient may read it while another thread is still inside one of
// the initialisers; the once-flag orders only the initialisers among themselves.
std::mutex g_sharedMu;
std::shared_ptr<Client> g_shared;
// One flag for both initialisers: whichever runs first fixes the shared client, and the other then
// has no effect.
std::once_flag g_sharedOnce;

void SetShared(std::shared_ptr<Client> c) {
  std::lock_guard lock(g_sharedMu);
  g_shared = std::move(c);
}

// The limits of every exchange of a request that starts at start.
ExchangeLimits LimitsOf(const Request& request, const Client& client, Clock::time_point start) {
  ExchangeLimits limits;
  if (request.Context()) {
    limits.ctx = request.Context();
    // A zero or negative client limit sets no deadline, which leaves the context as the only bound
    // set here.
    if (client.Timeout() && *client.Timeout() > Duration{0})
      limits.deadline = start + *client.Timeout();
  } else {
    // A request without a context of its own still ends when the command is interrupted.
    limits.ctx = util::Context::Background();
    // Without a context the client's own limit is not consulted: a request timeout of 20 gives
    // start + 20 s even if the client allows 1200 s.
    if (request.Timeout() > 0) limits.deadline = start + std::chrono::seconds(request.Timeout());
  }
  return limits;
}

}  // namespace

void InitClient(ClientConfig config) {
  std::call_once(g_sharedOnce, [&] {
    // With no client limit, LimitsOf sets no deadline for a request that brings a context.
    SetShared(std::make_shared<Client>(NewSharedTransport(config), std::nullopt,
                                       config.RedirectDisabled));
  });
}

void InitClientWithTimeout(const ClientConfig& config) {
  std::call_once(g_sharedOnce, [&] {
    ClientConfig merged = MergeWithDefaultConfig(config);
    SetShared(std::make_shared<Client>(NewTransportCustom(merged), merged.HTTPClientTimeout,
                                       merged.RedirectDisabled));
  });
}

std::shared_ptr<Client> InitExclusiveHTTPClient(const ClientConfig& config) {
  ClientConfig merged = MergeWithDefaultConfig(config);
  return std::make_shared<Client>(NewTransportCustom(merged), merged.HTTPClientTimeout,
                                  merged.RedirectDisabled);
}

util::Status InitWithSpecifiedClient(const std::shared_ptr<Client>& client) {
  if (!client) {
    util::log::Warn("customized HTTP Client is nil");
    return util::Fail("custom HTTP Client is nil");
  }
  // A client without a transport is still accepted, since Execute borrows the default client's.
  if (!client->Transport()) util::log::Info("transport is nil");
  return {};
}

std::shared_ptr<Client> SharedClient() {
  std::lock_guard lock(g_sharedMu);
  return g_shared;
}

std::shared_ptr<Client> DefaultClient() {
  static const std::shared_ptr<Client> client = std::make_shared<Client>(
      NewTransportCustom(DefaultClientConfig()), DefaultClientConfig().HTTPClientTimeout, false);
  return client;
}

util::Result<Response> Execute(const Request& request) {
  // The request's own client comes first, then the shared one, then the default, which is built
  // only when first needed.
  std::shared_ptr<Client> client = request.HTTPClient();
  if (!client) client = SharedClient();
  if (!client) {
    util::log::Info("use default http client to execute request");
    client = DefaultClient();
  }
  std::shared_ptr<Transport> transport = client->Transport();
  if (!transport) transport = DefaultClient()->Transport();

  std::string method = request.Method().empty() ? "GET" : request.Method();
  // Checked before Curl(), so a refused request does not cause libcurl to be loaded.
  VOKT_TRY(ValidateRequest(request, method));
  VOKT_ASSIGN_OR_RETURN(const CurlApi* api, Curl());

  // Taken once, before the first hop, so the redirect chain shares one deadline: with a limit of
  // 1200 s, a first hop of 5 s leaves 1195 s for the rest.
  const auto start = Clock::now();
  const ExchangeLimits limits = LimitsOf(request, *client, start);
  WireRequest wire = BuildWire(request, method);
  RedirectChain redirects(api, method, wire, client->RedirectDisabled());
  for (;;) {
    auto ex = std::make_unique<Exchange>(api, transport->impl(), limits);
    util::Status st = ex->Start(wire);
    if (st) st = ex->AwaitHeaders();
    if (!st) {
      // Drops the idle connections of the whole transport, including those left by other requests.
      transport->CloseIdleConnections();
      return util::PassUp(st);
    }
    const int code = ex->Code();
    http::HttpResponse resp = ex->TakeResponse();
    VOKT_ASSIGN_OR_RETURN(auto next, redirects.Next(wire, code, resp.Headers, [&ex] {
      ex->Discard(kRedirectDrain);
      ex->Close();
    }));
    // A value is the request for the next hop, which gets a new Exchange; without one, this
    // response is the result.
    if (next) {
      wire = std::move(*next);
      continue;
    }

    // A PUT answered with 503 gives up its connection and the idle ones; a GET answered with 404
    // leaves both alone.
    if (code >= 400 && (method == "PUT" || method == "POST")) {
      ex->KeepNoConnection();
      transport->CloseIdleConnections();
    }
    resp.ContentLength = StatedBodyLength(code, resp.Headers);
    resp.Conditional = CarriesCondition(wire.headers);
    // Covers every hop up to the final headers, but not the reading of the body.
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    // The body owns the exchange from here on, so whatever needs ex must come before this.
    resp.Body = NewExchangeBody(std::move(ex));
    return Response(std::move(resp), elapsed);
  }
}

}  // namespace qiz::http
