// The caller's keys and the options of the v1 request signature.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "util/error.hpp"

namespace qiz::auth {

struct QizCredentials {
  std::string AccessKeyId;      // sent in clear inside the Authorization header
  std::string SecretAccessKey;  // never sent; only the HMAC key
  std::string SessionToken;     // empty for permanent keys

  // "ak: <access key id>". The secret key and the session token never appear in it.
  std::string String() const;
};

// Fails with "accessKeyId should not be empty", else "secretKey should not be empty".
util::Result<std::shared_ptr<QizCredentials>> NewQizCredentials(std::string accessKeyId,
                                                                std::string secretKey);
// Fails with "sessionToken should not be empty" first, then as NewQizCredentials.
util::Result<std::shared_ptr<QizCredentials>> NewSessionQizCredentials(std::string accessKeyId,
                                                                       std::string secretKey,
                                                                       std::string sessionToken);

struct SignOptions {
  // Lower-case header names signed when present (the "x-qiz-" headers are signed anyway).
  std::set<std::string> HeadersToSign;
  // Unix seconds to sign with; 0 signs with the current time.
  int64_t Timestamp = 0;
  // How long the signature is valid, written into the Authorization header.
  int ExpireSeconds = 0;

  // Five lines: "SignOptions [", the three settings indented by eight blanks, "    ]".
  std::string String() const;
};

// The validity every client of the system signs with.
inline constexpr int kDefaultExpireSeconds = 1800;

// host, content-length, content-type and content-md5: "Host", "Content-Length", "Content-Type"
// and "Content-Md5" lower-cased, built once.
const std::set<std::string>& DefaultHeadersToSign();

// The default set, timestamp 0 and 1800 seconds: what every client constructor builds.
SignOptions DefaultSignOptions();

}  // namespace qiz::auth
