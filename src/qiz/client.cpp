/*
 * Sends a prepared request to the service and turns the outcome into a status, trying again where
 * the retry policy allows. The three public send methods differ only in the replay mode they pass
 * to Send, which completes and signs the request once, then loops over exchange, parsing, policy
 * decision, pause and body replay. Failures of the exchange and error answers of the service take
 * parallel branches of that loop. The constructors at the end share one pattern: they build the
 * client first, then set up its transport from the configuration that the client holds.
 */
#include "qiz/client.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <typeinfo>

#include <fmt/format.h>

#include "ondemand/lazy_library.hpp"
#include "qiz/replay.hpp"
#include "util/encoding.hpp"
#include "util/log/log.hpp"

#ifndef VOKT_QIZ_SDK_NAME
// A build may define the name itself; it becomes the first part of the user agent.
#define VOKT_QIZ_SDK_NAME "qiz-sdk-cpp"
#endif

namespace qiz {
namespace {

namespace log = util::log;
using std::chrono::milliseconds;

// clang is tested first because it defines __GNUC__ as well and would otherwise be reported as
// gcc.
std::string CompilerVersion() {
#if defined(__clang__)
  return fmt::format("clang{}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return fmt::format("gcc{}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "c++";
#endif
}

constexpr const char* OperatingSystem() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

constexpr const char* Processor() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

// A duration as the platform library prints one: "1.5s", "2m3.25s", "250ms", "12.5µs", "800ns".
std::string DurationText(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  // The magnitude is negated in unsigned arithmetic, since the most negative int64_t has no
  // positive counterpart and negating it as signed would overflow.
  uint64_t u = ns < 0 ? uint64_t(0) - uint64_t(ns) : uint64_t(ns);
  // Joins a whole part and a remainder that has a fixed number of decimal places. The remainder is
  // padded with leading zeros before the trailing ones go: 1050000 ns gives fraction(1, 50000, 6),
  // the text "050000", then "05", and so "1.05".
  auto fraction = [](uint64_t whole, uint64_t rest, int digits) {
    std::string s = std::to_string(whole);
    if (rest == 0) return s;
    std::string f = fmt::format("{:0{}}", rest, digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    return s + "." + f;
  };
  // Below one second a single unit is used, the largest that gives a whole part of at least 1: 999
  // is "999ns", 1000 is "1µs" and 999999 is "999.999µs".
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + fraction(u / 1000, u % 1000, 3) + "\u00b5s";
  if (u < 1000000000) return sign + fraction(u / 1000000, u % 1000000, 6) + "ms";
  uint64_t secs = u / 1000000000;
  std::string out = sign;
  if (secs >= 3600) out += std::to_string(secs / 3600) + "h";
  // Compares the total seconds, not the minutes left over, so a zero minute still shows after an
  // hour: 3605 s prints as "1h0m5s".
  if (secs >= 60) out += std::to_string(secs / 60 % 60) + "m";
  out += fraction(secs % 60, u % 1000000000, 9) + "s";
  return out;
}

std::string Demangled(const std::type_info& type) {
  int status = 0;
  // The demangler allocates the returned text with malloc, so it is copied into a string and
  // released with free, which accepts the null pointer of a failed call. On failure the raw type
  // name is used.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? std::string(name) : std::string(type.name());
  std::free(name);
  return out;
}

// The failure of a call whose pause between tries was ended by its context.
util::Error CutShort(const QizRequest& request) {
  // The context's own error text wins. Without a context, or with one that reports no error, the
  // text is kContextCanceled, so the resulting error is never empty.
  std::string err = request.Context() ? request.Context()->Err() : std::string();
  return util::Error(err.empty() ? std::string(util::kContextCanceled) : err);
}

}  // namespace

const std::string& DefaultUserAgent() {
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static const std::string agent = fmt::format("{}/{}/{}/{}/{}", VOKT_QIZ_SDK_NAME, kSdkVersion,
                                               CompilerVersion(), OperatingSystem(), Processor());
  return agent;
}

// ---------------------------------------------------------------------------------------------
// BackOffRetryPolicy

milliseconds BackOffRetryPolicy::GetDelayBeforeNextRetryInMillis(const QizError*,
                                                                 int attempts) const {
  // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so such counts
  // leave here with no delay.
  if (attempts < 0 || attempts >= 64) return milliseconds(0);
  // base * 2^attempts, capped; the cap is tested before shifting so that a large attempt count
  // gives the maximum instead of an overflowed product.
  if (baseIntervalInMillis_ <= 0) return milliseconds(0);
  // With the default policy (base 300, cap 20000) the pauses for attempts 0, 1 and 2 are 300, 600
  // and 1200 ms. A larger count such as 7 would give 38400 and be cut to 20000.
  int64_t delay = baseIntervalInMillis_ > (std::numeric_limits<int64_t>::max() >> attempts)
                      ? maxDelayInMillis_
                      : baseIntervalInMillis_ << attempts;
  return milliseconds(std::min(delay, maxDelayInMillis_));
}

bool BackOffRetryPolicy::ShouldRetry(const QizError* err, int attempts) const {
  // attempts counts retries already made, so a limit of 3 allows four tries in total. This test
  // comes before the null check, so a limit of 0 also answers no to the question asked without an
  // error.
  if (attempts >= maxErrorRetry_) return false;
  if (err == nullptr) return true;
  // The network error is judged by its text: a deadline or cancellation found anywhere in the
  // message stops the retries, because another try would run under the same ended limit.
  if (const auto* net = dynamic_cast<const QizNetworkError*>(err)) {
    const std::string text = net->Error();
    return text.find(util::kDeadlineExceeded) == std::string::npos &&
           text.find(util::kContextCanceled) == std::string::npos;
  }
  const auto* se = dynamic_cast<const QizServiceError*>(err);
  // An error that is neither a network nor a service error is not retried.
  if (se == nullptr) return false;
  switch (se->StatusCode) {
    case 400:
      // Status 400 is settled entirely in this case. A 400 whose code is "RequestExpired"
      // therefore never reaches the default branch and is not retried.
      if (se->Code == "Http400") {
        log::Warn("retry for bad request(400)");
        return true;
      }
      return false;
    case 500: log::Warn("retry for internal server error(500)"); return true;
    case 502: log::Warn("retry for bad gateway(502)"); return true;
    case 503: log::Warn("retry for service unavailable(503)"); return true;
    default:
      if (se->Code == "RequestExpired") {
        log::Warn("retry for request expired");
        return true;
      }
      return false;
  }
}

std::shared_ptr<BackOffRetryPolicy> NewBackOffRetryPolicy(int maxErrorRetry,
                                                          int64_t maxDelayInMillis,
                                                          int64_t baseIntervalInMillis) {
  return std::make_shared<BackOffRetryPolicy>(maxErrorRetry, maxDelayInMillis,
                                              baseIntervalInMillis);
}

const std::shared_ptr<RetryPolicy>& DefaultRetryPolicy() {
  // The policy has no state that changes after construction, so all clients and threads can use
  // this one object.
  static const std::shared_ptr<RetryPolicy> policy = NewBackOffRetryPolicy(3, 20000, 300);
  return policy;
}

// ---------------------------------------------------------------------------------------------
// QizClientConfiguration

std::string QizClientConfiguration::String() const {
  const std::string pad(8, ' ');
  // Argument 0 is the indentation, reused by eight lines. typeid is applied to the object behind
  // the pointer, so it names the concrete policy class and not RetryPolicy.
  return fmt::format(
      "QizClientConfiguration [\n"
      "{0}Endpoint={1};\n"
      "{0}ProxyUrl={2};\n"
      "{0}Region={3};\n"
      "{0}UserAgent={4};\n"
      "{0}Credentials={5};\n"
      "{0}SignOption={6};\n"
      "{0}RetryPolicy={7};\n"
      "{0}ConnectionTimeoutInMillis={8};\n"
      "\t\tRedirectDisabled={9}\n"
      "    ]",
      pad, Endpoint, ProxyUrl, Region, UserAgent,
      Credentials ? Credentials->String() : std::string("<nil>"), SignOption.String(),
      Retry ? Demangled(typeid(*Retry)) : std::string("<nil>"), ConnectionTimeoutInMillis.load(),
      RedirectDisabled);
}

// ---------------------------------------------------------------------------------------------
// QizRequest

void QizRequest::SetBody(const std::shared_ptr<qiz::Body>& body) {
  if (!body) return;
  // Body offers no Seek, so attaching it here would hide the rewinding that a TeeReadNopCloser
  // provides. The calls name http::Request explicitly because this method hides the base one.
  if (std::dynamic_pointer_cast<TeeReadNopCloser>(body->Stream())) {
    http::Request::SetBody(body->Stream());
  } else {
    http::Request::SetBody(body);
  }
  SetLength(body->Size());
  if (!body->ContentMD5().empty()) SetHeader("Content-Md5", body->ContentMD5());
  // A size of 0 or a negative one sets no header here, though SetLength above has already received
  // the value.
  if (body->Size() > 0) SetHeader("Content-Length", std::to_string(body->Size()));
}

void QizRequest::BuildHttpRequest() {
  // An id that is already present is kept, so building the request again does not change it. The
  // id is stored even when the header is left out, and String still prints it.
  if (requestId_.empty()) requestId_ = util::NewUUID();
  if (!withOutRequestId_) SetHeader(kRequestIdHeader, requestId_);
}

std::string QizRequest::String() const {
  std::string out = "requestId=" + requestId_;
  if (clientError_) return out + ", client error: " + clientError_->Message;
  return out + "\n" + http::Request::String();
}

// ---------------------------------------------------------------------------------------------
// QizClient

bool SleepFor(milliseconds d, const util::Context* ctx) {
  // Only a wait with a context can end early and return false; the plain sleep runs its full time.
  if (ctx != nullptr) return ctx->SleepFor(d);
  std::this_thread::sleep_for(d);
  return true;
}

// A null configuration becomes a default one, because the other methods dereference Config
// unchecked.
QizClient::QizClient(std::shared_ptr<QizClientConfiguration> config,
                     std::shared_ptr<auth::Signer> signer)
    : Config(config ? std::move(config) : std::make_shared<QizClientConfiguration>()),
      Signer(std::move(signer)) {}

// Changes the request in place, with the signature as the last step that depends on its contents.
// Host, protocol, method and content type of the caller are kept when set, while the time limit,
// user agent and date are overwritten.
void QizClient::CompleteRequest(QizRequest& request) const {
  const QizClientConfiguration& config = *Config;
  request.BuildHttpRequest();
  // The HTTP layer sends a request without method as GET; sign it as what is sent, or the
  // service computes another signature.
  if (request.Method().empty()) request.SetMethod("GET");
  if (request.Host().empty()) request.SetEndpoint(config.Endpoint);
  if (request.Protocol().empty()) request.SetProtocol("http");
  if (!config.ProxyUrl.empty()) request.SetProxyUrl(config.ProxyUrl);
  // Integer division drops the remainder: 1999 ms becomes 1 second and 999 ms becomes 0.
  request.SetTimeout(config.ConnectionTimeoutInMillis.load() / 1000);
  // These replace a caller's header of the same name in any letter case: a server takes two
  // spellings for one header, and the signature would cover both.
  request.ReplaceHeader("Host", request.Host());
  request.ReplaceHeader("User-Agent", config.UserAgent);
  request.ReplaceHeader(kDateHeader, util::FormatISO8601Date(util::NowUTCSeconds()));
  if (request.HeaderAnyCase("Content-Type").empty())
    request.ReplaceHeader("Content-Type", kDefaultContentType);
  // Must follow every header change above, since a header altered after signing would no longer
  // match the signature. Without credentials or a signer the request goes out unsigned.
  if (config.Credentials && Signer)
    Signer->Sign(&request, config.Credentials.get(), config.SignOption);
  // Load returns a shared pointer of its own, so the request keeps this HTTP client alive even if
  // another thread replaces the member during the call.
  if (auto own = HTTPClient.Load()) request.SetHTTPClient(std::move(own));
}

bool QizClient::Pause(milliseconds d, const QizRequest& request) const {
  // Without a context of its own the pause still ends when the command is interrupted.
  const util::Context ctx = request.Context() ? *request.Context() : util::Context::Background();
  return Sleep ? Sleep(d, &ctx) : SleepFor(d, &ctx);
}

util::Status QizClient::Send(QizRequest& request, QizResponse& response, ReplayMode mode,
                             std::string_view bytes) const {
  if (request.ClientError()) return std::unexpected(request.ClientError()->ToError());

  // Done before the loop, so every try carries the same request id, date and signature.
  CompleteRequest(request);
  const RetryPolicy* policy = Config->Retry.get();
  // Chosen once: how each try gets the body, and what becomes of the caller's body when the
  // call ends (its destructor).
  const std::unique_ptr<Replay> replay = MakeReplay(mode, request, policy, bytes);
  if (log::DefaultLogger().Enabled(log::Level::Info)) {
    log::Infof("{}: {}", replay->SendLog(), request.String());
  }
  replay->First(request);

  auto shouldRetry = [policy](const QizError* err, int attempts) {
    return policy != nullptr && policy->ShouldRetry(err, attempts);
  };
  auto delayOf = [policy](const QizError* err, int attempts) {
    return policy != nullptr ? policy->GetDelayBeforeNextRetryInMillis(err, attempts)
                             : milliseconds(0);
  };
  // The body of the next try, where the replay wants it: before the pause or after it.
  auto replayAt = [&](bool afterPause, const FailedTry& last) -> std::optional<util::Error> {
    // Called twice for each failed try, before and after the pause; the call that does not match
    // the replay's choice does nothing. A returned error ends the send.
    if (replay->AfterPause() != afterPause) return std::nullopt;
    return replay->Next(request, last);
  };

  // A pause cut short by the request's context ends the call as that context's failure, without
  // another exchange.
  std::optional<util::Error> cutShort;
  for (int attempts = 0;;) {
    // A cut-short pause enters the failure branch below like a failed exchange, so the policy is
    // asked once more; BackOffRetryPolicy refuses a cancellation or deadline text.
    util::Result<http::Response> res =
        cutShort ? util::Result<http::Response>(std::unexpected(*cutShort))
                 : http::Execute(request);
    if (!res) {
      const util::Error failure = res.error();
      // A library the exchange needs that cannot be loaded: nothing was sent, and no later try
      // would load it. The call ends with that failure as it is, whatever the policy says.
      if (failure.As<ondemand::LoadError>() != nullptr) return std::unexpected(failure);
      const QizNetworkError err(failure);
      if (!shouldRetry(&err, attempts)) return std::unexpected(RetriedFailure(attempts, failure));
      const FailedTry last{failure, true, attempts};
      if (auto end = replayAt(false, last)) return std::unexpected(*end);
      // The delay uses the count before it is incremented, so the first retry waits for the base
      // interval times 1.
      if (!Pause(delayOf(&err, attempts), request)) cutShort = CutShort(request);
      ++attempts;
      log::Warnf("send request failed: {}, retry for {} time(s)", failure.message(), attempts);
      if (auto end = replayAt(true, last)) return std::unexpected(*end);
      continue;
    }

    response.SetHttpResponse(std::move(*res));
    response.ParseResponse();
    const auto elapsed = response.ElapsedTime();
    if (log::DefaultLogger().Enabled(log::Level::Info)) {
      log::Infof("receive http response: status: {}, debugId: {}, requestId: {}, elapsed: {}",
                 response.StatusText(), response.DebugId(), response.RequestId(),
                 DurationText(elapsed));
    }
    // Truncated to milliseconds and compared strictly, so exactly 5000 ms does not warn. With a
    // bandwidth limit set, long exchanges are expected.
    if (replay->WarnsWhenSlow() && log::DefaultLogger().Enabled(log::Level::Warn) &&
        std::chrono::duration_cast<milliseconds>(elapsed).count() > 5000 &&
        !Config->UploadRatelimit && !Config->DownloadRatelimit) {
      log::Warnf("request time more than 5 second, debugId: {}, requestId: {}, elapsed: {}",
                 response.DebugId(), response.RequestId(), DurationText(elapsed));
    }
    if (log::DefaultLogger().Enabled(log::Level::Debug)) {
      for (const auto& [name, value] : response.Headers()) log::Debugf("{}={}", name, value);
    }

    if (response.IsSuccess()) return {};

    // Relies on ParseResponse having stored a service error for an answer that is not a success.
    const QizServiceError serviceError = *response.ServiceError();
    const util::Error failure = serviceError.ToError();
    // Returned as the service gave it, without the retry count that RetriedFailure adds to a
    // failed exchange.
    if (!shouldRetry(&serviceError, attempts)) return std::unexpected(failure);
    const FailedTry last{failure, false, attempts};
    if (auto end = replayAt(false, last)) return std::unexpected(*end);
    if (!Pause(delayOf(&serviceError, attempts), request)) cutShort = CutShort(request);
    ++attempts;
    log::Warnf("send request failed, retry for {} time(s)", attempts);
    if (auto end = replayAt(true, last)) return std::unexpected(*end);
  }
}

util::Status QizClient::SendRequest(QizRequest& request, QizResponse& response) const {
  return Send(request, response, ReplayMode::Copy, {});
}

util::Status QizClient::SendRequestFromBytes(QizRequest& request, QizResponse& response,
                                             std::string_view bytes) const {
  return Send(request, response, ReplayMode::FromBytes, bytes);
}

util::Status QizClient::SendRequestV2(QizRequest& request, QizResponse& response) const {
  return Send(request, response, ReplayMode::Rewind, {});
}

// ---------------------------------------------------------------------------------------------
// Constructors

http::ClientConfig TransportConfigOf(const QizClientConfiguration& config) {
  // A new transport setting has to be copied here to reach the exclusive and timeout constructors;
  // NewQizClient copies just two switches itself.
  http::ClientConfig c;
  c.RedirectDisabled = config.RedirectDisabled;
  c.DisableKeepAlives = config.DisableKeepAlives;
  c.NoVerifySSL = config.NoVerifySSL;
  c.DialTimeout = config.DialTimeout;
  c.KeepAlive = config.KeepAlive;
  c.ReadTimeout = config.ReadTimeout;
  c.WriteTimeout = config.WriteTimeOut;
  c.TLSHandshakeTimeout = config.TLSHandshakeTimeout;
  c.IdleConnectionTimeout = config.IdleConnectionTimeout;
  c.ResponseHeaderTimeout = config.ResponseHeaderTimeout;
  c.HTTPClientTimeout = config.HTTPClientTimeout;
  return c;
}

std::shared_ptr<QizClient> NewQizClient(std::shared_ptr<QizClientConfiguration> config,
                                        std::shared_ptr<auth::Signer> signer) {
  auto client = std::make_shared<QizClient>(std::move(config), std::move(signer));
  http::ClientConfig c;
  c.RedirectDisabled = client->Config->RedirectDisabled;
  c.DisableKeepAlives = client->Config->DisableKeepAlives;
  http::InitClient(std::move(c));
  return client;
}

util::Result<std::shared_ptr<QizClient>> NewQizClientWithExclusiveHTTPClient(
    std::shared_ptr<QizClientConfiguration> config, std::shared_ptr<auth::Signer> signer) {
  auto client = std::make_shared<QizClient>(std::move(config), std::move(signer));
  // Read through the client because the config argument has been moved from and may have been
  // null.
  const QizClientConfiguration& cfg = *client->Config;
  http::ClientConfig c = TransportConfigOf(cfg);
  // The limit is in KiB, so 2048 becomes 2097152 bytes. The hook shares ownership of the limiter
  // with RateLimiters.
  if (cfg.UploadRatelimit) {
    auto limiter = NewRateLimiter(*cfg.UploadRatelimit * 1024);
    client->RateLimiters[1] = limiter;
    c.PostWrite.push_back(
        [limiter](int64_t bytes, const util::Error*) { limiter->LimitBandwidth(bytes); });
  }
  if (cfg.DownloadRatelimit) {
    auto limiter = NewRateLimiter(*cfg.DownloadRatelimit * 1024);
    client->RateLimiters[0] = limiter;
    c.PostRead.push_back(
        [limiter](int64_t bytes, const util::Error*) { limiter->LimitBandwidth(bytes); });
  }
  // A caller's client is adopted as it is; the durations and hooks gathered in c go only to a
  // newly built one.
  if (cfg.HTTPClient) {
    client->HTTPClient = cfg.HTTPClient;
    VOKT_TRY(http::InitWithSpecifiedClient(cfg.HTTPClient));
  } else {
    client->HTTPClient = http::InitExclusiveHTTPClient(c);
  }
  return client;
}

std::shared_ptr<QizClient> NewQizClientWithTimeout(std::shared_ptr<QizClientConfiguration> config,
                                                   std::shared_ptr<auth::Signer> signer) {
  auto client = std::make_shared<QizClient>(std::move(config), std::move(signer));
  // The client's own HTTPClient stays null, so its requests use the shared one.
  http::InitClientWithTimeout(TransportConfigOf(*client->Config));
  return client;
}

std::shared_ptr<QizClient> NewSignedQizClient(std::string endpoint, std::string region,
                                              std::shared_ptr<auth::QizCredentials> credentials,
                                              int64_t connectionTimeoutInMillis) {
  auto config = std::make_shared<QizClientConfiguration>();
  config->Endpoint = std::move(endpoint);
  config->Region = std::move(region);
  config->UserAgent = DefaultUserAgent();
  // Null credentials leave the requests unsigned, although a signer is passed below.
  config->Credentials = std::move(credentials);
  config->SignOption = auth::DefaultSignOptions();
  config->Retry = DefaultRetryPolicy();
  config->ConnectionTimeoutInMillis = connectionTimeoutInMillis;
  return NewQizClient(std::move(config), std::make_shared<auth::QizV1Signer>());
}

}  // namespace qiz
