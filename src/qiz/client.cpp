#include "qiz/client.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <span>
#include <thread>
#include <typeinfo>

#include <fmt/format.h>

#include "util/encoding.hpp"
#include "util/log/log.hpp"

#ifndef VOKT_QIZ_SDK_NAME
#define VOKT_QIZ_SDK_NAME "qiz-sdk-cpp"
#endif

namespace qiz {
namespace {

namespace log = util::log;
using std::chrono::milliseconds;

constexpr const char* kRetriedFailure = "execute http request failed! Retried {} times, error: {}";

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
  uint64_t u = ns < 0 ? uint64_t(0) - uint64_t(ns) : uint64_t(ns);
  auto fraction = [](uint64_t whole, uint64_t rest, int digits) {
    std::string s = std::to_string(whole);
    if (rest == 0) return s;
    std::string f = fmt::format("{:0{}}", rest, digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    return s + "." + f;
  };
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + fraction(u / 1000, u % 1000, 3) + "\u00b5s";
  if (u < 1000000000) return sign + fraction(u / 1000000, u % 1000000, 6) + "ms";
  uint64_t secs = u / 1000000000;
  std::string out = sign;
  if (secs >= 3600) out += std::to_string(secs / 3600) + "h";
  if (secs >= 60) out += std::to_string(secs / 60 % 60) + "m";
  out += fraction(secs % 60, u % 1000000000, 9) + "s";
  return out;
}

std::string Demangled(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? std::string(name) : std::string(type.name());
  std::free(name);
  return out;
}

// A reader over bytes someone else keeps alive; seekable, so the HTTP layer can send it again
// on a redirect. Closing does nothing.
class ViewReader final : public util::Reader, public util::Seeker {
 public:
  explicit ViewReader(std::string_view data) : data_(data) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    int64_t base = whence == util::Whence::Start     ? 0
                   : whence == util::Whence::Current ? int64_t(pos_)
                                                     : int64_t(data_.size());
    int64_t to = base + offset;
    if (to < 0) return util::Fail("seek: negative position");
    pos_ = std::min<size_t>(size_t(to), data_.size());
    return to;
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// The replay of a body from the in-memory copy made while it was first sent.
class BufferReader final : public util::Reader, public util::Seeker {
 public:
  explicit BufferReader(std::shared_ptr<const std::string> buffer)
      : buffer_(std::move(buffer)), view_(*buffer_) {}
  util::Result<size_t> Read(std::span<char> buf) override { return view_.Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    return view_.Seek(offset, whence);
  }

 private:
  std::shared_ptr<const std::string> buffer_;
  ViewReader view_;
};

// Reads what the reader has left, at most limit bytes (all of it for a negative limit), and
// drops it. A read failure ends it and is returned.
util::Status ReadOn(util::Reader& reader, int64_t limit) {
  std::array<char, 32 * 1024> buf;
  while (limit != 0) {
    size_t want = buf.size();
    if (limit > 0) want = static_cast<size_t>(std::min<int64_t>(limit, int64_t(want)));
    auto n = reader.Read(std::span<char>(buf.data(), want));
    if (!n) return util::PassUp(n);
    if (*n == 0) break;
    if (limit > 0) limit -= static_cast<int64_t>(*n);
  }
  return {};
}

// What is left of a body of length bytes after read of them went out; -1 for a body of unknown
// length (it is read to its end).
int64_t LeftOf(int64_t length, int64_t read) {
  return length > 0 ? std::max<int64_t>(length - read, 0) : -1;
}

// Reads the body and appends every byte read to the buffer. Closing does nothing (it is not a
// Closer): the body itself is closed by the send operation when it returns. A failure of the body
// is kept: a body that failed cannot be sent again, whatever the buffer holds.
class CopyingReader final : public util::Reader {
 public:
  CopyingReader(std::shared_ptr<util::Reader> source, std::shared_ptr<std::string> buffer)
      : source_(std::move(source)), buffer_(std::move(buffer)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    auto n = source_->Read(buf);
    if (!n && !failure_) failure_ = n.error();
    if (n && *n > 0) buffer_->append(buf.data(), *n);
    return n;
  }
  // Reads what the exchange left unread of the body's length bytes, so the buffer holds the whole
  // body; the body's failure, now or earlier, is returned.
  util::Status Drain(int64_t length) {
    if (!failure_) (void)ReadOn(*this, LeftOf(length, int64_t(buffer_->size())));
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

 private:
  std::shared_ptr<util::Reader> source_;
  std::shared_ptr<std::string> buffer_;
  std::optional<util::Error> failure_;
};

// A body replayed from its own bytes whose writers all start over: every try reads the body
// itself (so its writers see the bytes of that try), and a seek, by the send operation before a
// try or by the transport within one, rewinds the reader that holds the bytes and starts the
// writers over. Positions are counted from where the first try began; closing does nothing.
class RefeedingReader final : public util::Reader, public util::Seeker {
 public:
  RefeedingReader(std::shared_ptr<util::Reader> body, util::Seeker* source, int64_t mark,
                  std::vector<util::Writer*> writers)
      : body_(std::move(body)), source_(source), mark_(mark), writers_(std::move(writers)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return body_->Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    if (offset == 0 && whence == util::Whence::Current) {
      auto pos = source_->Seek(0, util::Whence::Current);
      if (!pos) return pos;
      return *pos - mark_;
    }
    if (whence == util::Whence::Start) offset += mark_;
    auto pos = source_->Seek(offset, whence);
    if (!pos) return pos;
    for (auto* w : writers_) ResetWriter(w);
    return *pos - mark_;
  }

 private:
  std::shared_ptr<util::Reader> body_;
  util::Seeker* source_;
  int64_t mark_;
  std::vector<util::Writer*> writers_;
};

// The first try of a body replayed from its own bytes: reads go through to the body (feeding its
// writers); it neither seeks nor closes.
class ForwardOnlyReader final : public util::Reader {
 public:
  explicit ForwardOnlyReader(std::shared_ptr<util::Reader> body) : body_(std::move(body)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    auto n = body_->Read(buf);
    if (n) read_ += static_cast<int64_t>(*n);
    return n;
  }
  int64_t BytesRead() const { return read_; }

 private:
  std::shared_ptr<util::Reader> body_;
  int64_t read_ = 0;
};

// A later try of such a body: the reader that holds the bytes, read directly (no writer is fed
// again). Seekable, so the transport can rewind it; closing does nothing. Keeps the body, which
// owns that reader, alive.
class RewoundReader final : public util::Reader, public util::Seeker {
 public:
  RewoundReader(std::shared_ptr<util::Reader> body, util::Reader* source, util::Seeker* seeker)
      : body_(std::move(body)), source_(source), seeker_(seeker) {}
  util::Result<size_t> Read(std::span<char> buf) override { return source_->Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    return seeker_->Seek(offset, whence);
  }

 private:
  std::shared_ptr<util::Reader> body_;
  util::Reader* source_;
  util::Seeker* seeker_;
};

// A copy of a body of unknown length starts at no more than this; beyond it, it grows.
constexpr int64_t kMaxCopyReserve = int64_t(256) << 20;

// How a body that may be sent again gets the same bytes for the next try. The body is looked
// through (a Body's stream, a tee's reader, any Forwarder's reader) down to the reader that holds
// its bytes, gathering the writers fed on the way. When that reader can seek (bytes in memory, a
// file, a section of one) the body is rewound to where the first try began and read again, and
// the writers start over with it, so that a checksum covers the try that was stored; when one
// of them cannot start over, the writers see the body's bytes once instead (what the first try
// left unread is read through them before the first replay) and the later tries read the bytes
// directly. Only a body that cannot be rewound is copied while the first try sends it, into a
// buffer of its known length; one whose reader failed cannot be sent again.
class BodyReplay {
 public:
  BodyReplay(std::shared_ptr<util::Reader> body, int64_t length)
      : body_(std::move(body)), length_(length) {
    util::Reader* source = body_.get();
    while (source != nullptr) {
      if (auto* b = dynamic_cast<Body*>(source)) {
        if (b->Writer()) writers_.push_back(b->Writer().get());
        source = b->Stream().get();
      } else if (auto* tee = dynamic_cast<TeeReadNopCloser*>(source)) {
        for (const auto& w : tee->Writers()) writers_.push_back(w.get());
        source = tee->Source().get();
      } else if (auto* f = dynamic_cast<Forwarder*>(source)) {
        source = f->Forwarded().get();
      } else {
        break;
      }
    }
    if (auto* seeker = dynamic_cast<util::Seeker*>(source)) {
      if (auto pos = seeker->Seek(0, util::Whence::Current)) {
        source_ = source;
        seeker_ = seeker;
        mark_ = *pos;
        refeed_ = std::all_of(writers_.begin(), writers_.end(),
                              [](util::Writer* w) { return dynamic_cast<reseter*>(w) != nullptr; });
        return;
      }
    }
    buffer_ = std::make_shared<std::string>();
    if (length > 0) buffer_->reserve(static_cast<size_t>(std::min(length, kMaxCopyReserve)));
  }

  std::shared_ptr<util::Reader> FirstTry() {
    if (seeker_ == nullptr) {
      copier_ = std::make_shared<CopyingReader>(body_, buffer_);
      return copier_;
    }
    if (refeed_) {
      // Like a copying stream, the first try cannot be rewound by the transport: a call makes
      // the tries its retry policy allows, no more.
      refeeding_ = std::make_shared<RefeedingReader>(body_, seeker_, mark_, writers_);
      return std::make_shared<ForwardOnlyReader>(refeeding_);
    }
    first_ = std::make_shared<ForwardOnlyReader>(body_);
    return first_;
  }

  // The body for the next try, or the failure that keeps it from being sent again.
  util::Result<std::shared_ptr<util::Reader>> Next() {
    if (seeker_ == nullptr) {
      if (copier_) {
        VOKT_TRY(copier_->Drain(length_));
        copier_.reset();
      }
      return std::make_shared<BufferReader>(buffer_);
    }
    if (refeeding_) {
      auto pos = refeeding_->Seek(0, util::Whence::Start);
      if (!pos) return util::PassUp(pos);
      return refeeding_;
    }
    if (first_) {
      VOKT_TRY(ReadOn(*first_, LeftOf(length_, first_->BytesRead())));
      first_.reset();
    }
    auto pos = seeker_->Seek(mark_, util::Whence::Start);
    if (!pos) return util::PassUp(pos);
    return std::make_shared<RewoundReader>(body_, source_, seeker_);
  }

 private:
  std::shared_ptr<util::Reader> body_;
  int64_t length_;
  std::vector<util::Writer*> writers_;
  // Replayed from its own bytes:
  util::Reader* source_ = nullptr;
  util::Seeker* seeker_ = nullptr;
  int64_t mark_ = 0;
  bool refeed_ = false;
  std::shared_ptr<RefeedingReader> refeeding_;
  std::shared_ptr<ForwardOnlyReader> first_;
  // Replayed from a copy:
  std::shared_ptr<std::string> buffer_;
  std::shared_ptr<CopyingReader> copier_;
};

// The tee a body is, or forwards to; nullptr when there is none.
TeeReadNopCloser* TeeOf(util::Reader* body) {
  while (body != nullptr) {
    if (auto* tee = dynamic_cast<TeeReadNopCloser*>(body)) return tee;
    auto* f = dynamic_cast<Forwarder*>(body);
    body = f != nullptr ? f->Forwarded().get() : nullptr;
  }
  return nullptr;
}

// The failure of a call whose pause between tries was ended by its context.
util::Error CutShort(const QizRequest& request) {
  std::string err = request.Context() ? request.Context()->Err() : std::string();
  return util::Error(err.empty() ? std::string(util::kContextCanceled) : err);
}

void CloseStream(const std::shared_ptr<util::Reader>& stream) {
  if (auto* closer = dynamic_cast<util::Closer*>(stream.get())) (void)closer->Close();
}

}  // namespace

const std::string& DefaultUserAgent() {
  static const std::string agent = fmt::format("{}/{}/{}/{}/{}", VOKT_QIZ_SDK_NAME, kSdkVersion,
                                               CompilerVersion(), OperatingSystem(), Processor());
  return agent;
}

// ---------------------------------------------------------------------------------------------
// BackOffRetryPolicy

milliseconds BackOffRetryPolicy::GetDelayBeforeNextRetryInMillis(const QizError*,
                                                                 int attempts) const {
  if (attempts < 0 || attempts >= 64) return milliseconds(0);
  // base * 2^attempts, capped; the cap is tested before shifting so that a large attempt count
  // gives the maximum instead of an overflowed product.
  if (baseIntervalInMillis_ <= 0) return milliseconds(0);
  int64_t delay = baseIntervalInMillis_ > (std::numeric_limits<int64_t>::max() >> attempts)
                      ? maxDelayInMillis_
                      : baseIntervalInMillis_ << attempts;
  return milliseconds(std::min(delay, maxDelayInMillis_));
}

bool BackOffRetryPolicy::ShouldRetry(const QizError* err, int attempts) const {
  if (attempts >= maxErrorRetry_) return false;
  if (err == nullptr) return true;
  if (const auto* net = dynamic_cast<const QizNetworkError*>(err)) {
    const std::string text = net->Error();
    return text.find(util::kDeadlineExceeded) == std::string::npos &&
           text.find(util::kContextCanceled) == std::string::npos;
  }
  const auto* se = dynamic_cast<const QizServiceError*>(err);
  if (se == nullptr) return false;
  switch (se->StatusCode) {
    case 400:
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
  static const std::shared_ptr<RetryPolicy> policy = NewBackOffRetryPolicy(3, 20000, 300);
  return policy;
}

// ---------------------------------------------------------------------------------------------
// QizClientConfiguration

std::string QizClientConfiguration::String() const {
  const std::string pad(8, ' ');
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
  if (std::dynamic_pointer_cast<TeeReadNopCloser>(body->Stream())) {
    http::Request::SetBody(body->Stream());
  } else {
    http::Request::SetBody(body);
  }
  SetLength(body->Size());
  if (!body->ContentMD5().empty()) SetHeader("Content-Md5", body->ContentMD5());
  if (body->Size() > 0) SetHeader("Content-Length", std::to_string(body->Size()));
}

void QizRequest::BuildHttpRequest() {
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
  const auto until = std::chrono::steady_clock::now() + d;
  for (;;) {
    if (ctx != nullptr && ctx->Done()) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        until - now, ctx != nullptr ? milliseconds(10) : until - now));
  }
}

QizClient::QizClient(std::shared_ptr<QizClientConfiguration> config,
                     std::shared_ptr<auth::Signer> signer)
    : Config(config ? std::move(config) : std::make_shared<QizClientConfiguration>()),
      Signer(std::move(signer)) {}

void QizClient::CompleteRequest(QizRequest& request) const {
  const QizClientConfiguration& config = *Config;
  request.BuildHttpRequest();
  // The HTTP layer sends a request without method as GET; sign it as what is sent, or the
  // service computes another signature.
  if (request.Method().empty()) request.SetMethod("GET");
  if (request.Host().empty()) request.SetEndpoint(config.Endpoint);
  if (request.Protocol().empty()) request.SetProtocol("http");
  if (!config.ProxyUrl.empty()) request.SetProxyUrl(config.ProxyUrl);
  request.SetTimeout(config.ConnectionTimeoutInMillis.load() / 1000);
  // These replace a caller's header of the same name in any letter case: a server takes two
  // spellings for one header, and the signature would cover both.
  request.ReplaceHeader("Host", request.Host());
  request.ReplaceHeader("User-Agent", config.UserAgent);
  request.ReplaceHeader(kDateHeader, util::FormatISO8601Date(util::NowUTCSeconds()));
  if (request.HeaderAnyCase("Content-Type").empty())
    request.ReplaceHeader("Content-Type", kDefaultContentType);
  if (config.Credentials && Signer)
    Signer->Sign(&request, config.Credentials.get(), config.SignOption);
  if (auto own = HTTPClient.Load()) request.SetHTTPClient(std::move(own));
}

bool QizClient::Pause(milliseconds d, const QizRequest& request) const {
  // Without a context of its own the pause still ends when the command is interrupted.
  const util::Context ctx = request.Context() ? *request.Context() : util::Context::Background();
  return Sleep ? Sleep(d, &ctx) : SleepFor(d, &ctx);
}

util::Status QizClient::Send(QizRequest& request, QizResponse& response, Mode mode,
                             std::string_view bytes) const {
  if (request.ClientError()) return std::unexpected(request.ClientError()->ToError());

  CompleteRequest(request);
  if (log::DefaultLogger().Enabled(log::Level::Info)) {
    if (mode == Mode::Rewind) log::Infof("send http request v2: {}", request.String());
    else log::Infof("send http request: {}", request.String());
  }

  // The body the caller handed over is closed on every way out (the rewinding form leaves that
  // to the caller, who may send it again). The from-bytes form puts it back in place of its
  // stream over the caller's bytes, which must not outlive the call.
  struct OnExit {
    QizRequest& request;
    std::shared_ptr<util::Reader> stream;
    Mode mode;
    ~OnExit() {
      if (mode == Mode::Rewind) return;
      CloseStream(stream);
      if (mode == Mode::FromBytes) request.http::Request::SetBody(stream);
    }
  } onExit{request, request.Body(), mode};

  const RetryPolicy* policy = Config->Retry.get();
  auto shouldRetry = [policy](const QizError* err, int attempts) {
    return policy != nullptr && policy->ShouldRetry(err, attempts);
  };
  auto delayOf = [policy](const QizError* err, int attempts) {
    return policy != nullptr ? policy->GetDelayBeforeNextRetryInMillis(err, attempts)
                             : milliseconds(0);
  };

  if (mode == Mode::Rewind) {
    if (auto* tee = TeeOf(request.Body().get())) tee->Mark();
  }

  std::optional<BodyReplay> replayer;  // gives every later try the body's bytes again
  // Makes the body ready for the next try: the copying send gets its replay before the pause
  // (a body that cannot be sent again is not waited for), the rewinding send rewinds it after.
  // The failure that keeps the body from being sent again, if any.
  auto replay = [&]() -> std::optional<util::Error> {
    if (!request.Body()) return std::nullopt;
    switch (mode) {
      case Mode::Copy: {
        if (!replayer) return std::nullopt;
        auto next = replayer->Next();
        if (!next) return next.error();
        request.http::Request::SetBody(std::move(*next));
        return std::nullopt;
      }
      case Mode::Rewind: {
        auto* tee = TeeOf(request.Body().get());
        if (tee == nullptr) return util::Error("the body cannot be rewound");
        if (auto st = tee->Reset(); !st) return st.error();
        return std::nullopt;
      }
      case Mode::FromBytes: return std::nullopt;
    }
    return std::nullopt;
  };

  // A pause cut short by the request's context ends the call as that context's failure, without
  // another exchange.
  std::optional<util::Error> cutShort;
  for (int attempts = 0;;) {
    if (mode == Mode::Copy && !replayer && request.Body() && shouldRetry(nullptr, 0)) {
      replayer.emplace(request.Body(), request.Length());
      request.http::Request::SetBody(replayer->FirstTry());
    }
    if (mode == Mode::FromBytes)
      request.http::Request::SetBody(std::make_shared<ViewReader>(bytes));

    util::Result<http::Response> res =
        cutShort ? util::Result<http::Response>(std::unexpected(*cutShort))
                 : http::Execute(request);
    if (!res) {
      const util::Error failure = res.error();
      const QizNetworkError err(failure);
      auto givenUp = [&](const util::Error& last) {
        return std::unexpected(
            QizClientError(fmt::format(kRetriedFailure, attempts, last.message())).ToError(last));
      };
      if (!shouldRetry(&err, attempts)) return givenUp(failure);
      if (mode == Mode::Copy) {
        // The body's own failure is what ended the call when the body cannot go again; the
        // exchange's failure names it too when it was the body that failed mid-send.
        if (auto stuck = replay()) {
          return givenUp(failure.message().find(stuck->message()) != std::string::npos ? failure
                                                                                       : *stuck);
        }
      }
      if (!Pause(delayOf(&err, attempts), request)) cutShort = CutShort(request);
      ++attempts;
      log::Warnf("send request failed: {}, retry for {} time(s)", failure.message(), attempts);
      if (mode == Mode::Rewind && replay()) return std::unexpected(failure);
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
    if (mode != Mode::FromBytes && log::DefaultLogger().Enabled(log::Level::Warn) &&
        std::chrono::duration_cast<milliseconds>(elapsed).count() > 5000 &&
        !Config->UploadRatelimit && !Config->DownloadRatelimit) {
      log::Warnf("request time more than 5 second, debugId: {}, requestId: {}, elapsed: {}",
                 response.DebugId(), response.RequestId(), DurationText(elapsed));
    }
    if (log::DefaultLogger().Enabled(log::Level::Debug)) {
      for (const auto& [name, value] : response.Headers()) log::Debugf("{}={}", name, value);
    }

    if (response.IsSuccess()) return {};

    const QizServiceError serviceError = *response.ServiceError();
    if (!shouldRetry(&serviceError, attempts)) return std::unexpected(serviceError.ToError());
    if (mode == Mode::Copy) {
      // A body whose reader failed while the rest of it was read for the replay.
      if (auto stuck = replay()) return std::unexpected(*stuck);
    }
    if (!Pause(delayOf(&serviceError, attempts), request)) cutShort = CutShort(request);
    ++attempts;
    log::Warnf("send request failed, retry for {} time(s)", attempts);
    if (mode == Mode::Rewind && replay()) return std::unexpected(serviceError.ToError());
  }
}

util::Status QizClient::SendRequest(QizRequest& request, QizResponse& response) const {
  return Send(request, response, Mode::Copy, {});
}

util::Status QizClient::SendRequestFromBytes(QizRequest& request, QizResponse& response,
                                             std::string_view bytes) const {
  return Send(request, response, Mode::FromBytes, bytes);
}

util::Status QizClient::SendRequestV2(QizRequest& request, QizResponse& response) const {
  return Send(request, response, Mode::Rewind, {});
}

// ---------------------------------------------------------------------------------------------
// Constructors

http::ClientConfig TransportConfigOf(const QizClientConfiguration& config) {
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
  const QizClientConfiguration& cfg = *client->Config;
  http::ClientConfig c = TransportConfigOf(cfg);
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
  if (cfg.HTTPClient) {
    client->HTTPClient = cfg.HTTPClient;
    if (auto st = http::InitWithSpecifiedClient(cfg.HTTPClient); !st) return util::PassUp(st);
  } else {
    client->HTTPClient = http::InitExclusiveHTTPClient(c);
  }
  return client;
}

std::shared_ptr<QizClient> NewQizClientWithTimeout(std::shared_ptr<QizClientConfiguration> config,
                                                   std::shared_ptr<auth::Signer> signer) {
  auto client = std::make_shared<QizClient>(std::move(config), std::move(signer));
  http::InitClientWithTimeout(TransportConfigOf(*client->Config));
  return client;
}

}  // namespace qiz
