// The declarative form of one API call of the bindings: which client sends it, path, method,
// query parameters, headers, a record sent as JSON and a record the JSON answer is decoded into.
//
//   api::JobList out;
//   auto st = qiz::NewRequestBuilder(client)
//                 .WithURL("/api/v1/aijobs")
//                 .WithMethod("GET")
//                 .WithQueryParamFilter("queueId", queueId)
//                 .WithResult(&out)
//                 .Do();
//
// A builder serves one call and is discarded afterwards; the client it names may be shared.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "qiz/client.hpp"
#include "util/error.hpp"

namespace qiz {

class RequestBuilder {
 public:
  using HeaderMap = std::map<std::string, std::string>;
  using ParamMap = std::map<std::string, std::string>;

  // The client is kept alive by the builder.
  explicit RequestBuilder(std::shared_ptr<const Client> client) : client_(std::move(client)) {}
  // The client must outlive the builder.
  explicit RequestBuilder(const Client* client) : client_(client, [](const Client*) {}) {}
  explicit RequestBuilder(std::nullptr_t) {}

  RequestBuilder& WithURL(std::string url) {
    url_ = std::move(url);
    return *this;
  }
  RequestBuilder& WithMethod(std::string method) {
    method_ = std::move(method);
    return *this;
  }
  // Creates the header map on first use.
  RequestBuilder& WithHeader(std::string name, std::string value) {
    if (!headers_) headers_.emplace();
    (*headers_)[std::move(name)] = std::move(value);
    return *this;
  }
  // Creates the parameter map on first use; an empty value is kept (sent as the bare name).
  RequestBuilder& WithQueryParam(std::string name, std::string value) {
    if (!params_) params_.emplace();
    (*params_)[std::move(name)] = std::move(value);
    return *this;
  }
  // WithQueryParam only for a non-empty value.
  RequestBuilder& WithQueryParamFilter(std::string name, std::string value) {
    if (!value.empty()) WithQueryParam(std::move(name), std::move(value));
    return *this;
  }
  // A record or value (anything with a codec type) to send as compact JSON; it is copied and
  // encoded by Do.
  template <class T>
  RequestBuilder& WithBody(T value) {
    auto held = std::make_shared<const std::decay_t<T>>(std::move(value));
    encodeBody_ = [held]() { return codec::json::Encode(*held); };
    return *this;
  }
  // The record the JSON answer is decoded into; it must outlive Do. Null: no result.
  template <class T>
  RequestBuilder& WithResult(T* result) {
    return WithResultOf(result, codec::TypeOf<T>());
  }
  // The same for a record known by its type description.
  RequestBuilder& WithResultOf(void* result, const codec::TypeInfo* type) {
    result_ = result;
    resultType_ = result == nullptr ? nullptr : type;
    return *this;
  }

  // Validates ("The url can't be null.", "The method can't be null.", "The client can't be
  // null.", in this order, before anything is sent), sends with SendRequest and decodes the
  // answer into the result record when one was given. Errors of encoding, sending and decoding
  // are returned unchanged (a failed status: the QizServiceError). The body is closed on every
  // way out.
  util::Status Do() const;

  const std::string& URL() const { return url_; }
  const std::string& Method() const { return method_; }
  const std::optional<HeaderMap>& Headers() const { return headers_; }
  const std::optional<ParamMap>& Params() const { return params_; }
  bool HasBody() const { return static_cast<bool>(encodeBody_); }

 private:
  std::shared_ptr<const Client> client_;
  std::string url_;
  std::string method_;
  std::optional<ParamMap> params_;
  std::optional<HeaderMap> headers_;
  std::function<util::Result<std::string>()> encodeBody_;
  void* result_ = nullptr;
  const codec::TypeInfo* resultType_ = nullptr;
};

inline RequestBuilder NewRequestBuilder(std::shared_ptr<const Client> client) {
  return RequestBuilder(std::move(client));
}
inline RequestBuilder NewRequestBuilder(const Client* client) { return RequestBuilder(client); }
inline RequestBuilder NewRequestBuilder(std::nullptr_t) { return RequestBuilder(nullptr); }

}  // namespace qiz
