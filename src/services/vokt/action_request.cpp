#include "services/vokt/action_request.hpp"

#include <utility>

#include "services/vokt/client/client.hpp"

namespace services::vokt {

qiz::QizRequest NewActionQizRequest(std::string method, std::string action) {
  qiz::QizRequest request;
  request.SetUri(client::kActionPath);
  request.SetMethod(std::move(method));
  request.SetHeader(client::kVersionHeader, client::kVersionValue);
  request.SetParam(client::kActionParam, std::move(action));
  return request;
}

util::Result<const qiz::Client*> SenderOf(const client::Client& holder) {
  if (!holder.DefaultClient) return util::Fail("client can not be nil");
  return holder.DefaultClient.get();
}

util::Status AttachBody(qiz::QizRequest& request, const std::shared_ptr<qiz::Body>& body) {
  if (!body) return util::Fail("request body can not be nil");
  request.SetBody(body);
  return {};
}

util::Status SendActionAny(const qiz::Client& sender, qiz::QizRequest& request,
                           qiz::QizResponse& response) {
  VOKT_TRY(sender.SendRequest(request, response));
  if (response.IsFail()) {
    // SendRequest already reports a failed status as its error; this guards a sender that
    // does not, so a failed answer is never decoded as a result.
    if (const auto& se = response.ServiceError()) return std::unexpected(se->ToError());
    return std::unexpected(qiz::NewQizServiceError("", response.StatusText(), response.RequestId(),
                                                   response.StatusCode())
                               .ToError());
  }
  return {};
}

}  // namespace services::vokt
