/*
 * Keeps a request's headers and query parameters in ordered maps and turns its protocol, host,
 * port and uri into URL text. Endpoint text flows through SetEndpoint into SetHost, which reads
 * the protocol to choose a default port, so the protocol has to be set first. QueryString feeds
 * GenerateUrl, which in turn feeds the log form. Header lookups come in exact and case-insensitive
 * variants over the same map.
 */
#include "http/request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "util/encoding.hpp"
#include "util/text.hpp"

namespace qiz::http {

std::string Request::Header(std::string_view name) const {
  // The map's default comparator takes only std::string keys, so the view is copied for the
  // lookup.
  auto it = headers_.find(std::string(name));
  return it == headers_.end() ? std::string() : it->second;
}

void Request::SetHeader(std::string name, std::string value) {
  headers_.insert_or_assign(std::move(name), std::move(value));
}

std::string Request::HeaderAnyCase(std::string_view name) const {
  if (auto it = headers_.find(std::string(name)); it != headers_.end()) return it->second;
  // With several spellings stored, the first in byte order wins: "CONTENT-TYPE" finds
  // "Content-Type" before "content-type".
  for (const auto& [key, value] : headers_) {
    if (util::EqualFoldASCII(key, name)) return value;
  }
  return {};
}

bool Request::HasHeaderAnyCase(std::string_view name) const {
  return std::any_of(headers_.begin(), headers_.end(),
                     [&](const auto& entry) { return util::EqualFoldASCII(entry.first, name); });
}

void Request::ReplaceHeader(std::string name, std::string value) {
  // Deleting comes first because emplace keeps an existing entry, and because name is moved from
  // on the next line.
  DelHeader(name);
  headers_.emplace(std::move(name), std::move(value));
}

void Request::DelHeader(std::string_view name) {
  std::erase_if(headers_,
                [&](const auto& entry) { return util::EqualFoldASCII(entry.first, name); });
}

std::string Request::Param(std::string_view name) const {
  auto it = params_.find(std::string(name));
  return it == params_.end() ? std::string() : it->second;
}

void Request::SetParam(std::string name, std::string value) {
  params_.insert_or_assign(std::move(name), std::move(value));
}

void Request::SetHost(std::string host) {
  host_ = std::move(host);
  if (auto colon = host_.find(':'); colon != std::string::npos) {
    // The whole rest must be a decimal number; "h:8x" or "h:" leave the port as it was.
    std::string_view rest = std::string_view(host_).substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    // "h:8080" gives 8080; a number too large for int sets ec and leaves port_ alone.
    if (ec == std::errc() && end == rest.data() + rest.size() && !rest.empty()) port_ = port;
  }
  // Only a port still 0 gets a default; other protocols leave it 0.
  if (port_ == 0) {
    if (protocol_ == "http") {
      port_ = 80;
    } else if (protocol_ == "https") {
      port_ = 443;
    }
  }
}

void Request::SetEndpoint(std::string_view endpoint) {
  auto sep = endpoint.find("://");
  if (sep == std::string_view::npos) {
    protocol_ = "http";
    SetHost(std::string(endpoint));
  } else {
    protocol_ = std::string(endpoint.substr(0, sep));
    SetHost(std::string(endpoint.substr(sep + 3)));
  }
}

std::string Request::Endpoint() const {
  if (host_.empty()) return {};
  return protocol_ + "://" + host_;
}

std::string Request::QueryString() const {
  std::string out;
  for (const auto& [name, value] : params_) {
    // Parameters a="1" and b="" give "a=1&b".
    if (!out.empty()) out += '&';
    out += util::UriEncode(name, true);
    if (!value.empty()) {
      out += '=';
      out += util::UriEncode(value, true);
    }
  }
  return out;
}

std::string Request::GenerateUrl(bool withPort) const {
  if (withPort) return fmt::format("{}://{}:{}{}?{}", protocol_, host_, port_, uri_, QueryString());
  return fmt::format("{}://{}{}?{}", protocol_, host_, uri_, QueryString());
}

std::string Request::String() const {
  // The request line, a line end, then the header lines joined by line ends.
  std::string out = fmt::format("\t{} {}\n", method_, GenerateUrl(false));
  // Tracks printed headers, not visited ones, so a skipped credential leaves no blank line.
  bool first = true;
  for (const auto& [name, value] : headers_) {
    // Matched in any case: a credential must not reach a log under another spelling either.
    if (util::EqualFoldASCII(name, kAuthorizationHeader) ||
        util::EqualFoldASCII(name, kSecurityTokenHeader))
      continue;
    if (!first) out += '\n';
    first = false;
    out += fmt::format("\t{}={}", name, value);
  }
  return out;
}

}  // namespace qiz::http
