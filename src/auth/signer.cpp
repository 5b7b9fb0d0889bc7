#include "auth/signer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/encoding.hpp"
#include "util/log/log.hpp"
#include "util/text.hpp"

namespace qiz::auth {
namespace {

constexpr std::string_view kQizHeaderPrefix = "x-qiz-";
constexpr std::string_view kRequestIdHeader = "x-qiz-request-id";
constexpr std::string_view kAuthorization = "authorization";

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string CanonicalURI(std::string_view path) {
  if (path.empty()) return "/";
  if (path.front() == '/') path.remove_prefix(1);
  std::string out = "/";
  out += util::UriEncode(path, false);
  return out;
}

std::string CanonicalQueryString(const http::Request::ParamMap& params) {
  std::vector<std::string> pieces;
  pieces.reserve(params.size());
  for (const auto& [name, value] : params) {
    if (util::ToLowerASCII(name) == kAuthorization) continue;
    // The canonical form always has "=", also for an empty value (the wire form drops it).
    pieces.push_back(util::UriEncode(name, true) + "=" + util::UriEncode(value, true));
  }
  std::sort(pieces.begin(), pieces.end());
  return Join(pieces, "&");
}

CanonicalHeaders CanonicalizeHeaders(const http::Request::HeaderMap& headers,
                                     const std::set<std::string>& headersToSign) {
  std::vector<std::string> lines;
  CanonicalHeaders out;
  for (const auto& [name, value] : headers) {
    std::string key = util::ToLowerASCII(name);
    if (key == kAuthorization) continue;
    bool sign = headersToSign.contains(key) ||
                (key.starts_with(kQizHeaderPrefix) && key != kRequestIdHeader);
    if (!sign) continue;
    std::string_view trimmed = util::TrimSpace(value);
    if (trimmed.empty()) continue;
    lines.push_back(util::UriEncode(key, true) + ":" + util::UriEncode(trimmed, true));
    out.signedHeaders.push_back(std::move(key));
  }
  // Whole lines and bare names sort differently when one name is a prefix of another, so each
  // list is sorted on its own.
  std::sort(lines.begin(), lines.end());
  std::sort(out.signedHeaders.begin(), out.signedHeaders.end());
  out.lines = Join(lines, "\n");
  return out;
}

CanonicalRequest BuildCanonicalRequest(const http::Request& request, const SignOptions& options) {
  CanonicalHeaders headers = CanonicalizeHeaders(request.Headers(), options.HeadersToSign);
  CanonicalRequest out;
  out.text = request.Method();
  out.text += '\n';
  out.text += CanonicalURI(request.Uri());
  out.text += '\n';
  out.text += CanonicalQueryString(request.Params());
  out.text += '\n';
  out.text += headers.lines;
  out.signedHeaders = Join(headers.signedHeaders, ";");
  return out;
}

void QizV1Signer::Sign(http::Request* request, const QizCredentials* credentials,
                       const SignOptions& options) const {
  if (request == nullptr) {
    util::log::Fatal("request should not be null for sign");
    return;
  }
  if (credentials == nullptr) {
    util::log::Fatal("credentials should not be null for sign");
    return;
  }

  // The clock is read here on its own; request completion set "x-qiz-date" from an earlier read.
  int64_t when = options.Timestamp != 0 ? options.Timestamp : util::NowUTCSeconds();
  std::string signDate = util::FormatISO8601Date(when);

  // Added before the canonical headers are computed, so the token is signed like every "x-qiz-"
  // header.
  if (!credentials->SessionToken.empty() && request->Param(kSecurityTokenHeader).empty()) {
    request->SetHeader(kSecurityTokenHeader, credentials->SessionToken);
  }

  std::string prefix = fmt::format("{}/{}/{}/{}", kAuthVersion, credentials->AccessKeyId, signDate,
                                   options.ExpireSeconds);
  std::string signingKey = util::HmacSha256Hex(credentials->SecretAccessKey, prefix);
  CanonicalRequest canonical = BuildCanonicalRequest(*request, options);
  std::string signature = util::HmacSha256Hex(signingKey, canonical.text);
  // Neither the canonical request nor the result is logged: the header grants access.
  request->SetHeader(http::kAuthorizationHeader,
                     prefix + "/" + canonical.signedHeaders + "/" + signature);
}

}  // namespace qiz::auth
