/*
 * Turns the settings gathered by the builder into one request, sends it through the client and
 * sorts the answer: a failed status becomes an error, a success is decoded into the result record
 * or, when none was given, has its body closed unread.
 */
#include "qiz/request_builder.hpp"

#include "qiz/body.hpp"

namespace qiz {

util::Status RequestBuilder::Do() const {
  if (url_.empty()) return util::Fail("The url can't be null.");
  if (method_.empty()) return util::Fail("The method can't be null.");
  if (!client_) return util::Fail("The client can't be null.");

  QizRequest request;
  request.SetUri(url_);
  request.SetMethod(method_);
  if (headers_) request.SetHeaders(*headers_);
  if (params_) request.SetParams(*params_);
  if (encodeBody_) {
    // Encoding comes before the send, so a record that cannot be encoded ends the call with
    // nothing sent.
    VOKT_ASSIGN_OR_RETURN(std::string json, encodeBody_());
    VOKT_ASSIGN_OR_RETURN(auto body, NewBodyFromBytes(std::move(json)));
    request.SetBody(body);
  }

  QizResponse response;
  VOKT_TRY(client_->SendRequest(request, response));
  if (response.IsFail()) {
    // A send that reports success for a failed status (a client of another make): the status
    // still decides.
    if (response.ServiceError()) return std::unexpected(response.ServiceError()->ToError());
    return std::unexpected(
        QizServiceError("", response.StatusText(), response.RequestId(), response.StatusCode())
            .ToError());
  }
  if (result_ != nullptr) return response.ParseJsonBodyAny(result_, resultType_);
  if (const auto& body = response.Body()) (void)body->Close();
  return {};
}

}  // namespace qiz
