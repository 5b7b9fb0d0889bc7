// `vokt curl`: sends one hand-written request to the platform's OpenAPI, signed with the
// profile's keys, and prints the raw answer. It fills the HTTP layer's request itself and sends
// it once: no request completion, no request id of its own, no retries.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::curl {

// What the URL argument names.
struct CurlTarget {
  // "scheme://host[:port]" for a full URL; empty for a path (the profile's endpoint is used).
  std::string host;
  // The request path; "/" when the argument gives none.
  std::string path;
  // One value per parameter name: the first one given.
  std::map<std::string, std::string> query;
};

// Reads the argument of `vokt curl`. Only a text that starts with a scheme and "://" is a full
// URL (its path is percent-decoded, undecodable query pairs are dropped); anything else is a path
// taken as written with an optional query after the first "?", which must decode.
util::Result<CurlTarget> parseCurlURL(std::string_view raw);

// The argument and the flags of `vokt curl`.
struct CurlOptions {
  std::string url;                  // the one argument
  std::string request = "GET";      // --request/-X
  std::vector<std::string> header;  // --header/-H, one "Key: Value" per occurrence
  std::string data;                 // --data/-d
};

// The whole command for its argument: build, sign with the context's platform
// keys, send once, print the status line, the request id and the body (re-indented when it is
// JSON). Any answer that arrives is a success, whatever its status.
util::Status runCurl(Context& c, const CurlOptions& o, cli::Io& io, const util::Context& ctx);

// Builds the `curl` command.
std::unique_ptr<cli::Command> curlCmd(Context& c);

}  // namespace vokt::cmd::curl
