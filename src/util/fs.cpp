#include "util/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "util/context.hpp"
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

namespace {

bool Interrupted() { return Context::SignalCount() > 0; }

std::unexpected<Error> Canceled(const char* op, std::string_view path) {
  return Failf("{} {}: {}", op, path, kContextCanceled);
}

// open(2) with O_CLOEXEC, retried when a signal interrupts it; -1 with errno set on failure.
int OpenRetrying(const std::string& path, int flags) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// open(2) of a FIFO for writing, which waits for a reader as long as it must, but gives up
// (EINTR) once an interrupt arrived, also one that came before.
int OpenWaitingForReader(const std::string& path, int flags) {
  for (;;) {
    if (Interrupted()) {
      errno = EINTR;
      return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Writes all of data, giving up when an interrupt ends a blocked write.
Status WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno != EINTR) return PathError("write", path, errno);
      if (Interrupted()) return Canceled("write", path);
      continue;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status CloseChecked(int fd, std::string_view path) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return PathError("close", path, errno);
  return {};
}

// Something that is no regular file (a device, a FIFO, a terminal, what /proc/self/fd/N names):
// opened as it is and written; its mode is never touched and nothing is synced.
Status WriteInPlace(const std::string& path, std::string_view data) {
  constexpr int kFlags = O_WRONLY | O_TRUNC | O_NOCTTY;
  // Without blocking first: only a FIFO without a reader (ENXIO) has to be waited for.
  int fd = OpenRetrying(path, kFlags | O_NONBLOCK);
  if (fd < 0 && errno == ENXIO) {
    fd = OpenWaitingForReader(path, kFlags);
    if (fd < 0 && errno == EINTR) return Canceled("open", path);
  }
  if (fd < 0) return PathError("open", path, errno);
  // The writes themselves wait for a slow reader or device.
  if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0 && (fl & O_NONBLOCK) != 0) {
    (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  auto st = WriteAll(fd, data, path);
  auto closed = CloseChecked(fd, path);
  if (!st) return st;
  return closed;
}

// An existing regular file rewritten in its place, for when its directory takes no temporary
// file or no rename. The file keeps its mode where that is narrower than `mode` (it is never
// loosened) and is narrowed to `mode` otherwise; when the writer may not change the mode, the
// file keeps it unless that would leave it readable by others that `mode` excludes (a secret
// never goes into such a file). The file is changed only once all that is settled.
Status RewriteRegularInPlace(const std::string& path, std::string_view data, mode_t asked) {
  const int fd = OpenRetrying(path, O_WRONLY | O_NOCTTY);
  if (fd < 0) return PathError("open", path, errno);
  auto fail = [&](std::unexpected<Error> e) -> Status {
    ::close(fd);
    return e;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(PathError("open", path, EINVAL));
  const mode_t old = st.st_mode & 07777;
  const mode_t mode = old & asked;
  if (old != mode && ::fchmod(fd, mode) != 0) {
    const int err = errno;
    if ((old & ~mode & 0044) != 0) return fail(PathError("chmod", path, err));
  }
  if (::ftruncate(fd, 0) != 0) return fail(PathError("truncate", path, errno));
  if (auto s = WriteAll(fd, data, path); !s) return fail(std::unexpected(s.error()));
  if (::fsync(fd) != 0) return fail(PathError("sync", path, errno));
  return CloseChecked(fd, path);
}

// A temporary name of fixed length beside the target, so that a target whose name is as long as
// the file system allows still has room for it.
constexpr std::string_view kTempPrefix = ".tmp-";
constexpr size_t kTempDigits = 8;

std::string TempName(const std::string& dir) {
  return JoinPath(dir, std::string(kTempPrefix) + NewUUID().substr(0, kTempDigits));
}

bool IsTempName(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || name.size() != kTempPrefix.size() + kTempDigits) {
    return false;
  }
  for (char c : name.substr(kTempPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Every writer holds an exclusive lock on its temporary file from the moment the file exists
// until it is renamed or removed; the lock of a killed writer went with it. What is left under one
// of our names, unlocked, with content, and ours, is what a kill left behind: it is removed. (An
// empty one may be a file that another writer has just created and not yet locked; it holds
// nothing.)
template <typename Ours>
void RemoveStaleTemps(const std::string& dir, Ours ours) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (!ours(std::string_view(e->d_name))) continue;
    const int fd =
        ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, now;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(::dirfd(d), e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      (void)::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(d);
}

// Fills a temporary file (created 0600 and locked): data, then mode on the descriptor (exact
// whatever the umask, never wider than asked at any moment), then synced.
Status FillTemp(File& tmp, std::string_view data, mode_t mode) {
  VOKT_TRY(tmp.Write(data));
  if (::fchmod(tmp.fd(), mode) != 0) return Fail(ErrnoText(errno));
  return tmp.Sync();
}

// Renames the named temporary file over target and syncs the directory. A file that may be
// written but not replaced (a sticky directory, a file mounted on its own) is written where it is.
Status RenameOver(const std::string& tmpPath, const std::string& target, bool regularTarget,
                  std::string_view data, mode_t mode) {
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpPath.c_str());
    if (regularTarget && (err == EPERM || err == EACCES || err == EBUSY)) {
      if (auto s = RewriteRegularInPlace(target, data, mode); s) return s;
    }
    return PathError("rename", target, err);
  }
  SyncDir(DirName(target));
  return {};
}

// Gives the unnamed file fd a name from next() (a fresh one after a clash) for the instant of its
// rename: through /proc/self/fd, else by AT_EMPTY_PATH. The errno when no name could be given.
template <typename NextName>
std::expected<std::string, int> LinkUnnamed(int fd, NextName next) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0;; ++attempt) {
    std::string name = next();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
    int err = errno;
    if (err != EEXIST && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
    if (err != EEXIST) err = errno;
    if ((err == EEXIST || err == EINTR) && attempt < 16) continue;
    return std::unexpected(err);
  }
}

enum class Unnamed { Done, Refused };

// The write through an unnamed file (O_TMPFILE) in the target's directory: it gets a name only
// for the instant between its link and its rename, so a kill at any other moment leaves no file
// with content. Refused when the file system has no unnamed files or cannot name one; the caller
// then takes the named road.
Result<Unnamed> WriteThroughUnnamed(const std::string& path, const std::string& target,
                                    bool regularTarget, std::string_view data, mode_t mode) {
  const std::string dir = DirName(target);
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return Unnamed::Refused;
  File tmp(fd);
  (void)::flock(fd, LOCK_EX);
  if (auto s = FillTemp(tmp, data, mode); !s) {
    return util::Wrapf(s.error(), "write {}: {}", path, s.error());
  }
  auto tmpPath = LinkUnnamed(fd, [&] { return TempName(dir); });
  if (!tmpPath) return Unnamed::Refused;
  VOKT_TRY(RenameOver(*tmpPath, target, regularTarget, data, mode));
  return Unnamed::Done;
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  mode &= 07777;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A directory is refused by the rename below; anything else that is no regular file is
  // written where it is.
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return WriteInPlace(path, data);

  std::string target = path;
  if (exists && S_ISREG(st.st_mode)) {
    // Through a link (also /proc/self/fd/N) to a regular file: that file is the target, and the
    // link stays. A file that the links no longer lead to by name (deleted while open) can only
    // be written where it is.
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      struct stat rst;
      const bool same = real != nullptr && ::stat(real, &rst) == 0 && rst.st_dev == st.st_dev &&
                        rst.st_ino == st.st_ino;
      if (same) target = real;
      std::free(real);
      if (!same) return RewriteRegularInPlace(path, data, mode);
    }
  }
  const bool regularTarget = exists && S_ISREG(st.st_mode);
  const std::string dir = DirName(target);
  RemoveStaleTemps(dir, IsTempName);

  if (!exists || regularTarget) {
    auto unnamed = WriteThroughUnnamed(path, target, regularTarget, data, mode);
    if (!unnamed) return std::unexpected(unnamed.error());
    if (*unnamed == Unnamed::Done) return {};
  }

  // The named road, where the directory takes no unnamed file. A fresh name per writer:
  // concurrent writers never share a temporary file, and the last rename wins with a whole file.
  // O_EXCL makes a name clash a retry, never a shared file.
  File tmp;
  std::string tmpPath;
  for (int attempt = 0;; ++attempt) {
    tmpPath = TempName(dir);
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      tmp = File(fd);
      (void)::flock(fd, LOCK_EX);
      break;
    }
    int err = errno;
    if ((err == EEXIST || err == EINTR) && attempt < 16) continue;
    // The directory takes no new file, but the file may still be writable where it is.
    if (regularTarget) return RewriteRegularInPlace(target, data, mode);
    // Named by the target: the temporary name means nothing to the user.
    return PathError("create", path, err);
  }
  if (auto s = FillTemp(tmp, data, mode); !s) {
    (void)tmp.Close();
    ::unlink(tmpPath.c_str());
    return util::Wrapf(s.error(), "write {}: {}", path, s.error());
  }
  // The lock is held until the rename: the file is still ours while it has its name.
  auto renamed = RenameOver(tmpPath, target, regularTarget, data, mode);
  (void)tmp.Close();
  return renamed;
}

namespace {

// The names TempFile gives: the pattern's text before "XXXXXX" and six letters or digits, as
// mkostemp(3) makes them.
constexpr std::string_view kPatternTail = "XXXXXX";
constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string NameFromPattern(std::string_view pattern) {
  unsigned char random[kPatternTail.size()] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy to be had: the clock still varies the name, and a clash is only a retry.
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(now >> (8 * i));
  }
  std::string name(pattern.substr(0, pattern.size() - kPatternTail.size()));
  for (unsigned char byte : random) name += kNameChars[byte % kNameChars.size()];
  return name;
}

bool IsPatternName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kPatternTail.size()) {
    return false;
  }
  return name.substr(prefix.size()).find_first_not_of(kNameChars) == std::string_view::npos;
}

}  // namespace

Result<TempFile> TempFile::Create(std::string pattern, mode_t mode) {
  if (!std::string_view(pattern).ends_with(kPatternTail)) return Fail(ErrnoText(EINVAL));
  const std::string dir = DirName(pattern);
  const std::string base = BaseName(pattern);
  const std::string prefix = base.substr(0, base.size() - kPatternTail.size());
  RemoveStaleTemps(dir, [&](std::string_view name) { return IsPatternName(name, prefix); });

  TempFile t;
  t.pattern_ = pattern;
  // Unnamed until Commit: a kill leaves nothing behind.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    t.file_ = File(fd);
    t.unnamed_ = true;
    t.path_ = "/proc/self/fd/" + std::to_string(fd);
  } else {
    // A file system without unnamed files: a named one, locked while it is ours, so that the
    // clean-up above never takes it from a running writer.
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Fail(ErrnoText(errno));
    t.file_ = File(fd);
    t.path_ = std::move(pattern);
  }
  (void)::flock(fd, LOCK_EX);
  if (::fchmod(fd, mode & 07777) != 0) return Failf("chmod {}: {}", t.path_, ErrnoText(errno));
  return t;
}

TempFile::TempFile(TempFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::exchange(other.path_, {})),
      pattern_(std::exchange(other.pattern_, {})),
      unnamed_(std::exchange(other.unnamed_, false)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    file_ = std::move(other.file_);
    path_ = std::exchange(other.path_, {});
    pattern_ = std::exchange(other.pattern_, {});
    unnamed_ = std::exchange(other.unnamed_, false);
  }
  return *this;
}

TempFile::~TempFile() { Discard(); }

void TempFile::Discard() {
  (void)file_.Close();
  if (!unnamed_ && !path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

Status TempFile::Close() {
  if (!file_.IsOpen() || synced_) return {};
  VOKT_TRY(file_.Sync());
  synced_ = true;
  return {};
}

Status TempFile::Chmod(mode_t mode) {
  if (!file_.IsOpen()) return Fail(ErrnoText(EBADF));
  if (::fchmod(file_.fd(), mode & 07777) != 0) return Failf("chmod: {}", ErrnoText(errno));
  return {};
}

Status TempFile::Commit(const std::string& target) {
  VOKT_TRY(Close());
  std::string named = path_;
  if (unnamed_) {
    // A name for the instant of the rename alone.
    auto linked = LinkUnnamed(file_.fd(), [&] { return NameFromPattern(pattern_); });
    if (!linked) return PathError("rename", target, linked.error());
    named = std::move(*linked);
  }
  if (::rename(named.c_str(), target.c_str()) != 0) {
    const int err = errno;
    if (unnamed_) ::unlink(named.c_str());
    return PathError("rename", target, err);
  }
  (void)file_.Close();
  path_.clear();
  unnamed_ = false;
  return {};
}

namespace {

std::string LimitText(size_t limit) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (limit >= kMiB && limit % kMiB == 0) return fmt::format("{} MiB", limit / kMiB);
  return fmt::format("{} bytes", limit);
}

std::unexpected<Error> TooLarge(std::string_view path, size_t limit) {
  return Failf("read {}: the file is larger than the limit of {}", path, LimitText(limit));
}

// Waits until fd has data (or its end, or an error) to read; false when an interrupt came first.
bool WaitReadable(int fd) {
  const int wake = Context::InterruptFd();
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) {
        if (Interrupted()) return false;
        continue;
      }
      return true;  // the read reports what is wrong
    }
    if (wake >= 0 && fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

}  // namespace

namespace {

enum class Kinds { Any, RegularOnly };

Result<std::string> ReadWhole(const std::string& path, size_t limit, Kinds kinds) {
  // Opened without blocking: a FIFO without a writer would block the open itself, where no
  // interrupt could end it. The waiting is done by poll, which an interrupt wakes.
  const int raw = OpenRetrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (raw < 0) return PathError("open", path, errno);
  File f(raw);
  struct stat st;
  if (::fstat(raw, &st) != 0) return PathError("stat", path, errno);
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && kinds == Kinds::RegularOnly) {
    if (S_ISDIR(st.st_mode)) return PathError("read", path, EISDIR);
    return Failf("read {}: not a regular file", path);
  }
  std::string out;
  if (regular) {
    if (static_cast<uint64_t>(st.st_size) > limit) return TooLarge(path, limit);
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[64 * 1024];
  for (;;) {
    // One byte more than the room left shows a file that goes on past the limit.
    const size_t room = limit - out.size();
    const size_t want = room >= sizeof buf ? sizeof buf : room + 1;
    // A pipe, FIFO, terminal or device may have nothing yet; the wait for it is where an
    // interrupt ends the read. (A FIFO whose writer has not come yet reads as empty, so the
    // wait comes before every read, not after an EAGAIN.)
    if (!regular && !WaitReadable(raw)) return Canceled("read", path);
    const ssize_t n = ::read(raw, buf, want);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (errno == EINTR) {
        if (Interrupted()) return Canceled("read", path);
        continue;
      }
      return PathError("read", path, errno);
    }
    if (n == 0) return out;
    if (static_cast<size_t>(n) > room) return TooLarge(path, limit);
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, size_t limit) {
  return ReadWhole(path, limit, Kinds::Any);
}

Result<std::string> ReadConfigFile(const std::string& path, size_t limit) {
  return ReadWhole(path, limit, Kinds::RegularOnly);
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
