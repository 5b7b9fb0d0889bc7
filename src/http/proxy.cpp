/*
 * Chooses the proxy for a URL from environment variables, or an empty string for a direct
 * connection. EnvironmentProxyFor picks a variable by scheme, reduces the URL to its host and
 * port, and lets the no-proxy list overrule the choice. Hosts and list entries go through the same
 * splitting and lower-casing, so they can be compared directly. Names are not resolved: an address
 * entry covers only a host written as an address. Nothing is cached, so each call looks the
 * variables up again.
 */
#include "http/proxy.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "util/text.hpp"

namespace qiz::http {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of the first of the names that is set and not empty.
std::string Lookup(const EnvLookup& env, const char* lower, const char* upper) {
  // Trimming comes before the empty check, so a value of blanks alone also falls through to the
  // upper-case name.
  std::string v(Trim(env(lower)));
  if (v.empty()) v = std::string(Trim(env(upper)));
  return v;
}

struct HostPort {
  std::string host;  // lower case, IPv6 without brackets
  std::optional<int> port;
};

std::optional<int> ParsePort(std::string_view s) {
  int port = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  // The whole text has to be a number: "80a" stops early and is refused, as are an empty text and
  // anything outside 0 to 65535.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address (several colons, no port).
HostPort SplitHostPort(std::string_view s) {
  HostPort out;
  if (s.starts_with('[')) {
    const auto close = s.find(']');
    if (close == std::string_view::npos) {
      out.host = util::ToLowerASCII(s);
      return out;
    }
    out.host = util::ToLowerASCII(s.substr(1, close - 1));
    // For "[::1]:8080" the bracket closes at index 4, so the host is "::1" and the port text
    // starts at index 6.
    if (close + 1 < s.size() && s[close + 1] == ':') out.port = ParsePort(s.substr(close + 2));
    return out;
  }
  const auto colon = s.find(':');
  // Exactly one colon separates a port. A second one means a bare IPv6 address, which is kept
  // whole.
  if (colon != std::string_view::npos && s.find(':', colon + 1) == std::string_view::npos) {
    out.host = util::ToLowerASCII(s.substr(0, colon));
    out.port = ParsePort(s.substr(colon + 1));
    return out;
  }
  out.host = util::ToLowerASCII(s);
  return out;
}

// An IP address in network byte order: 4 or 16 bytes.
struct Ip {
  std::array<unsigned char, 16> bytes{};
  size_t size = 0;
};

std::optional<Ip> ParseIp(const std::string& s) {
  Ip ip;
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) {
    ip.size = 4;
    return ip;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) {
    ip.size = 16;
    return ip;
  }
  return std::nullopt;
}

bool InNetwork(const Ip& ip, const Ip& net, int prefix) {
  // An IPv4 address is never inside an IPv6 network or the reverse, and the prefix may not exceed
  // 32 or 128 bits. This bound also keeps the comparisons below within the array.
  if (ip.size != net.size || prefix < 0 || static_cast<size_t>(prefix) > net.size * 8) {
    return false;
  }
  const size_t whole = static_cast<size_t>(prefix) / 8;
  if (std::memcmp(ip.bytes.data(), net.bytes.data(), whole) != 0) return false;
  const int rest = prefix % 8;
  // Returning here also avoids reading bytes[16], past the end, for a /128 prefix.
  if (rest == 0) return true;
  const unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (ip.bytes[whole] & mask) == (net.bytes[whole] & mask);
}

// Whether one entry of the no-proxy list covers the host and port.
bool Matches(std::string_view entry, const HostPort& target, int port) {
  if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
    const auto net = ParseIp(std::string(entry.substr(0, slash)));
    // ParsePort accepts up to 65535 here; InNetwork applies the real limit for the address size.
    const auto prefix = ParsePort(entry.substr(slash + 1));  // a small decimal number
    const auto ip = ParseIp(target.host);
    return net && prefix && ip && InNetwork(*ip, *net, *prefix);
  }
  HostPort e = SplitHostPort(entry);
  // The port compared is the effective one, so "example.com:443" covers an https URL that names no
  // port.
  if (e.port && *e.port != port) return false;
  // Addresses are compared as bytes, so "::1" matches "0:0:0:0:0:0:0:1". An address entry returns
  // here and is never tried as a name suffix.
  if (const auto ip = ParseIp(e.host)) {
    const auto host = ParseIp(target.host);
    return host && host->size == ip->size &&
           std::memcmp(host->bytes.data(), ip->bytes.data(), ip->size) == 0;
  }
  std::string_view name = e.host;
  if (name.starts_with("*.")) name.remove_prefix(1);
  if (name.starts_with('.')) name.remove_prefix(1);
  if (name.empty()) return false;
  const std::string_view host = target.host;
  // The dot must sit just before the suffix: for "a.example.com" and "example.com" it is at index
  // 13 - 11 - 1 = 1. "badexample.com" has a "d" in that place and does not match.
  return host == name || (host.size() > name.size() && host.ends_with(name) &&
                          host[host.size() - name.size() - 1] == '.');
}

bool Bypassed(const std::string& noProxy, const HostPort& target, int port) {
  // Only a lone "*" covers everything; inside a longer list it is compared as a literal name.
  if (Trim(noProxy) == "*") return true;
  std::string_view rest = noProxy;
  while (!rest.empty()) {
    const auto end = rest.find_first_of(", \t");
    const std::string entry = util::ToLowerASCII(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Neighbouring separators, as in "a, b", produce empty entries, which are skipped.
    if (!entry.empty() && Matches(entry, target, port)) return true;
  }
  return false;
}

}  // namespace

std::string ProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string EnvironmentProxyFor(std::string_view url, const EnvLookup& env) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  const std::string scheme = util::ToLowerASCII(url.substr(0, sep));
  std::string proxy;
  if (scheme == "https") {
    proxy = Lookup(env, "https_proxy", "HTTPS_PROXY");
  } else if (scheme == "http") {
    proxy = Lookup(env, "http_proxy", "HTTP_PROXY");
  } else {
    return {};
  }
  if (proxy.empty()) proxy = Lookup(env, "all_proxy", "ALL_PROXY");
  if (proxy.empty()) return {};

  std::string_view authority = url.substr(sep + 3);
  // The path, query and fragment are cut off before the search for "@", so an "@" in a path is not
  // taken for the end of the user information.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const HostPort target = SplitHostPort(authority);
  const int port = target.port.value_or(scheme == "https" ? 443 : 80);
  if (Bypassed(Lookup(env, "no_proxy", "NO_PROXY"), target, port)) return {};

  // A value that names its own scheme is passed on unchanged.
  if (proxy.find("://") == std::string::npos) proxy.insert(0, "http://");
  return proxy;
}

}  // namespace qiz::http
