#include "services/kvq/api/bucket_ops_internal.hpp"

namespace services::kvq::api::ops {

KvqRequest BucketRequest(const std::string& method, const std::string& bucket,
                         const std::string& subResource) {
  KvqRequest req;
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
  closeBody(response);
  return st;
}

}  // namespace services::kvq::api::ops
