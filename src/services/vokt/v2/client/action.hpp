// The action-style request of the version-2 families: GET on path "/", header "version: v2"
// and the query parameter "action"; the operation adds its own parameters.
#pragma once

#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "qiz/request_builder.hpp"
#include "util/error.hpp"

namespace services::vokt::v2::client {

inline constexpr const char* kActionPath = "/";
inline constexpr const char* kVersionHeader = "version";
inline constexpr const char* kVersionValue = "v2";
inline constexpr const char* kActionParam = "action";

inline qiz::RequestBuilder NewActionRequest(std::shared_ptr<qiz::QizClient> sender,
                                            std::string method, std::string action) {
  qiz::RequestBuilder b = qiz::NewRequestBuilder(std::shared_ptr<const qiz::Client>(std::move(sender)));
  b.WithURL(kActionPath)
      .WithMethod(std::move(method))
      .WithHeader(kVersionHeader, kVersionValue)
      .WithQueryParam(kActionParam, std::move(action));
  return b;
}

// Runs the declared request with a fresh R as its result: the decoded answer, or the error of
// the request builder unchanged (a failed status as its QizServiceError).
template <class R>
util::Result<R> DoRequest(qiz::RequestBuilder& builder) {
  R result{};
  builder.WithResult(&result);
  if (auto st = builder.Do(); !st) return std::unexpected(st.error());
  return result;
}

}  // namespace services::vokt::v2::client
