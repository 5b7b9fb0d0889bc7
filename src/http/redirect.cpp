/*
 * Decides whether a response is followed and builds the request that follows it. The constructor
 * records the first request's host, port and body position; Next is then called once per response
 * with the request that produced it, and counts the redirects across calls. Until Next calls
 * dropResponse, the response is intact and can still be the result. After that call the outcome is
 * either a new request or an error.
 */
#include "http/redirect.hpp"

#include <fmt/format.h>

#include <utility>

#include "http/client.hpp"
#include "http/curl_handles.hpp"
#include "util/text.hpp"

namespace qiz::http {

namespace {

constexpr int kMaxRedirects = 10;

bool IsSensitiveOnRedirect(std::string_view name) {
  return util::EqualFoldASCII(name, kAuthorizationHeader) ||
         util::EqualFoldASCII(name, kSecurityTokenHeader) ||
         util::EqualFoldASCII(name, "Www-Authenticate") || util::EqualFoldASCII(name, "Cookie") ||
         util::EqualFoldASCII(name, "Cookie2");
}

// The target of a Location header, relative to the URL just fetched (empty when unusable).
std::string ResolveLocation(const CurlApi* api, const std::string& base,
                            const std::string& location) {
  UrlHandle u = NewUrlHandle(api);
  if (!u || api->url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      api->url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return {};
  }
  char* s = nullptr;
  if (api->url_get(u.get(), CURLUPART_URL, &s, 0) != CURLUE_OK || s == nullptr) return {};
  // The text from url_get belongs to the caller; CurlText frees it after the return value has been
  // copied.
  CurlText text(s, {api});
  return text.get();
}

}  // namespace

RedirectChain::RedirectChain(const CurlApi* api, std::string method, const WireRequest& first,
                             bool disabled)
    : api_(api),
      method_(std::move(method)),
      disabled_(disabled),
      firstHost_(first.host),
      firstPort_(first.port) {
  seeker_ = dynamic_cast<util::Seeker*>(first.body);
  // The body need not start at offset 0: one handed over at offset 100 is rewound to 100. If the
  // position cannot be read, the body counts as one that cannot be rewound.
  if (seeker_ != nullptr && first.length != 0) {
    auto pos = seeker_->Seek(0, util::Whence::Current);
    if (pos) bodyStart_ = *pos;
    else seeker_ = nullptr;
  }
}

util::Result<std::optional<WireRequest>> RedirectChain::Next(
    const WireRequest& current, int code, const Header& headers,
    const std::function<void()>& dropResponse) {
  std::string location = headers.Get("Location");
  bool redirect = !disabled_ && !location.empty() &&
                  (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
  bool keepBody = code == 307 || code == 308;
  // This is settled before dropResponse, because the 3xx response itself goes back to the caller
  // in this case.
  if (redirect && keepBody && current.length != 0 && seeker_ == nullptr) redirect = false;
  if (!redirect) return std::nullopt;

  dropResponse();
  // The count is raised before the comparison, so ten redirects are followed and the eleventh is
  // an error.
  if (++followed_ > kMaxRedirects) {
    return util::Failf("{} \"{}\": stopped after {} redirects", OpName(method_), current.errorUrl,
                       kMaxRedirects);
  }
  std::string next = ResolveLocation(api_, current.url, location);
  // An unusable location becomes an error with an empty text, so that both failures share the
  // branch below, which words its own message.
  auto parts = next.empty() ? util::Result<UrlParts>(util::Fail("")) : SplitUrl(api_, next);
  if (!parts) {
    // The target is not quoted: a redirect may carry a presigned URL.
    return util::Failf("{} \"{}\": failed to parse Location header", OpName(method_),
                       current.errorUrl);
  }
  std::string hostPort = parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
  std::string nextErrorUrl = fmt::format("{}://{}{}", parts->scheme, hostPort, parts->path);
  if (parts->scheme != "http" && parts->scheme != "https") {
    return util::Failf("{} \"{}\": unsupported protocol scheme {:?}", OpName(method_), nextErrorUrl,
                       parts->scheme);
  }
  int port = EffectivePort(parts->scheme, parts->port);
  // Credentials only go back to the host (and port) they were meant for.
  bool sameHost = util::EqualFoldASCII(parts->host, HostName(firstHost_)) && port == firstPort_;

  WireRequest w;
  w.method = current.method;
  w.proxy = current.proxy;
  w.receiveBuffer = current.receiveBuffer;
  w.url = next;
  w.errorUrl = nextErrorUrl;
  w.host = util::ToLowerASCII(hostPort);
  w.port = port;
  if (keepBody) {
    w.body = current.body;
    w.length = current.length;
    // The previous transfer may have read part of the body, so it goes back to its recorded start.
    // An empty body needs no rewind.
    if (seeker_ != nullptr && current.length != 0 &&
        !seeker_->Seek(bodyStart_, util::Whence::Start)) {
      return util::Failf("{} \"{}\": cannot rewind the body for a redirect", OpName(method_),
                         nextErrorUrl);
    }
  } else if (current.method != "GET" && current.method != "HEAD") {
    // The body is not carried over in this branch. GET and HEAD keep their method, so a redirected
    // HEAD does not turn into a GET.
    w.method = "GET";
  }
  for (const auto& [name, value] : current.headers) {
    if (!sameHost && IsSensitiveOnRedirect(name)) continue;
    if (util::EqualFoldASCII(name, "Host")) {
      // The old value would name the previous host, so the target's host and any explicit port
      // replace it.
      w.headers.emplace_back(name, hostPort);
      continue;
    }
    // Without a body of known, positive length, the copied value would announce bytes that are not
    // sent.
    if (util::EqualFoldASCII(name, "Content-Length") && w.length <= 0) continue;
    w.headers.emplace_back(name, value);
  }
  return w;
}

}  // namespace qiz::http
