// User operations of the identity service, one function each. Every function takes the sending
// client (the identity client itself, as the request core's interface) first, checks its names
// before anything is sent, and returns the decoded answer or the error of the exchange
// unchanged: a failed status as its QizServiceError, a send failure as the core's error, a
// decoding failure as the decoder's error.
#pragma once

#include <string>

#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam::api {

// GET /v1/user/<userName>. An empty name, or one that would not stay one path segment, is
// refused before anything is sent.
util::Result<GetUserResult> GetUser(const qiz::Client& client, const std::string& userName);

}  // namespace services::iam::api
