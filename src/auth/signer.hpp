// The v1 request signature: an "Authorization" header computed from the access key id and the
// secret key over a canonical form of the request. The server recomputes the same value, so every
// byte of the canonical form is part of the wire contract.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "auth/credentials.hpp"
#include "http/request.hpp"

namespace qiz::auth {

inline constexpr const char* kAuthVersion = "qiz-auth-v1";
inline constexpr const char* kSecurityTokenHeader = "x-qiz-security-token";

class Signer {
 public:
  virtual ~Signer() = default;
  // Adds the signature headers to request. A null request or null credentials are logged at
  // FATAL and leave the request unsigned; the call returns normally.
  virtual void Sign(http::Request* request, const QizCredentials* credentials,
                    const SignOptions& options) const = 0;
};

class QizV1Signer final : public Signer {
 public:
  // Sets "x-qiz-security-token" for temporary credentials (unless the query already carries a
  // non-empty one) and "Authorization"; signing again replaces the earlier "Authorization".
  void Sign(http::Request* request, const QizCredentials* credentials,
            const SignOptions& options) const override;
};

// The pieces of the canonical request, for tests and for tools that must explain a signature.
// None of them holds a secret.

// "/" for an empty path; otherwise one leading "/" removed, the rest encoded keeping "/", and "/"
// put in front.
std::string CanonicalURI(std::string_view path);
// "name=value" pieces (an empty value gives "name="), both encoded with "/" encoded, in byte
// order, joined by "&"; a parameter named "authorization" in any case is left out.
std::string CanonicalQueryString(const http::Request::ParamMap& params);

struct CanonicalHeaders {
  // "name:value" lines (lower-case name, trimmed value, both encoded) in byte order, joined by
  // "\n".
  std::string lines;
  // The lower-case names, in byte order of the names (which can differ from the lines' order:
  // "x-qiz-date-foo:..." sorts before "x-qiz-date:...").
  std::vector<std::string> signedHeaders;
};
CanonicalHeaders CanonicalizeHeaders(const http::Request::HeaderMap& headers,
                                     const std::set<std::string>& headersToSign);

// Method, canonical URI, canonical query string and canonical headers joined by "\n", plus the
// signed header names joined by ";".
struct CanonicalRequest {
  std::string text;
  std::string signedHeaders;
};
CanonicalRequest BuildCanonicalRequest(const http::Request& request, const SignOptions& options);

}  // namespace qiz::auth
