#include "util/fs.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "util/encoding.hpp"
#include "util/io.hpp"

namespace util {

namespace {

std::unexpected<Error> PathError(const char* op, std::string_view path, int err) {
  return Failf("{} {}: {}", op, path, ErrnoText(err));
}

// Syncs a directory so that a rename inside it survives a crash. Some file systems refuse to
// sync directories; that costs durability only, not consistency, so it is not an error.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  // Write through a symbolic link to the file it names (as a plain write would), so that a
  // linked profile stays linked.
  std::string target = path;
  struct stat lst;
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  std::string dir = DirName(target);
  std::string base = BaseName(target);

  // A fresh name per writer: concurrent writers never share a temporary file, and the last rename
  // wins with a whole file. O_EXCL makes a name clash a retry, never a shared file.
  File tmp;
  std::string tmpPath;
  for (int attempt = 0;; ++attempt) {
    tmpPath = JoinPath(dir, "." + base + ".tmp-" + NewUUID().substr(0, 8));
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      tmp = File(fd);
      break;
    }
    int err = errno;
    if (err != EEXIST && err != EINTR) return PathError("open", tmpPath, err);
    if (attempt >= 16) return PathError("open", tmpPath, err);
  }
  auto fail = [&](const Error& e) -> Status {
    (void)tmp.Close();
    ::unlink(tmpPath.c_str());
    return std::unexpected(Wrapf(e, "write {}: {}", path, e));
  };
  if (auto s = tmp.Write(data); !s) return fail(s.error());
  // The mode is set on the descriptor, so it is exact whatever the umask and never wider than
  // asked at any moment (the file was created 0600).
  if (::fchmod(tmp.fd(), mode) != 0) return fail(Error(ErrnoText(errno)));
  if (auto s = tmp.Sync(); !s) return fail(s.error());
  if (auto s = tmp.Close(); !s) return fail(s.error());
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpPath.c_str());
    return PathError("rename", target, err);
  }
  SyncDir(dir);
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f) return std::unexpected(f.error());
  return ReadAll(*f);
}

Status MkdirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return PathError("mkdir", path, ENOTDIR);
  }
  // Parents first: strip trailing slashes, then the last element.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    size_t parentEnd = slash;
    while (parentEnd > 1 && path[parentEnd - 1] == '/') --parentEnd;
    if (auto s = MkdirAll(path.substr(0, parentEnd), mode); !s) return s;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    // Someone else may have made it meanwhile; only a directory will do.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return PathError("mkdir", path, err);
  }
  return {};
}

std::optional<std::string> HomeDir() {
  // A HOME of "~" (left by a broken environment) would make callers create a directory named "~"
  // in the working directory, so it counts as unset.
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0' && h[0] != '~') return h;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 4096);
  for (;;) {
    struct passwd pw;
    struct passwd* found = nullptr;
    int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return std::string(found->pw_dir);
  }
}

Result<bool> PathExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return PathError("stat", path, errno);
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0;
  size_t dotdot = 0;  // out index past which ".." can remove elements
  if (rooted) {
    out += '/';
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      for (; r < n && path[r] != '/'; ++r) out += path[r];
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(std::string_view a, std::string_view b) { return JoinPath({a, b}); }

std::string JoinPath(std::initializer_list<std::string_view> elems) {
  std::string joined;
  bool any = false;
  for (auto e : elems) {
    if (e.empty() && !any) continue;
    if (any) joined += '/';
    joined.append(e);
    any = true;
  }
  if (!any) return "";
  return CleanPath(joined);
}

Result<std::string> AbsPath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  std::vector<char> buf(PATH_MAX);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Failf("getwd: {}", ErrnoText(errno));
    buf.resize(buf.size() * 2);
  }
  return JoinPath(buf.data(), path);
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t k = path.rfind('/');
  if (k != std::string_view::npos) path.remove_prefix(k + 1);
  return std::string(path);
}

std::string DirName(std::string_view path) {
  size_t k = path.rfind('/');
  std::string_view dir = k == std::string_view::npos ? std::string_view() : path.substr(0, k + 1);
  return CleanPath(dir);
}

}  // namespace util
