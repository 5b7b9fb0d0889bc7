/*
 * Turns a reply's error code into a failed status; an empty code is success, whatever the message
 * holds.
 */
#include "cmd/shared/reply.hpp"

namespace vokt::cmd {

util::Status checkAPIErr(std::string_view code, std::string_view message,
                         std::string_view requestId) {
  if (code.empty()) return {};
  return util::Failf("API error: code={} message={} requestId={}", code, message, requestId);
}

}  // namespace vokt::cmd
