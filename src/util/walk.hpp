// A depth-first walk of a directory tree that never follows symbolic links: the names inside each
// directory in ascending byte order, a directory before its contents.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "util/error.hpp"

namespace util {

// Called for every path: with its lstat information, or with the error met there (info null when
// the path could not be examined; a directory that cannot be listed comes with its information
// and the error). A failure returned ends the walk and is the walk's result.
using WalkFunc = std::function<Status(const std::string& path, const struct stat* info,
                                      const std::optional<Error>& err)>;

// Below the root, a directory is opened without following links, so one swapped for a link since
// it was examined is not walked into.
Status WalkTree(const std::string& root, const WalkFunc& fn);

}  // namespace util
