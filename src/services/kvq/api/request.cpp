#include "services/kvq/api/request.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "util/fs.hpp"
#include "util/mime.hpp"
#include "util/text.hpp"

namespace services::kvq::api {
namespace {

std::vector<std::string_view> SplitLabels(std::string_view host) {
  std::vector<std::string_view> out;
  for (;;) {
    auto dot = host.find('.');
    out.push_back(host.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    host.remove_prefix(dot + 1);
  }
}

// The two labels of the service domain; false when the settings name none of that form.
bool DomainLabels(const ServiceSettings* settings, std::string_view& service,
                  std::string_view& top) {
  if (settings == nullptr) return false;
  auto labels = SplitLabels(settings->ServiceDomain);
  if (labels.size() != 2 || labels[0].empty() || labels[1].empty()) return false;
  service = labels[0];
  top = labels[1];
  return true;
}

// Errors that may be sent once more to the backup endpoint: the core's client errors (among them
// an exchange that failed for good) and the server-side failures a second site may not share.
bool QualifiesForBackup(const util::Error& err) {
  if (const auto* se = err.As<qiz::QizServiceError>()) {
    switch (se->StatusCode) {
      case 500:
      case 502:
      case 503: return true;
      case 400: return se->Code == "Http400";
      default: return false;
    }
  }
  return err.As<qiz::QizClientError>() != nullptr;
}

// Reads through to a body and leaves it open when it is closed: the buffered-copy send closes
// the stream it was given, and the backup resend needs the body once more. It only forwards, so
// the request core rewinds the body beneath it for a retry.
class KeepOpen : public util::Reader, public qiz::Forwarder {
 public:
  explicit KeepOpen(std::shared_ptr<util::Reader> body) : body_(std::move(body)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return body_->Read(buf); }
  const std::shared_ptr<util::Reader>& Forwarded() const override { return body_; }

 protected:
  std::shared_ptr<util::Reader> body_;
};

// The same for a body that can seek, so the transport may still rewind it.
class KeepOpenSeekable final : public KeepOpen, public util::Seeker {
 public:
  using KeepOpen::KeepOpen;
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    return dynamic_cast<util::Seeker&>(*body_).Seek(offset, whence);
  }
};

std::shared_ptr<util::Reader> KeptOpen(const std::shared_ptr<util::Reader>& body) {
  if (dynamic_cast<util::Seeker*>(body.get()) != nullptr) {
    return std::make_shared<KeepOpenSeekable>(body);
  }
  return std::make_shared<KeepOpen>(body);
}

util::Status Send(const qiz::Client& client, KvqRequest& request, KvqResponse& response,
                  const KvqContext& context) {
  if (context.ApiVersion == kApiVersionV2) return client.SendRequestV2(request, response);
  return client.SendRequest(request, response);
}

}  // namespace

void ResponseCommon::setResponseCommon(const KvqResponse* response) {
  if (!responseMetadataReady(response)) return;
  RequestId = response->RequestId();
  DebugId = response->DebugId();
  StatusCode = response->StatusCode();
}

bool responseMetadataReady(const KvqResponse* response) {
  return response != nullptr && response->StatusCode() != 0;
}

KvqContext newDefaultKvqContext() {
  KvqContext ctx;
  ctx.PathStyleEnable = false;
  ctx.Ctx = util::Context::Background();
  ctx.ApiVersion = kApiVersionV1;
  ctx.EnableCalcMd5 = true;
  return ctx;
}

ServiceSettings deploymentOf(const qiz::QizClientConfiguration& config) {
  ServiceSettings out;
  out.ServiceDomain = config.ServiceDomain;
  out.CdnSuffixes = config.CdnSuffixes;
  out.ShareLinkEndpoint = config.ShareLinkEndpoint;
  return out;
}

ServiceSettings deploymentOf(const qiz::Client& client, const KvqContext& context) {
  if (context.Settings) return *context.Settings;
  auto config = client.GetQizClientConfig();
  return config ? deploymentOf(*config) : ServiceSettings();
}

const KvqContext& contextOr(const KvqContext* context, KvqContext& fallback) {
  if (context != nullptr) return *context;
  fallback = newDefaultKvqContext();
  return fallback;
}

// ---------------------------------------------------------------------------------------------
// Host tests

std::string_view getDomainWithoutPort(std::string_view host) {
  return host.substr(0, host.find(':'));
}

bool isVirtualHost(std::string_view host, const ServiceSettings* settings) {
  std::string_view service, top;
  if (!DomainLabels(settings, service, top)) return false;
  auto labels = SplitLabels(getDomainWithoutPort(host));
  return labels.size() == 4 && !labels[0].empty() && labels[0].size() <= 64 &&
         labels[2] == service && labels[3] == top;
}

bool isKvqHost(std::string_view host, const ServiceSettings* settings) {
  std::string_view service, top;
  if (!DomainLabels(settings, service, top)) return false;
  auto labels = SplitLabels(getDomainWithoutPort(host));
  return labels.size() == 3 && labels[1] == service && labels[2] == top;
}

bool isCnameLikeHost(std::string_view host, const ServiceSettings* settings) {
  if (settings != nullptr) {
    const std::string lower = util::ToLowerASCII(host);
    for (const auto& suffix : settings->CdnSuffixes) {
      if (!suffix.empty() && lower.ends_with(suffix)) return true;
    }
  }
  return isVirtualHost(host, settings);
}

bool isIpHost(std::string_view host) {
  const std::string h(getDomainWithoutPort(host));
  unsigned char buf[16];
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

bool needCompatibleBucketAndEndpoint(std::string_view bucket, std::string_view host,
                                     const ServiceSettings* settings) {
  if (bucket.empty() || !isVirtualHost(host, settings)) return false;
  return SplitLabels(host)[0] != bucket;
}

std::string replaceEndpointByBucket(std::string_view bucket, std::string_view host) {
  auto labels = SplitLabels(host);
  std::string out(bucket);
  for (size_t i = 1; i < labels.size(); ++i) {
    out += '.';
    out += labels[i];
  }
  return out;
}

std::string getCnameUri(std::string_view uri) {
  if (uri.empty()) return std::string(uri);
  auto slash = uri.find('/', 1);
  if (slash == std::string_view::npos) return "/";
  return std::string(uri.substr(slash));
}

// ---------------------------------------------------------------------------------------------
// Checks and helpers

bool isValidBucketName(std::string_view name) {
  // ^[a-z0-9][a-z0-9-]{1,61}[a-z0-9]$, checked by hand: it is the same test without a pattern
  // engine on every request.
  if (name.size() < 3 || name.size() > 63) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!alnum(name.front()) || !alnum(name.back())) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return alnum(c) || c == '-'; });
}

util::Status validateObjectKey(std::string_view key) {
  auto invalid = [&] { return util::Failf("invalid object key: {}", key); };
  for (std::string_view rest = key;;) {
    auto slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return invalid();
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string_view trimmed = key;
  while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string cleaned = util::CleanPath(fmt::format("/{}", trimmed));
  std::string_view c = cleaned;
  while (!c.empty() && c.front() == '/') c.remove_prefix(1);
  while (!c.empty() && c.back() == '/') c.remove_suffix(1);
  if (c.empty() || c == "v1") return invalid();
  return {};
}

std::string getDefaultContentType(std::string_view key) { return util::TypeByExtension(key); }

std::string getBucketUri(std::string_view bucket) { return fmt::format("/{}", bucket); }

std::string getObjectUri(std::string_view bucket, std::string_view key) {
  return fmt::format("/{}/{}", bucket, key);
}

void fillResponseCommon(const KvqRequest& request, const KvqContext& context,
                        const KvqResponse& response) {
  if (!responseMetadataReady(&response)) return;
  api::ResponseCommon* target =
      request.ResponseCommon != nullptr ? request.ResponseCommon : context.ResponseCommon;
  if (target != nullptr) target->setResponseCommon(&response);
}

util::Error handleOptionsFailure(const util::Error& cause) {
  return qiz::QizClientError(fmt::format("Handle options occur error: {}", cause.message()))
      .ToError(cause);
}

util::Error clientError(std::string message) {
  return qiz::QizClientError(std::move(message)).ToError();
}

void closeBody(const KvqResponse& response) {
  if (const auto& body = response.Body()) (void)body->Close();
}

// ---------------------------------------------------------------------------------------------
// The pipeline

void setUriAndEndpoint(const qiz::Client& client, KvqRequest& request, const KvqContext& context,
                       std::string_view endpoint) {
  const ServiceSettings deployment = deploymentOf(client, context);
  const ServiceSettings* settings = &deployment;
  const std::string& bucket = request.BucketName;
  const std::string uri = request.Uri();

  std::string protocol = "http";
  if (endpoint.starts_with("https://")) {
    endpoint.remove_prefix(8);
    protocol = "https";
  } else if (endpoint.starts_with("http://")) {
    endpoint.remove_prefix(7);
  }
  const std::string host(endpoint);

  auto config = client.GetQizClientConfig();
  const bool cname = config && config->CnameEnabled;
  if (cname || isCnameLikeHost(host, settings)) {
    if (needCompatibleBucketAndEndpoint(bucket, host, settings)) {
      request.SetEndpoint(replaceEndpointByBucket(bucket, host));
    } else {
      request.SetEndpoint(host);
    }
    request.SetUri(getCnameUri(uri));
  } else if (isIpHost(host) || !isKvqHost(host, settings) || bucket.empty() ||
             context.PathStyleEnable) {
    request.SetEndpoint(host);
  } else {
    request.SetEndpoint(bucket + "." + host);
    request.SetUri(getCnameUri(uri));
  }
  request.SetProtocol(protocol);
}

util::Status SendRequest(const qiz::Client& client, KvqRequest& request, KvqResponse& response,
                         const KvqContext& context) {
  auto config = client.GetQizClientConfig();
  const std::string operationUri = request.Uri();
  setUriAndEndpoint(client, request, context, config ? config->Endpoint : std::string());

  if (!request.BucketName.empty() && !isValidBucketName(request.BucketName)) {
    return std::unexpected(clientError(fmt::format("invalid bucket name: {}", request.BucketName)));
  }
  if (request.IsObjectRequest) {
    if (auto st = validateObjectKey(request.ObjectKey); !st) {
      return std::unexpected(clientError(st.error().message()));
    }
  }
  if (context.Ctx) request.SetContext(context.Ctx);
  if (context.ReceiveBuffer > 0) request.SetReceiveBuffer(context.ReceiveBuffer);

  // The stream as the operation attached it: the core replaces the request's stream with its
  // replay copy while it sends, and the backup resend starts again from this one.
  const std::shared_ptr<util::Reader> body = request.Body();
  const int64_t length = request.Length();
  if (auto* tee = dynamic_cast<qiz::TeeReadNopCloser*>(body.get())) tee->Mark();
  // The core keeps an id of its own for the request but sends none to this service.
  request.SetWithOutRequestId(true);

  struct Fill {
    const KvqRequest& request;
    const KvqContext& context;
    const KvqResponse& response;
    ~Fill() { fillResponseCommon(request, context, response); }
  } fill{request, context, response};

  // The buffered-copy send closes the body when it is done, which would leave nothing for the
  // backup resend: it is handed the body behind a stream that stays open, and the body is
  // closed here once every send is over. The rewinding send leaves the body to the caller.
  const bool closesBody = context.ApiVersion != kApiVersionV2;
  struct CloseAtEnd {
    std::shared_ptr<util::Reader> body;
    ~CloseAtEnd() {
      if (auto* closer = dynamic_cast<util::Closer*>(body.get())) (void)closer->Close();
    }
  } closeAtEnd{closesBody ? body : nullptr};
  auto send = [&] {
    if (closesBody && body) request.qiz::http::Request::SetBody(KeptOpen(body));
    return Send(client, request, response, context);
  };

  util::Status sent = send();
  if (!sent && config && !config->BackupEndpoint.empty() && QualifiesForBackup(sent.error()) &&
      !(request.Context() && request.Context()->Done())) {
    // An interrupted call is not carried on elsewhere; an unrewindable body cannot be sent again.
    if (body) {
      auto* tee = dynamic_cast<qiz::TeeReadNopCloser*>(body.get());
      if (tee == nullptr || !tee->Reset()) return sent;
    }
    request.SetUri(operationUri);
    setUriAndEndpoint(client, request, context, config->BackupEndpoint);
    request.qiz::http::Request::SetBody(body);
    request.SetLength(length);
    auto handlers = std::move(response.Handler);
    response = KvqResponse();
    response.Handler = std::move(handlers);
    sent = send();
  }
  if (!sent) return sent;

  for (auto& handler : response.Handler) {
    VOKT_TRY(handler(response));
  }
  return {};
}

}  // namespace services::kvq::api
