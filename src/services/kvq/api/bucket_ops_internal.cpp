/*
 * Builds a request from a method, bucket, key and sub-resource, lets the caller add options,
 * headers and a body to that same object, and hands it to SendRequest. The KvqRequest is the state
 * these steps share, so whatever must go out is set before Send. Failures travel back as return
 * values: option errors are wrapped first, while send errors pass through unchanged.
 */
#include "services/kvq/api/bucket_ops_internal.hpp"

#include <fmt/format.h>

namespace services::kvq::api::ops {

KvqRequest BucketRequest(const std::string& method, const std::string& bucket,
                         const std::string& subResource) {
  KvqRequest req;
  // Without a bucket neither the URI nor the bucket name is set, so the request keeps its own
  // defaults for both.
  if (!bucket.empty()) {
    req.SetUri(getBucketUri(bucket));
    req.SetBucket(bucket);
  }
  req.SetMethod(method);
  if (!subResource.empty()) req.SetParam(subResource, "");
  return req;
}

KvqRequest ObjectRequest(const std::string& method, const std::string& bucket,
                         const std::string& key, const std::string& subResource) {
  KvqRequest req;
  req.SetUri(getObjectUri(bucket, key));
  req.SetMethod(method);
  if (!subResource.empty()) req.SetParam(subResource, "");
  req.SetBucket(bucket);
  req.SetObject(key);
  req.SetIsObjectReq(true);
  return req;
}

util::Status ApplyOptions(KvqRequest& request, const std::vector<Option>& options) {
  if (auto st = handleOptions(request, options); !st) {
    return std::unexpected(handleOptionsFailure(st.error()));
  }
  return util::Ok();
}

void AttachBody(KvqRequest& request, const std::shared_ptr<qiz::Body>& body) {
  request.SetBody(body);
}

util::Status Send(const qiz::Client& client, KvqRequest& request, KvqResponse& response,
                  const KvqContext& context) {
  return SendRequest(client, request, response, context);
}

util::Status SendAndClose(const qiz::Client& client, KvqRequest& request,
                          const KvqContext& context) {
  KvqResponse response;
  auto st = Send(client, request, response, context);
  // Runs after a failed send too. The status is stored first, so closing cannot replace it.
  closeBody(response);
  return st;
}

void AttachUploadBody(KvqRequest& request, const std::shared_ptr<qiz::Body>& body) {
  // The body must not be null, as its size is read here. A size equal to the threshold already
  // gets the header.
  if (body->Size() >= kExpectContinueThreshold) request.SetHeader("Expect", "100-continue");
  AttachBody(request, body);
}

std::string GrantHeader(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    // An entry is never empty, so a non-empty out means that one came before. No ids give an empty
    // string.
    if (!out.empty()) out += ',';
    out += "id=\"" + id + "\"";
  }
  return out;
}

const char* Switch(bool on) { return on ? "true" : "false"; }

std::string TrimQuotes(std::string s) {
  // Quotes at both ends go and inner ones stay. For "ab" in quotes b is 1 and the last match 2, so
  // 2 - 1 + 1 = 2 characters remain.
  size_t b = s.find_first_not_of('"');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of('"') - b + 1);
}

util::Status TrafficLimitHeader(KvqRequest& request, int64_t limit) {
  // Zero and negative values mean no limit: success without a header.
  if (limit <= 0) return {};
  if (limit < kMinTrafficLimit || limit > kMaxTrafficLimit) {
    return std::unexpected(
        clientError(fmt::format("TrafficLimit must between {} ~ {}, current value:{}",
                                kMinTrafficLimit, kMaxTrafficLimit, limit)));
  }
  request.SetHeader("x-qiz-traffic-limit", std::to_string(limit));
  return {};
}

}  // namespace services::kvq::api::ops
