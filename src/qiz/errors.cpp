/*
 * Formats the service and client error records as text and converts them to util::Error values
 * that carry the record as typed detail.
 */
#include "qiz/errors.hpp"

#include <fmt/format.h>

namespace qiz {

std::string QizServiceError::Error() const {
  return fmt::format("[Code: {}; Message: {}; RequestId: {}]", Code, Message, RequestId);
}

// StatusCode is missing from the text, so callers can reach it only through the detail.
util::Error QizServiceError::ToError() const { return util::Error(Error(), *this); }

std::string QizClientError::Error() const { return Message; }

util::Error QizClientError::ToError() const { return util::Error(Message, *this); }

util::Error QizClientError::ToError(util::Error cause) const {
  util::Error e = util::Error::Wrap(Message, std::move(cause));
  // Wrap receives just the message and cause, so the record has to be attached separately for
  // As<QizClientError>() to find it.
  e.SetDetail(*this);
  return e;
}

QizServiceError NewQizServiceError(std::string code, std::string message, std::string requestId,
                                   int statusCode) {
  return QizServiceError(std::move(code), std::move(message), std::move(requestId), statusCode);
}

QizClientError NewQizClientError(std::string message) { return QizClientError(std::move(message)); }

}  // namespace qiz
