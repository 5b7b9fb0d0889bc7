// The one way every identity operation talks to the service: a method and a URI under "/v1",
// optional query parameters and an optional JSON body, sent once through the request core's
// SendRequest (which stamps, signs and retries), then the status test and the decoding of the
// answer. Shared by the operation functions of this package only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "codec/record.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "util/error.hpp"

namespace services::iam::api::detail {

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
  VOKT_TRY(Send(client, op, &result, codec::TypeOf<R>()));
  return result;
}

inline util::Status CallWithoutResult(const qiz::Client& client, const Operation& op) {
  return Send(client, op, nullptr, nullptr);
}

// A name that becomes one segment of the URI: refused when empty ("<argName> should not be
// empty": the URI would name the whole collection instead of one entry) or when it would not
// stay one segment (see util/path_segment.hpp).
util::Status CheckName(std::string_view argName, std::string_view value);

// Refuses a missing body of an operation that sends one.
util::Status CheckBody(const std::shared_ptr<qiz::Body>& body);

// A collection of named entries of the service: the collection is `path`, one entry is
// path/<name>, and a refused name is reported under `nameArg`.
struct Collection {
  const char* path;
  const char* nameArg;

  std::string Entry(const std::string& name) const { return std::string(path) + "/" + name; }
};

inline constexpr Collection kUsers{"/v1/user", "userName"};
inline constexpr Collection kGroups{"/v1/group", "groupName"};
inline constexpr Collection kPolicies{"/v1/policy", "policyName"};
inline constexpr Collection kRoles{"/v1/role", "roleName"};
inline constexpr Collection kSubUsers{"/v1/subUser", "userName"};

// The five operations every collection has. The name is checked before the body, and both
// before anything is sent.

// POST <collection> with the new entry's body.
template <class R>
util::Result<R> CreateEntry(const qiz::Client& client, const Collection& c,
                            const std::shared_ptr<qiz::Body>& body) {
  VOKT_TRY(CheckBody(body));
  return Call<R>(client, {.method = "POST", .uri = c.path, .body = body});
}

// GET <collection>/<name>.
template <class R>
util::Result<R> GetEntry(const qiz::Client& client, const Collection& c, const std::string& name,
                         std::map<std::string, std::string> query = {}) {
  VOKT_TRY(CheckName(c.nameArg, name));
  return Call<R>(client, {.method = "GET", .uri = c.Entry(name), .query = std::move(query)});
}

// <method> <collection>/<name> with the changes' body: PUT, except where the service changes
// an entry with POST.
template <class R>
util::Result<R> UpdateEntry(const qiz::Client& client, const Collection& c, const std::string& name,
                            const std::shared_ptr<qiz::Body>& body, const char* method = "PUT") {
  VOKT_TRY(CheckName(c.nameArg, name));
  VOKT_TRY(CheckBody(body));
  return Call<R>(client, {.method = method, .uri = c.Entry(name), .body = body});
}

// DELETE <collection>/<name>.
inline util::Status DeleteEntry(const qiz::Client& client, const Collection& c,
                                const std::string& name) {
  VOKT_TRY(CheckName(c.nameArg, name));
  return CallWithoutResult(client, {.method = "DELETE", .uri = c.Entry(name)});
}

// GET <collection>.
template <class R>
util::Result<R> ListEntries(const qiz::Client& client, const Collection& c,
                            std::map<std::string, std::string> query = {}) {
  return Call<R>(client, {.method = "GET", .uri = c.path, .query = std::move(query)});
}

}  // namespace services::iam::api::detail
