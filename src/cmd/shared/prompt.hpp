// Reading the answer to a prompt: the first word of an answer line.
#pragma once

#include <string>
#include <string_view>

#include "util/text.hpp"

namespace vokt::cmd {

// The first word of an answer line (a blank or tab ends it); empty for a line without one.
inline std::string FirstWord(std::string_view line) {
  std::string_view s = util::TrimSpace(line);
  size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  return std::string(s.substr(0, end));
}

}  // namespace vokt::cmd
