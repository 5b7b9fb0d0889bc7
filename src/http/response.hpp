// The response record of the HTTP layer: the received response (status line, headers, body
// stream) and how long the exchange took up to its headers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/io.hpp"

namespace qiz::http {

// A header name in its canonical form: the first letter and every letter after a "-" upper case,
// the rest lower case ("x-qiz-request-id" → "X-Qiz-Request-Id"). A name holding a blank or a byte
// that is not allowed in a header name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Received headers: canonical names in the order they first arrived, each with all its values.
class Header {
 public:
  // Appends a value under the canonical form of name.
  void Add(std::string_view name, std::string value);
  // The first value, the name matched without regard to case; "" when missing.
  std::string Get(std::string_view name) const;
  // Every value of the name (case-insensitive); empty when missing.
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  // A new map from each header name to its first value.
  std::map<std::string, std::string> FirstValues() const;
  const std::vector<std::pair<std::string, std::vector<std::string>>>& Entries() const {
    return entries_;
  }
  bool Empty() const { return entries_.empty(); }

 private:
  const std::vector<std::string>* Find(std::string_view name) const;
  std::vector<std::pair<std::string, std::vector<std::string>>> entries_;
};

// The most a body read whole into memory may hold, unless the reader names a limit of its own:
// far above any answer of the services (a page of 10,000 jobs is 3 MB), far below what a peer
// that sends without end could make the program hold.
inline constexpr int64_t kMaxWholeBody = int64_t(256) << 20;

// The detail of the error of a body read whole that holds more than its limit.
struct BodyTooLarge {
  int64_t limit = 0;
};
// "response body too large: more than 256 MiB" (a limit that is no whole number of MiB is given
// in bytes), with BodyTooLarge as its detail.
util::Error BodyTooLargeError(int64_t limit);

// The body of a received response. It reads from the connection as the caller asks for bytes
// (large downloads are never held in memory whole); Close releases the connection and is implied
// by destruction. Reads after the exchange's time limit or a cancellation fail with
// "context deadline exceeded" / "context canceled".
class ResponseBody : public util::Reader, public util::Closer {
 public:
  // Reads everything that is left, at most limit bytes (see ReadRest), and closes the body.
  util::Result<std::string> ReadAllAndClose(int64_t limit = kMaxWholeBody);
  // Hands over the received bytes not read yet when the body keeps them in one buffer of its
  // own: the buffer itself, moved rather than copied. Reads go on after them. A body that keeps
  // no such buffer (the default) gives nothing.
  virtual std::string TakeBuffered() { return {}; }
  // Read, for a caller that wants all of the body: a body that receives in blocks may wait until
  // buf is full or the body ended rather than return each block as it comes (bytes that came
  // before a failure are returned first, the failure by the next read). The default is Read.
  virtual util::Result<size_t> ReadToFill(std::span<char> buf) { return Read(buf); }
};

// Everything the body has left (it stays open): first what TakeBuffered hands over, then what
// reads bring, read straight into a buffer that holds sizeHint bytes (the response's announced
// length; -1 when unknown) without growing. A body of unknown length (or one that goes on past
// its length) is read into a buffer that doubles up to 1 MiB, then into blocks of 1 MiB that
// are joined once it has ended. A failed read fails the whole.
//
// A body may hold at most limit bytes: one that announces more fails at once, one that brings
// more fails as soon as a byte beyond the limit has arrived (nothing further is read, and what
// it took is the limit and a block at most), both with BodyTooLargeError(limit). This is the one
// routine that reads a body whole; streams handed on to a caller are never capped.
util::Result<std::string> ReadRest(ResponseBody& body, int64_t sizeHint,
                                   int64_t limit = kMaxWholeBody);
// The same into out, which keeps what arrived before a failed read (after a refusal for the
// body's size it holds only a first part of it).
util::Status ReadRestInto(ResponseBody& body, int64_t sizeHint, int64_t limit, std::string& out);

// The received response as the transport hands it over.
struct HttpResponse {
  int StatusCode = 0;
  std::string Status;  // "404 Not Found": the status line after the protocol
  std::string Proto;   // "HTTP/1.1"
  Header Headers;
  int64_t ContentLength = -1;  // -1 when the response does not state it
  std::shared_ptr<ResponseBody> Body;
  // The request it answers carried a condition a 304 answers (If-None-Match,
  // If-Modified-Since).
  bool Conditional = false;
};

class Response {
 public:
  Response() = default;
  Response(http::HttpResponse response, std::chrono::nanoseconds elapsed)
      : httpResponse_(std::move(response)), elapsedTime_(elapsed) {}

  int StatusCode() const { return httpResponse_.StatusCode; }
  // Whether the answer is a success: a 2xx status, or a 304 to a request that carried a
  // condition (the caller's copy is current). Any other status, a 3xx that was not followed
  // included, is the peer's refusal.
  bool IsSuccess() const {
    const int code = httpResponse_.StatusCode;
    return (code >= 200 && code < 300) || (code == 304 && httpResponse_.Conditional);
  }
  // The status line text: the status code, a blank and the reason phrase.
  const std::string& StatusText() const { return httpResponse_.Status; }
  const std::string& Protocol() const { return httpResponse_.Proto; }

  const http::HttpResponse& HttpResponse() const { return httpResponse_; }
  http::HttpResponse& HttpResponse() { return httpResponse_; }
  void SetHttpResponse(http::HttpResponse response) { httpResponse_ = std::move(response); }

  std::chrono::nanoseconds ElapsedTime() const { return elapsedTime_; }

  // The first value of a header, the name matched without regard to case; "" when missing.
  std::string GetHeader(std::string_view name) const { return httpResponse_.Headers.Get(name); }
  // A new map from each received (canonical) header name to its first value.
  std::map<std::string, std::string> GetHeaders() const {
    return httpResponse_.Headers.FirstValues();
  }
  int64_t ContentLength() const { return httpResponse_.ContentLength; }
  // The body stream; the caller reads and closes it. Never null for a received response.
  const std::shared_ptr<ResponseBody>& Body() const { return httpResponse_.Body; }

  // Reads the whole body, at most limit bytes (see ReadRest), and closes it.
  util::Result<std::string> ReadBody(int64_t limit = kMaxWholeBody) const;

 private:
  http::HttpResponse httpResponse_;
  std::chrono::nanoseconds elapsedTime_{0};
};

}  // namespace qiz::http
