// What the bucket, account and object operations share on top of the request pipeline:
// building the request, applying the options, attaching a body, the common headers, sending
// and decoding.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/error.hpp"

namespace services::kvq::api::ops {

// The Content-Type of the JSON bodies that the service's operations send.
inline constexpr const char* kJsonContentType = "application/json;charset=utf-8";

// The caller's context, or the default one for the length of the call.
struct CallContext {
  explicit CallContext(const KvqContext* given) : ctx(&contextOr(given, own)) {}
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;
  KvqContext own;
  const KvqContext* ctx;
};

// The request of a bucket operation: URI "/" + bucket (none for an account operation), the
// method, the sub-resource as a bare query key, the bucket name.
KvqRequest BucketRequest(const std::string& method, const std::string& bucket,
                         const std::string& subResource);

// The request of an object operation: URI "/" + bucket + "/" + key, the object-request flag.
KvqRequest ObjectRequest(const std::string& method, const std::string& bucket,
                         const std::string& key, const std::string& subResource = "");

// handleOptions; a failure is the client error "Handle options occur error: %s".
util::Status ApplyOptions(KvqRequest& request, const std::vector<Option>& options);

// Attaches a body with SetBody.
void AttachBody(KvqRequest& request, const std::shared_ptr<qiz::Body>& body);

// Encodes the record as JSON and attaches it with its Content-Md5 and Content-Length.
template <class T>
util::Status AttachJson(KvqRequest& request, const T& record) {
  VOKT_ASSIGN_OR_RETURN(auto text, codec::json::Encode(record));
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(std::move(text)));
  AttachBody(request, body);
  return util::Ok();
}

// Sends through the pipeline; a send failure and a failed status come back unchanged. The
// response body stays open.
util::Status Send(const qiz::Client& client, KvqRequest& request, KvqResponse& response,
                  const KvqContext& context);

// Sends and closes the reply body.
util::Status SendAndClose(const qiz::Client& client, KvqRequest& request,
                          const KvqContext& context);

// Sends, gives the result the reply's ids when it carries them, and decodes the body into it.
// The reply stays in response for the headers the caller still reads.
template <class R>
util::Result<R> SendAndDecode(const qiz::Client& client, KvqRequest& request, KvqResponse& response,
                              const KvqContext& context) {
  VOKT_TRY(Send(client, request, response, context));
  R result{};
  retrieveResponseFields(&result, &response);
  VOKT_TRY(response.ParseJsonBody(result));
  return result;
}

template <class R>
util::Result<R> SendAndDecode(const qiz::Client& client, KvqRequest& request,
                              const KvqContext& context) {
  KvqResponse response;
  return SendAndDecode<R>(client, request, response, context);
}

// Attaches a streamed upload body, announcing "Expect: 100-continue" when it is large enough
// for the server's early refusal to save sending it.
void AttachUploadBody(KvqRequest& request, const std::shared_ptr<qiz::Body>& body);

// A grant header's value: id="a",id="b".
std::string GrantHeader(const std::vector<std::string>& ids);

// "true" or "false", as the service spells a switch header.
const char* Switch(bool on);

// An ETag without the quotes the service puts around it.
std::string TrimQuotes(std::string s);

// "x-qiz-traffic-limit" when a limit is given; a limit out of range is a client error.
util::Status TrafficLimitHeader(KvqRequest& request, int64_t limit);

}  // namespace services::kvq::api::ops
