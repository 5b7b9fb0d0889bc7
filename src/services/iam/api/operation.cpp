#include "services/iam/api/operation.hpp"

#include <utility>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "qiz/response.hpp"
#include "util/path_segment.hpp"

namespace services::iam::api::detail {

namespace {

// The JSON parser's syntax messages quote the text around the fault, which in these answers may
// be the secret itself; the kind of failure is kept, the text is not.
util::Error WithoutAnswerText(util::Error err) {
  const auto* decode = err.As<codec::json::DecodeError>();
  if (decode == nullptr || decode->kind != codec::json::DecodeError::Kind::Syntax) return err;
  return util::Error(
      "invalid JSON in the identity service's answer (not shown: it carries a secret)", *decode);
}

}  // namespace

util::Status Send(const qiz::Client& client, const Operation& op, void* result,
                  const codec::TypeInfo* type) {
  qiz::QizRequest request;
  request.SetUri(op.uri);
  request.SetMethod(op.method);
  for (const auto& [key, value] : op.query) request.SetParam(key, value);
  if (op.body) {
    request.SetBody(op.body);
    request.SetHeader("Content-Type", qiz::kDefaultContentType);
  }

  qiz::QizResponse response;
  VOKT_TRY(client.SendRequest(request, response));
  if (response.IsFail()) {
    if (response.ServiceError()) return std::unexpected(response.ServiceError()->ToError());
    // A sender that reported success for a failed status: the status still decides.
    return std::unexpected(
        qiz::QizServiceError("", response.StatusText(), response.RequestId(), response.StatusCode())
            .ToError());
  }
  if (result != nullptr) {
    auto st = response.ParseJsonBodyAny(result, type);
    if (!st) {
      if (op.answerCarriesSecret) return std::unexpected(WithoutAnswerText(std::move(st.error())));
      return st;
    }
  }
  if (const auto& body = response.Body()) (void)body->Close();
  return util::Ok();
}

util::Status CheckName(std::string_view argName, std::string_view value) {
  if (value.empty()) return util::Failf("{} should not be empty", argName);
  return util::CheckPathSegment(argName, value);
}

util::Status CheckBody(const std::shared_ptr<qiz::Body>& body) {
  if (!body) return util::Fail("request body should not be nil");
  return util::Ok();
}

}  // namespace services::iam::api::detail
