// The errors of the request core.
//
// Inside the core and towards the retry policy errors are seen through QizError. Towards callers
// they travel as util::Error values whose typed detail is the record, so callers inspect them
// with err.As<qiz::QizServiceError>() or err.As<qiz::QizClientError>().
#pragma once

#include <string>
#include <utility>

#include "util/error.hpp"

namespace qiz {

// What the retry policy sees of a failure: its text, plus the concrete kind it can test for with
// dynamic_cast (QizServiceError, QizClientError, QizNetworkError).
class QizError {
 public:
  virtual ~QizError() = default;
  virtual std::string Error() const = 0;
};

// A failed response of the service: its error code, message, request id and HTTP status.
class QizServiceError final : public QizError {
 public:
  QizServiceError() = default;
  QizServiceError(std::string code, std::string message, std::string requestId, int statusCode)
      : Code(std::move(code)),
        Message(std::move(message)),
        RequestId(std::move(requestId)),
        StatusCode(statusCode) {}

  std::string Code;
  std::string Message;
  std::string RequestId;
  int StatusCode = 0;

  // "[Code: <code>; Message: <message>; RequestId: <id>]"; the status is not part of it.
  std::string Error() const override;
  // The error value carrying this record as its detail.
  util::Error ToError() const;
};

// A failure found on the client side (a request that could not be prepared, an exchange that
// failed for good).
class QizClientError final : public QizError {
 public:
  QizClientError() = default;
  explicit QizClientError(std::string message) : Message(std::move(message)) {}

  std::string Message;

  // The message itself.
  std::string Error() const override;
  // The error value carrying this record as its detail.
  util::Error ToError() const;
  // The same, keeping cause as the wrapped error (so As<> sees through to it).
  util::Error ToError(util::Error cause) const;
};

// A failure of the exchange itself: the HTTP layer returned no response (connection refused or
// dropped, time limit, cancellation, ...). Only the retry policy sees it; its text is the
// failure's text.
class QizNetworkError final : public QizError {
 public:
  explicit QizNetworkError(util::Error cause) : Cause(std::move(cause)) {}

  util::Error Cause;

  std::string Error() const override { return Cause.message(); }
};

QizServiceError NewQizServiceError(std::string code, std::string message, std::string requestId,
                                   int statusCode);
QizClientError NewQizClientError(std::string message);

}  // namespace qiz
