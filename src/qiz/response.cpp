#include "qiz/response.hpp"

#include "codec/json.hpp"

namespace qiz {
namespace {

// The JSON form of an error body: no keys of its own, so the field names match without regard
// to case ("code", "message", "requestId", "statusCode").
struct ServiceErrorBody {
  std::string Code;
  std::string Message;
  std::string RequestId;
  int StatusCode = 0;
};
// clang-format off
VOKT_RECORD(ServiceErrorBody, VOKT_FIELD(Code), VOKT_FIELD(Message), VOKT_FIELD(RequestId),
            VOKT_FIELD(StatusCode));
// clang-format on

// The code of a failed response without a body.
std::string CodeOfStatus(int status, const std::string& statusText) {
  switch (status) {
    case 400: return "InvalidHTTPRequest";
    case 403: return "AccessDenied";
    case 412: return "PreconditionFailed";
    case 500: return "InternalError";
    default: break;
  }
  // The reason phrase with its blanks removed: "404 Not Found" gives "NotFound".
  std::string code;
  size_t pos = statusText.find(' ');
  if (pos == std::string::npos) return code;
  for (size_t i = pos + 1; i < statusText.size(); ++i) {
    if (statusText[i] != ' ') code.push_back(statusText[i]);
  }
  return code;
}

}  // namespace

void QizResponse::ParseResponse() {
  statusCode_ = response_.StatusCode();
  statusText_ = response_.StatusText();
  requestId_ = response_.GetHeader(kRequestIdHeader);
  debugId_ = response_.GetHeader(kDebugIdHeader);
  serviceError_.reset();  // a retried call keeps no error of an earlier try
  // A 2xx answer is a success, and so is a 304 to a request that carried a condition. Redirects
  // the transport did not follow (a client that does not follow them) are the service's answer,
  // and an error.
  if (response_.IsSuccess()) return;

  serviceError_ = QizServiceError("", statusText_, requestId_, statusCode_);
  // A read that fails leaves what came before it to decode. A body beyond the limit is not
  // decoded at all: the error says so, under the code its status gives.
  std::string body;
  if (const auto& stream = response_.Body()) {
    auto read = http::ReadRestInto(*stream, response_.ContentLength(), http::kMaxWholeBody, body);
    (void)stream->Close();
    if (!read && read.error().As<http::BodyTooLarge>() != nullptr) {
      serviceError_->Code = CodeOfStatus(statusCode_, statusText_);
      serviceError_->Message = read.error().message();
      return;
    }
  }
  if (body.empty()) {
    serviceError_->Code = CodeOfStatus(statusCode_, statusText_);
    return;
  }
  ServiceErrorBody decoded{serviceError_->Code, serviceError_->Message, serviceError_->RequestId,
                           serviceError_->StatusCode};
  if (auto st = codec::json::Decode(body, decoded); !st) {
    serviceError_ =
        QizServiceError(kMalformedJsonCode, kMalformedJsonMessage, requestId_, statusCode_);
    return;
  }
  serviceError_ = QizServiceError(std::move(decoded.Code), std::move(decoded.Message),
                                  std::move(decoded.RequestId), decoded.StatusCode);
}

util::Status QizResponse::ParseJsonBodyAny(void* result, const codec::TypeInfo* type) {
  const auto& body = response_.Body();
  if (!body) return codec::json::DecodeAny("", result, type);
  auto text = http::ReadRest(*body, response_.ContentLength());
  (void)body->Close();
  if (!text) return util::PassUp(text);
  return codec::json::DecodeAny(*text, result, type);
}

}  // namespace qiz
