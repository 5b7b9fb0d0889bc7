// The request record of the HTTP layer: what to send, to which host, with which headers, query
// parameters and body. Signing and the request core fill it; Execute sends it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/context.hpp"
#include "util/io.hpp"

namespace qiz::http {

class Client;  // client.hpp

class Request {
 public:
  using HeaderMap = std::map<std::string, std::string>;
  using ParamMap = std::map<std::string, std::string>;

  const std::string& Protocol() const { return protocol_; }
  void SetProtocol(std::string protocol) { protocol_ = std::move(protocol); }

  // The host text as given, ":port" included when the endpoint names one; it is both the URL
  // host and the signed host header.
  const std::string& Host() const { return host_; }
  // Stores the host unchanged and derives the port from it (or from the protocol when neither
  // the host nor an earlier call gave one).
  void SetHost(std::string host);

  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }

  const std::string& Method() const { return method_; }
  void SetMethod(std::string method) { method_ = std::move(method); }

  const std::string& Uri() const { return uri_; }
  void SetUri(std::string uri) { uri_ = std::move(uri); }

  // Off (the default), the uri is a plain path that Execute percent-encodes for the wire. On, it
  // is already in its wire form, a query after "?" included: percent escapes and reserved
  // characters go out as given, and only bytes that cannot stand in a request line (controls,
  // blanks, non-ASCII, "#" and the like) are escaped.
  bool UriEncoded() const { return uriEncoded_; }
  void SetUriEncoded(bool encoded) { uriEncoded_ = encoded; }

  const std::string& ProxyUrl() const { return proxyUrl_; }
  void SetProxyUrl(std::string proxyUrl) { proxyUrl_ = std::move(proxyUrl); }

  // The receive buffer of the exchange in bytes, for transfers of large bodies; 0 leaves the
  // transport's default (64 KiB). Execute keeps it within [kMinReceiveBuffer, kMaxReceiveBuffer].
  int64_t ReceiveBuffer() const { return receiveBuffer_; }
  void SetReceiveBuffer(int64_t bytes) { receiveBuffer_ = bytes; }

  // Whole-exchange limit in seconds; 0 means none.
  int64_t Timeout() const { return timeout_; }
  void SetTimeout(int64_t seconds) { timeout_ = seconds; }

  // Header names are kept and sent exactly as set; one value per name.
  const HeaderMap& Headers() const { return headers_; }
  HeaderMap& Headers() { return headers_; }
  void SetHeaders(HeaderMap headers) { headers_ = std::move(headers); }
  // The value stored under exactly this name, or "" when missing.
  std::string Header(std::string_view name) const;
  void SetHeader(std::string name, std::string value);

  // The same rules with names compared without regard to letter case, for callers to whom
  // "content-type" and "Content-Type" are one header (as they are to every server).
  // The value under the name in any case (the exact spelling first), or "" when missing.
  std::string HeaderAnyCase(std::string_view name) const;
  bool HasHeaderAnyCase(std::string_view name) const;
  // Stores the pair under this spelling after removing the name in any case.
  void ReplaceHeader(std::string name, std::string value);
  // Removes the name in any case.
  void DelHeader(std::string_view name);

  const ParamMap& Params() const { return params_; }
  ParamMap& Params() { return params_; }
  void SetParams(ParamMap params) { params_ = std::move(params); }
  std::string Param(std::string_view name) const;
  void SetParam(std::string name, std::string value);

  // The body stream; may be null. Execute reads it but never closes it: whoever set it owns it
  // (the request core closes or rewinds it between tries).
  const std::shared_ptr<util::Reader>& Body() const { return body_; }
  void SetBody(std::shared_ptr<util::Reader> body) { body_ = std::move(body); }

  // Above 0 the exact body length; below 0 the body is streamed (chunked); 0 sends no body.
  int64_t Length() const { return length_; }
  void SetLength(int64_t length) { length_ = length; }

  // When present, the context governs cancellation and the deadline of the exchange.
  const std::optional<util::Context>& Context() const { return ctx_; }
  // An absent context leaves the one already set.
  void SetContext(std::optional<util::Context> ctx) {
    if (ctx) ctx_ = std::move(ctx);
  }

  // A client of the request's own; null means the shared client.
  const std::shared_ptr<Client>& HTTPClient() const { return httpClient_; }
  // A null client leaves the one already set.
  void SetHTTPClient(std::shared_ptr<Client> client) {
    if (client) httpClient_ = std::move(client);
  }

  // Splits "scheme://host[:port]" (no "://" means "http") and calls SetHost.
  void SetEndpoint(std::string_view endpoint);
  // protocol "://" host, or "" without a host.
  std::string Endpoint() const;
  // name=value pairs joined by "&", both URI-encoded with "/" encoded; an empty value gives the
  // bare name. Pairs come in byte order of the names.
  std::string QueryString() const;
  // "proto://host[:port]uri?query"; the "?" is always present.
  std::string GenerateUrl(bool withPort) const;
  // A printable form for logs without Authorization and the security token.
  std::string String() const;

 private:
  std::string protocol_;
  std::string host_;
  int port_ = 0;
  std::string method_;
  std::string uri_;
  bool uriEncoded_ = false;
  std::string proxyUrl_;
  int64_t receiveBuffer_ = 0;
  int64_t timeout_ = 0;
  HeaderMap headers_;
  ParamMap params_;
  std::shared_ptr<util::Reader> body_;
  int64_t length_ = 0;
  std::optional<util::Context> ctx_;
  std::shared_ptr<Client> httpClient_;
};

// The bounds of a request's own receive buffer (libcurl's default is the lower one).
inline constexpr int64_t kMinReceiveBuffer = 16 * 1024;
inline constexpr int64_t kMaxReceiveBuffer = 1024 * 1024;

// Header names that never appear in Request::String and are not forwarded to another host on a
// redirect.
inline constexpr const char* kAuthorizationHeader = "Authorization";
inline constexpr const char* kSecurityTokenHeader = "x-qiz-security-token";

}  // namespace qiz::http
