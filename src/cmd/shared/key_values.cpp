/*
 * Parses comma-separated key=value text into a sorted map, one piece at a time, stopping at the
 * first faulty piece without a partial result.
 */
#include "cmd/shared/key_values.hpp"

#include "util/text.hpp"

namespace vokt::cmd {

util::Result<std::pair<std::string, std::string>> splitOneKV(std::string_view segment) {
  const std::string_view s = util::TrimSpace(segment);
  const size_t eq = s.find('=');
  // Tested on the trimmed text, so " =80" fails as "=80" does, while "port=" passes with an empty
  // value.
  if (eq == std::string_view::npos || eq == 0) {
    return util::Failf("segment {} is missing '='", util::Quote(segment));
  }
  return std::pair<std::string, std::string>{std::string(util::TrimSpace(s.substr(0, eq))),
                                             std::string(util::TrimSpace(s.substr(eq + 1)))};
}

util::Result<std::map<std::string, std::string>> splitKV(std::string_view text) {
  std::map<std::string, std::string> out;
  for (const auto& piece : util::Split(text, ",")) {
    const std::string_view p = util::TrimSpace(piece);
    if (p.empty()) continue;
    VOKT_ASSIGN_OR_RETURN(auto kv, splitOneKV(p));
    out[kv.first] = std::move(kv.second);
  }
  return out;
}

}  // namespace vokt::cmd
