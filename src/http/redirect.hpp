// The redirect policy.
//
// Redirects are followed here, not by libcurl, so that Authorization and the security token are
// dropped when the target is another host (or port), and the rules for method and body are those
// of the platform's client: 301/302/303 turn a non-GET/HEAD into a bodiless GET, 307/308 resend
// method and body (a body that cannot be rewound ends the redirects: the 3xx is the result); at
// most 10 redirects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "http/curl_api.hpp"
#include "http/response.hpp"
#include "http/wire.hpp"
#include "util/error.hpp"

namespace qiz::http {

// A redirect's body is read this far, then dropped.
inline constexpr size_t kRedirectDrain = 2 << 10;

// The redirects of one request, from the request as first sent.
class RedirectChain {
 public:
  // method: the request's method, as errors name it. disabled: a 3xx is always the result.
  RedirectChain(const CurlApi* api, std::string method, const WireRequest& first, bool disabled);

  // The request that follows the response (code, headers) to current, or none when the response
  // is the result. When the response is followed, dropResponse is called first (it lets go of the
  // response and its connection), and only then is the body rewound for the next request. An
  // error ends the chain: too many redirects, a Location that is no URL or not http(s), a body
  // that cannot be rewound.
  util::Result<std::optional<WireRequest>> Next(const WireRequest& current, int code,
                                                const Header& headers,
                                                const std::function<void()>& dropResponse);

 private:
  const CurlApi* api_;
  std::string method_;
  bool disabled_;
  std::string firstHost_;  // lower case host[:port] the credentials were meant for
  int firstPort_;
  util::Seeker* seeker_ = nullptr;  // the body, when it can be rewound
  int64_t bodyStart_ = 0;
  int followed_ = 0;
};

}  // namespace qiz::http
