// The key=value syntax of list flags ("--ports name=http,port=80" and the like).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.hpp"

namespace vokt::cmd {

// One "key=value" piece, blanks around both trimmed; the value may be empty and may hold
// further "=". No "=" or a leading "=" fails with "segment <%q of the piece as given> is
// missing '='".
util::Result<std::pair<std::string, std::string>> splitOneKV(std::string_view segment);

// "k1=v1,k2=v2": pieces split at every comma, blank pieces skipped, a later key replaces an
// earlier one. A faulty piece fails as splitOneKV does.
util::Result<std::map<std::string, std::string>> splitKV(std::string_view text);

}  // namespace vokt::cmd
