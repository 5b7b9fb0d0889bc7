/*
 * Walks a tree by recursion: a directory's names are read in full and its handle closed, the
 * callback is told of the directory, and only then are the sorted names examined with lstat and
 * walked in turn. No directory therefore stays open during the descent, however deep it goes.
 */
#include "util/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "util/fs.hpp"
#include "util/io.hpp"

namespace util {

namespace {

Error ErrnoError(const char* op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + ErrnoText(err));
}

}  // namespace

Status WalkTree(const std::string& root, const WalkFunc& fn) {
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) return fn(root, nullptr, ErrnoError("lstat", root, errno));
  std::function<Status(const std::string&, const struct stat&)> walk =
      [&](const std::string& path, const struct stat& info) -> Status {
    if (!S_ISDIR(info.st_mode)) return fn(path, &info, std::nullopt);
    std::vector<std::string> names;
    std::optional<Error> listErr;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (path == root ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    int openErr = fd < 0 ? errno : 0;
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (d == nullptr && fd >= 0) {
      // Saved before close, which may set errno itself.
      openErr = errno;
      ::close(fd);
    }
    if (d != nullptr) {
      // readdir returns null both at the end and on an error; only an errno cleared beforehand
      // tells them apart.
      errno = 0;
      while (dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
      }
      if (errno != 0) listErr = ErrnoError("readdirent", path, errno);
      ::closedir(d);
    } else {
      listErr = ErrnoError("open", path, openErr);
    }
    // After a failed listing the names read so far are dropped; if the callback returned success,
    // the walk goes on with the next sibling.
    if (auto r = fn(path, &info, listErr); !r || listErr) return r;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string child = JoinPath(path, name);
      struct stat cst {};
      if (::lstat(child.c_str(), &cst) != 0) {
        VOKT_TRY(fn(child, nullptr, ErrnoError("lstat", child, errno)));
        continue;
      }
      VOKT_TRY(walk(child, cst));
    }
    return Ok();
  };
  return walk(root, st);
}

}  // namespace util
