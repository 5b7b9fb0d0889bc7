// The response record of the request core: status, ids, the received HTTP response and, for a
// failed status, the service error built from the error body.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.hpp"
#include "http/response.hpp"
#include "qiz/errors.hpp"
#include "util/error.hpp"

namespace qiz {

inline constexpr const char* kRequestIdHeader = "x-qiz-request-id";
inline constexpr const char* kDebugIdHeader = "x-qiz-debug-id";

// Codes of a failed response whose error body could not be read as JSON.
inline constexpr const char* kMalformedJsonCode = "MalformedJSON";
inline constexpr const char* kMalformedJsonMessage = "Service json error message decode failed";

class QizResponse {
 public:
  // 0 until a response has been parsed.
  int StatusCode() const { return statusCode_; }
  // "404 Not Found": the status code, a blank and the reason phrase.
  const std::string& StatusText() const { return statusText_; }
  // The response header "x-qiz-request-id" ("" when absent).
  const std::string& RequestId() const { return requestId_; }
  // The response header "x-qiz-debug-id" ("" when absent).
  const std::string& DebugId() const { return debugId_; }
  // Set by ParseResponse when the answer is no success.
  const std::optional<QizServiceError>& ServiceError() const { return serviceError_; }

  // Whether the received status is 400 or above.
  bool IsFail() const { return response_.StatusCode() >= 400; }
  // Whether the answer is a success: a 2xx status, or a 304 to a request that carried a
  // condition (If-None-Match, If-Modified-Since).
  bool IsSuccess() const { return response_.IsSuccess(); }
  // The first value of a response header, the name matched without regard to case; "" when
  // missing.
  std::string Header(std::string_view name) const { return response_.GetHeader(name); }
  // A new map from each received header name (canonical form) to its first value.
  std::map<std::string, std::string> Headers() const { return response_.GetHeaders(); }
  // The received body stream; the caller reads and closes it. Null before a response arrived.
  const std::shared_ptr<http::ResponseBody>& Body() const { return response_.Body(); }
  std::chrono::nanoseconds ElapsedTime() const { return response_.ElapsedTime(); }

  const http::Response& HttpResponse() const { return response_; }
  void SetHttpResponse(http::Response response) { response_ = std::move(response); }

  // Takes status, status text and ids from the received response. For an answer that is no
  // success (see IsSuccess; a 3xx included: redirects that were not followed are an answer, not a
  // success) it also reads the whole body, closes it and builds ServiceError from the JSON error
  // body ("MalformedJSON" when it is not readable as one), or from the status alone when the body
  // is empty; a body beyond the limit of a whole read gives the status's code and a message that
  // names the limit. A success leaves the body unread for the caller.
  void ParseResponse();

  // Decodes one JSON value of the body into result (keys matched exactly, then without regard
  // to case; unknown keys skipped; fields the body leaves out keep their values) and closes the
  // body on every way out. The decoder's error is returned unchanged; an empty body gives its
  // end-of-input error. A body beyond the limit of a whole read (http::kMaxWholeBody) is not
  // decoded: its error names the limit.
  template <class T>
  util::Status ParseJsonBody(T& result) {
    return ParseJsonBodyAny(&result, codec::TypeOf<T>());
  }
  util::Status ParseJsonBodyAny(void* result, const codec::TypeInfo* type);

 private:
  int statusCode_ = 0;
  std::string statusText_;
  std::string requestId_;
  std::string debugId_;
  http::Response response_;
  std::optional<QizServiceError> serviceError_;
};

}  // namespace qiz
