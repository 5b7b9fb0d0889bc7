// Pieces of the interactive list pages (nodes, pools, jobs, development instances, inference
// services): the navigation block under a page, the first word of an answer line, and the move
// a one-word answer asks for.
#pragma once

#include <ostream>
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

// "\nNavigation:\n", then "p - Previous page" and "n - Next page" for the pages that exist and
// "q - Quit", each line after `indent`.
inline void printNavigation(std::ostream& out, bool hasPrev, bool hasNext,
                            std::string_view indent = "") {
  out << "\nNavigation:\n";
  if (hasPrev) out << indent << "p - Previous page\n";
  if (hasNext) out << indent << "n - Next page\n";
  out << indent << "q - Quit\n";
}

// Applies one answer to the page prompt: "n" and "p" step to the next or previous page when it
// exists (and otherwise stay), "q" ends the listing, anything else prints "Invalid command".
// Returns false for "q".
template <class Int>
bool applyPageAnswer(std::ostream& out, std::string_view answer, bool hasPrev, bool hasNext,
                     Int& pageNo) {
  if (answer == "n") {
    if (hasNext) ++pageNo;
  } else if (answer == "p") {
    if (hasPrev) --pageNo;
  } else if (answer == "q") {
    return false;
  } else {
    out << "Invalid command\n";
  }
  return true;
}

}  // namespace vokt::cmd
