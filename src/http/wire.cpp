#include "http/wire.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "http/curl_handles.hpp"
#include "http/token.hpp"
#include "util/encoding.hpp"
#include "util/text.hpp"

namespace qiz::http {

namespace {

// A header value holds visible characters, blanks, tabs and bytes from 0x80 up; any other control
// byte is refused (CR, LF and NUL would end or split the line, the rest are no part of a value).
bool IsValidHeaderValue(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

// An already encoded path or query as it goes on the wire: what may stand in a request target
// (unreserved and reserved characters, percent escapes) is kept, any other byte is escaped.
std::string EscapeEncoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr;
    if (keep && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

util::Status ValidateRequest(const Request& r, std::string_view method) {
  if (!IsToken(method)) return util::Failf("net/http: invalid method {:?}", std::string(method));
  for (const auto& [name, value] : r.Headers()) {
    if (!IsToken(name)) return util::Failf("net/http: invalid header field name {:?}", name);
    if (!IsValidHeaderValue(value)) {
      // The value itself may be a credential: only the name is named.
      return util::Failf("net/http: invalid header field value for {:?}", name);
    }
  }
  return {};
}

WireRequest BuildWire(const Request& r, const std::string& method) {
  WireRequest w;
  w.method = method;
  std::string path;
  std::string query = r.QueryString();
  if (r.UriEncoded()) {
    std::string_view uri = r.Uri();
    const auto mark = uri.find('?');
    path = EscapeEncoded(uri.substr(0, mark));
    if (mark != std::string_view::npos) {
      std::string own = EscapeEncoded(uri.substr(mark + 1));
      query = query.empty() ? own : own + "&" + query;
    }
  } else {
    path = util::UriEncode(r.Uri(), false);
  }
  if (!path.starts_with('/')) path = "/" + path;
  w.errorUrl = fmt::format("{}://{}{}", r.Protocol(), r.Host(), path);
  w.url = query.empty() ? w.errorUrl : w.errorUrl + "?" + query;
  w.host = util::ToLowerASCII(r.Host());
  w.port = r.Port();
  w.body = r.Body().get();
  w.length = w.body == nullptr ? 0 : r.Length();
  w.proxy = r.ProxyUrl();
  if (r.ReceiveBuffer() > 0) {
    w.receiveBuffer =
        static_cast<long>(std::clamp(r.ReceiveBuffer(), kMinReceiveBuffer, kMaxReceiveBuffer));
  }

  bool hostSent = false;
  for (const auto& [name, value] : r.Headers()) {
    if (util::EqualFoldASCII(name, "Host")) {
      // Exactly one Host line, under the name as set.
      if (!hostSent) w.headers.emplace_back(name, value);
      hostSent = true;
      continue;
    }
    if (util::EqualFoldASCII(name, "Content-Length")) {
      // The length on the wire is the body's: a stale or contradicting entry would make the peer
      // wait for bytes that never come (or cut the body short).
      if (w.length > 0 && value == std::to_string(w.length)) w.headers.emplace_back(name, value);
      continue;
    }
    if (util::EqualFoldASCII(name, "Transfer-Encoding"))
      continue;  // chunked exactly when length < 0
    w.headers.emplace_back(name, value);
  }
  if (!hostSent) w.headers.emplace_back("Host", r.Host());
  return w;
}

util::Result<UrlParts> SplitUrl(const CurlApi* api, const std::string& url) {
  UrlHandle u = NewUrlHandle(api);
  if (!u) return util::Fail("libcurl: out of memory");
  if (api->url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return util::Fail("invalid URL");
  }
  auto get = [&](CURLUPart part, std::string& out) {
    char* s = nullptr;
    if (api->url_get(u.get(), part, &s, 0) == CURLUE_OK && s != nullptr) {
      CurlText text(s, {api});
      out = text.get();
    }
  };
  UrlParts parts;
  get(CURLUPART_SCHEME, parts.scheme);
  get(CURLUPART_HOST, parts.host);
  get(CURLUPART_PORT, parts.port);
  get(CURLUPART_PATH, parts.path);
  get(CURLUPART_QUERY, parts.query);
  return parts;
}

std::string_view HostName(std::string_view hostPort) {
  if (hostPort.starts_with('[')) return hostPort.substr(0, hostPort.find(']') + 1);
  return hostPort.substr(0, hostPort.find(':'));
}

int EffectivePort(const std::string& scheme, const std::string& port) {
  if (!port.empty()) return std::atoi(port.c_str());
  return scheme == "https" ? 443 : 80;
}

std::string OpName(std::string_view method) {
  std::string out(method);
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

util::Result<int64_t> StatedContentLength(const Header& headers) {
  // A value shown in an error: quoted, with what cannot be printed escaped, and cut short.
  auto shown = [](std::string_view v) {
    return util::Quote(v.size() > 64 ? std::string(v.substr(0, 64)) + "..." : std::string(v));
  };
  int64_t length = -1;
  std::string first;
  for (const std::string& value : headers.Values("Content-Length")) {
    std::string_view rest = value;
    for (;;) {
      const auto comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      int64_t n = 0;
      const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
      if (item.empty() || item.front() < '0' || item.front() > '9' || ec != std::errc() ||
          end != item.data() + item.size()) {
        return util::Failf("malformed HTTP response: invalid Content-Length {}", shown(value));
      }
      if (length < 0) {
        length = n;
        first = std::string(item);
      } else if (n != length) {
        return util::Failf("malformed HTTP response: conflicting Content-Length values {} and {}",
                           shown(first), shown(item));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return length;
}

// ---- A response's head -------------------------------------------------------------------------

util::Result<bool> ResponseHead::Take(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (1xx) response may come before the final one.
    resp = HttpResponse{};
    statusSeen = true;
    auto sp = line.find(' ');
    resp.Proto = std::string(line.substr(0, sp));
    std::string_view status =
        sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    while (!status.empty() && status.front() == ' ') status.remove_prefix(1);
    resp.Status = std::string(status);
    int code = 0;
    for (size_t i = 0; i < status.size() && i < 3 && status[i] >= '0' && status[i] <= '9'; ++i) {
      code = code * 10 + (status[i] - '0');
    }
    resp.StatusCode = code;
    return false;
  }
  if (!statusSeen) return false;
  if (line.empty()) {
    if (resp.StatusCode >= 100 && resp.StatusCode < 200) {
      statusSeen = false;  // the interim response ended; wait for the next status line
      return false;
    }
    // The body's length is settled before a byte of it is read: lengths that contradict each
    // other (or that no number of 63 bits holds) leave no way to tell where the body ends, so
    // the response is refused as a whole. A transfer coding overrides any length.
    if (!resp.Headers.Has("Transfer-Encoding")) VOKT_TRY(StatedContentLength(resp.Headers));
    return true;
  }
  if (line.front() == ' ' || line.front() == '\t') return false;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  resp.Headers.Add(name, std::string(value));
  return false;
}

int64_t StatedBodyLength(int code, const Header& headers) {
  if (code == 204 || code == 304) return 0;
  if (util::EqualFoldASCII(headers.Get("Transfer-Encoding"), "chunked")) return -1;
  return StatedContentLength(headers).value_or(-1);
}

bool CarriesCondition(const std::vector<std::pair<std::string, std::string>>& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const auto& h) {
    return util::EqualFoldASCII(h.first, "If-None-Match") ||
           util::EqualFoldASCII(h.first, "If-Modified-Since");
  });
}

}  // namespace qiz::http
