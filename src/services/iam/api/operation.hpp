// The one way every identity operation talks to the service: a method and a URI under "/v1",
// optional query parameters and an optional JSON body, sent once through the request core's
// SendRequest (which stamps, signs and retries), then the status test and the decoding of the
// answer. Shared by the operation functions of this package only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "codec/record.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "util/error.hpp"

namespace services::iam::api::detail {

inline constexpr const char* kUserPath = "/v1/user";
inline constexpr const char* kGroupPath = "/v1/group";
inline constexpr const char* kPolicyPath = "/v1/policy";
inline constexpr const char* kRolePath = "/v1/role";
inline constexpr const char* kSubUserPath = "/v1/subUser";

struct Operation {
  const char* method = "";
  std::string uri{};
  // An empty value travels as the bare key.
  std::map<std::string, std::string> query{};
  // Null: no body (the request core still sends the JSON content type).
  std::shared_ptr<qiz::Body> body{};
  // The answer holds a secret (a new access key's secret, a login password): a decoding failure
  // then reports no text of the answer.
  bool answerCarriesSecret = false;
};

// Sends op; a failed status (400 or above) is the answer's QizServiceError, a send failure is
// returned unchanged. With a result type the answer is decoded into result; without one the
// answer's body is closed unread.
util::Status Send(const qiz::Client& client, const Operation& op, void* result,
                  const codec::TypeInfo* type);

template <class R>
util::Result<R> Call(const qiz::Client& client, const Operation& op) {
  R result{};
  if (auto st = Send(client, op, &result, codec::TypeOf<R>()); !st) {
    return std::unexpected(st.error());
  }
  return result;
}

inline util::Status CallWithoutResult(const qiz::Client& client, const Operation& op) {
  return Send(client, op, nullptr, nullptr);
}

// A name that becomes one segment of the URI: refused when empty ("<argName> should not be
// empty": the URI would name the whole collection instead of one entry) or when it would not
// stay one segment (see services/vokt/path_check.hpp).
util::Status CheckName(std::string_view argName, std::string_view value);

// Refuses a missing body of an operation that sends one.
util::Status CheckBody(const std::shared_ptr<qiz::Body>& body);

}  // namespace services::iam::api::detail
