// What goes on the wire: the checks a request passes before anything is sent, the request as it
// is sent (target URL, header lines, body), URLs as libcurl reads them, a response's head as its
// lines come, and the body length a response states.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/curl_api.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "util/error.hpp"

namespace qiz::http {

struct WireRequest {
  std::string method;
  std::string url;       // absolute and encoded
  std::string errorUrl;  // url without its query, for error texts
  std::string host;      // host[:port] of url, lower case, for comparing redirect targets
  int port = 0;          // effective port of url
  // Header lines in the order sent; the Host entry carries the target's host.
  std::vector<std::pair<std::string, std::string>> headers;
  util::Reader* body = nullptr;
  int64_t length = 0;
  std::string proxy;
  long receiveBuffer = 0;  // 0: the transport's default (64 KiB)
};

// Refuses a method or header name that is not a token, and a header value with a control byte
// other than a tab (CR, LF, NUL, DEL and the rest below 0x20), naming the header.
util::Status ValidateRequest(const Request& r, std::string_view method);

// The request as sent: one Host line, a Content-Length line only where it states the body's
// length, no Transfer-Encoding line (chunked exactly when the length is open).
WireRequest BuildWire(const Request& r, const std::string& method);

struct UrlParts {
  std::string scheme, host, port, path, query;
};

// The parts of an absolute URL as libcurl reads it.
util::Result<UrlParts> SplitUrl(const CurlApi* api, const std::string& url);

// The host name of a "host[:port]" text ("[v6]" kept in brackets).
std::string_view HostName(std::string_view hostPort);

// The port a URL of the scheme reaches: the given one, else the scheme's own.
int EffectivePort(const std::string& scheme, const std::string& port);

// "GET" → "Get", as the platform's client names the operation in its errors.
std::string OpName(std::string_view method);

// The length the Content-Length lines of received headers state, -1 when there is none. Lines
// (and comma-separated values within one) that all give the same number are that one length;
// values that differ, or one that is not a plain decimal number of at most 63 bits, make the
// response's framing invalid: the error says which.
util::Result<int64_t> StatedContentLength(const Header& headers);

// The body length the response states (-1: unknown, read to the end), of headers whose framing
// StatedContentLength has found valid.
int64_t StatedBodyLength(int code, const Header& headers);

// A response's status line and headers, read line by line as received. Interim (1xx) responses
// are passed over; an obsolete folded continuation line is dropped rather than guessed into a
// value, and so is a line without a colon.
struct ResponseHead {
  HttpResponse resp;        // the status line and headers read so far
  bool statusSeen = false;  // a status line came, and the head it opened has not ended

  // Takes one line (its line end included): true once the final response's head ended with it.
  // Fails where the head leaves no way to tell where the body ends (see StatedContentLength).
  util::Result<bool> Take(std::string_view line);
};

// Whether a request carries a condition that a 304 answers (If-None-Match, If-Modified-Since).
bool CarriesCondition(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace qiz::http
