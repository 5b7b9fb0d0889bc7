// The action-style request of the development-instance and inference bindings, filled by hand
// on a bare QizRequest: path "/", header "version: v2", query "action" plus the operation's own
// parameters, an optional JSON body; one SendRequest; a failed status becomes the service
// error; a successful answer is decoded into a fresh result record.
//
//   auto req = NewActionQizRequest("GET", "DescribeDevInstance");
//   req.SetParam("devInstanceId", args.DevInstanceId);
//   return SendAction<QueryDevInstanceDetailResult>(sender, req);
//
// A success answer whose body carries a non-empty "code" is still a success here; the result
// comes back as decoded and judging it is left to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "qiz/response.hpp"
#include "services/vokt/client/client.hpp"
#include "util/error.hpp"

namespace services::vokt {

// A request to "/" with the method, the header "version: v2" and the query parameter "action".
qiz::QizRequest NewActionQizRequest(std::string method, std::string action);

// Query values as the platform reads them.
inline std::string QueryBool(bool v) { return v ? "true" : "false"; }
inline std::string QueryInt(int64_t v) { return std::to_string(v); }

// Makes body the request body (length and content digest headers included). A missing body is
// refused before anything is sent.
util::Status AttachBody(qiz::QizRequest& request, const std::shared_ptr<qiz::Body>& body);

// The record as compact JSON, wrapped in a body that carries its content MD5.
template <class T>
util::Result<std::shared_ptr<qiz::Body>> JsonBody(const T& record) {
  VOKT_ASSIGN_OR_RETURN(auto bytes, codec::json::Encode(record));
  return qiz::NewBodyFromBytes(std::move(bytes));
}

// Sends the request once through sender (which completes, signs and retries it). The send
// error comes back unchanged; a status of 400 or more gives the response's service error; a
// successful answer is decoded into a new R, whose decoding error is returned as it is.
util::Status SendActionAny(const qiz::Client& sender, qiz::QizRequest& request,
                           qiz::QizResponse& response);

template <class R>
util::Result<R> SendAction(const qiz::Client& sender, qiz::QizRequest& request) {
  qiz::QizResponse response;
  VOKT_TRY(SendActionAny(sender, request, response));
  R result{};
  VOKT_TRY(response.ParseJsonBody(result));
  return result;
}

// ---- A family client's methods -------------------------------------------------------------
//
// Each method of the development-instance and inference clients hands its arguments to its
// request function with the client's DefaultClient as the sender:
//
//   return SendThrough(*this, &dev::ListDevInstance, args);
//   return SendWithJsonBody(*this, &v2::CreateService, conf, clientToken);

// The sender of holder's operations: its DefaultClient; "client can not be nil" when that was
// cleared (only SetQizClient(nullptr) does), refused rather than followed.
util::Result<const qiz::Client*> SenderOf(const client::Client& holder);

// op through SenderOf(holder), with args after the sender; the refusal comes back before
// anything is sent.
template <class R, class... P, class... A>
util::Result<R> SendThrough(const client::Client& holder,
                            util::Result<R> (*op)(const qiz::Client&, P...), A&&... args) {
  VOKT_ASSIGN_OR_RETURN(auto sender, SenderOf(holder));
  return op(*sender, std::forward<A>(args)...);
}

// The same for an op that takes its body encoded: record as JsonBody writes it goes before
// args. The sender is looked at first, then the record is encoded; either failure comes back
// before anything is sent.
template <class R, class T, class... P, class... A>
util::Result<R> SendWithJsonBody(const client::Client& holder,
                                 util::Result<R> (*op)(const qiz::Client&,
                                                       const std::shared_ptr<qiz::Body>&, P...),
                                 const T& record, A&&... args) {
  VOKT_ASSIGN_OR_RETURN(auto sender, SenderOf(holder));
  VOKT_ASSIGN_OR_RETURN(auto body, JsonBody(record));
  return op(*sender, body, std::forward<A>(args)...);
}

}  // namespace services::vokt
