// Ids and names that the service bindings (platform, identity) place into a URL path as one
// segment.
#pragma once

#include <string_view>

#include "util/error.hpp"

namespace util {

// Refuses a value that would not stay one path segment, or would reach another resource: one
// holding "/", "\", "?", "#", "%" or a control character (C0, DEL, C1), and "." or "..". The
// message names the argument and quotes the value, e.g.
//   jobID "a/b" is not a valid path segment: it must not contain "/", "\", "?", "#", "%" or
//   control characters, nor be "." or ".."
// An empty value passes: the operations report an empty argument with messages of their own,
// before this check.
util::Status CheckPathSegment(std::string_view argName, std::string_view value);

}  // namespace util
