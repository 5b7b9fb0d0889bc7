/*
 * Builds credentials after checking that no part is empty, supplies the default signing options
 * and renders both types as text. A session credential is a permanent one with a token added, and
 * each default SignOptions gets its own copy of one shared header set.
 */
#include "auth/credentials.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace qiz::auth {

std::string QizCredentials::String() const { return "ak: " + AccessKeyId; }

util::Result<std::shared_ptr<QizCredentials>> NewQizCredentials(std::string accessKeyId,
                                                                std::string secretKey) {
  if (accessKeyId.empty()) return util::Fail("accessKeyId should not be empty");
  if (secretKey.empty()) return util::Fail("secretKey should not be empty");
  auto c = std::make_shared<QizCredentials>();
  c->AccessKeyId = std::move(accessKeyId);
  c->SecretAccessKey = std::move(secretKey);
  return c;
}

util::Result<std::shared_ptr<QizCredentials>> NewSessionQizCredentials(std::string accessKeyId,
                                                                       std::string secretKey,
                                                                       std::string sessionToken) {
  if (sessionToken.empty()) return util::Fail("sessionToken should not be empty");
  auto c = NewQizCredentials(std::move(accessKeyId), std::move(secretKey));
  // A failed key check is handed on unchanged, so the token is stored only in an object that was
  // created.
  if (!c) return c;
  (*c)->SessionToken = std::move(sessionToken);
  return c;
}

std::string SignOptions::String() const {
  // The set prints in its default text form, as a map of names to empty values in key order.
  std::string set = "map[";
  bool first = true;
  // Names content-type and host give "map[content-type:{} host:{}]"; an empty set gives "map[]".
  for (const auto& name : HeadersToSign) {
    if (!first) set += ' ';
    first = false;
    set += name;
    set += ":{}";
  }
  set += ']';
  // set goes in as an argument, so fmt does not read the braces inside it as placeholders.
  return fmt::format(
      "SignOptions [\n        HeadersToSign={};\n        Timestamp={};\n        ExpireSeconds={}\n "
      "   ]",
      set, Timestamp, ExpireSeconds);
}

const std::set<std::string>& DefaultHeadersToSign() {
  static const std::set<std::string> headers = [] {
    std::set<std::string> s;
    for (const char* name : {"Host", "Content-Length", "Content-Type", "Content-Md5"}) {
      // CanonicalizeHeaders looks up lower-cased names by exact match, so an entry with capitals
      // would never match.
      s.insert(util::ToLowerASCII(name));
    }
    return s;
  }();
  return headers;
}

SignOptions DefaultSignOptions() {
  SignOptions o;
  o.HeadersToSign = DefaultHeadersToSign();
  o.Timestamp = 0;
  o.ExpireSeconds = kDefaultExpireSeconds;
  return o;
}

}  // namespace qiz::auth
