#include "util/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// An interrupt cancels the root context; so does anything else that ends the run.
bool Interrupted() { return Context::Background().Done(); }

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
  const int err = WriteFully(fd, data, -1, Interrupted);
  if (err == EINTR) return Canceled("write", path);
  if (err != 0) return PathError("write", path, err);
  return {};
}

Status CloseChecked(int fd, std::string_view path) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return PathError("close", path, errno);
  return {};
}

// What an in-place write puts into its file: bytes in hand, or the whole of an open file (the
// temporary file the bytes were gathered in).
struct Source {
  std::string_view data;
  int fd = -1;
};

// Writes the whole source to out; path names the target in messages.
Status WriteSource(int out, const Source& src, std::string_view path) {
  if (src.fd < 0) return WriteAll(out, src.data, path);
  std::vector<char> buf(64 * 1024);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(src.fd, buf.data(), buf.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path, errno);
    }
    if (n == 0) return {};
    VOKT_TRY(WriteAll(out, std::string_view(buf.data(), static_cast<size_t>(n)), path));
    at += n;
  }
}

// Something that is no regular file (a device, a FIFO, a terminal, what /proc/self/fd/N names):
// opened as it is and written; its mode is never touched and nothing is synced.
Status WriteInPlace(const std::string& path, const Source& src) {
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
  auto st = WriteSource(fd, src, path);
  auto closed = CloseChecked(fd, path);
  if (!st) return st;
  return closed;
}

// The mode a file that is already there ends with: its own, for it keeps what it was, unless the
// caller asks for a private file (a secret, nothing for group and others); then it is narrowed
// to that, and never loosened.
mode_t KeptMode(mode_t old, mode_t asked) {
  old &= 07777;
  return (asked & 077) == 0 ? old & asked : old;
}

// An existing regular file rewritten in its place, for when its directory takes no temporary
// file or no rename. It keeps its mode as KeptMode says; when the writer may not change the mode,
// the file keeps it unless that would leave it readable by others that the mode asked excludes
// (a secret never goes into such a file). The file is changed only once all that is settled.
Status RewriteRegularInPlace(const std::string& path, const Source& src, mode_t asked) {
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
  const mode_t mode = KeptMode(old, asked);
  if (old != mode && ::fchmod(fd, mode) != 0) {
    const int err = errno;
    if ((old & ~mode & 0044) != 0) return fail(PathError("chmod", path, err));
  }
  if (::ftruncate(fd, 0) != 0) return fail(PathError("truncate", path, errno));
  if (auto s = WriteSource(fd, src, path); !s) return fail(std::unexpected(s.error()));
  if (::fsync(fd) != 0) return fail(PathError("sync", path, errno));
  return CloseChecked(fd, path);
}

// Gives the new file fd the owner and group of the file it replaces, as far as the process may,
// and returns the mode it may then have: the rights of a group it could not keep, and a set-ID
// bit of an owner or group it could not keep, are dropped (they would go to someone else).
mode_t KeepOwner(int fd, uid_t uid, gid_t gid, mode_t mode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return mode & ~(S_ISUID | S_ISGID | 070);
  if (st.st_uid != uid || st.st_gid != gid) {
    if (::fchown(fd, uid, gid) == 0) {
      st.st_uid = uid;
      st.st_gid = gid;
    } else if (st.st_gid != gid && ::fchown(fd, static_cast<uid_t>(-1), gid) == 0) {
      st.st_gid = gid;
    }
  }
  if (st.st_uid != uid) mode &= ~S_ISUID;
  if (st.st_gid != gid) mode &= ~(S_ISGID | 070);
  return mode;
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
void RemoveStaleTemps(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (!IsTempName(std::string_view(e->d_name))) continue;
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

struct Named {
  int fd;
  std::string name;
};

// A new named temporary file in dir, 0600 and locked. A fresh name per writer: concurrent
// writers never share a temporary file, and the last rename wins with a whole file; O_EXCL makes
// a name clash a retry. The errno when the directory takes no new file.
std::expected<Named, int> CreateNamed(const std::string& dir) {
  for (int attempt = 0;; ++attempt) {
    std::string name = TempName(dir);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX);
      return Named{fd, std::move(name)};
    }
    const int err = errno;
    if ((err == EEXIST || err == EINTR) && attempt < 16) continue;
    return std::unexpected(err);
  }
}

// A file without a name that gathers what goes into a target written in place: in the directory
// of temporary files ($TMPDIR, else /tmp). The errno when none can be made.
std::expected<int, int> CreateStaging() {
  const std::string dir = TempDir();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = JoinPath(dir, "vokt-XXXXXX");
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  ::unlink(name.c_str());
  return fd;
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

std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

Result<TempFile> TempFile::Open(const std::string& target, mode_t mode, bool stage) {
  TempFile t;
  t.target_ = target;
  t.mode_ = mode & 07777;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(ErrnoText(EISDIR));
    if (!S_ISREG(st.st_mode)) {
      t.road_ = Road::InPlace;
    } else {
      t.existing_ = true;
      t.oldMode_ = st.st_mode & 07777;
      t.oldUid_ = st.st_uid;
      t.oldGid_ = st.st_gid;
      // Through a link (also /proc/self/fd/N) to a regular file: that file is the target, and
      // the link stays. A file that the links no longer lead to by name (deleted while open) can
      // only be written where it is.
      struct stat lst;
      if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = ::realpath(target.c_str(), nullptr);
        struct stat rst;
        const bool same = real != nullptr && ::stat(real, &rst) == 0 && rst.st_dev == st.st_dev &&
                          rst.st_ino == st.st_ino;
        if (same) t.target_ = real;
        std::free(real);
        if (!same) t.road_ = Road::Rewrite;
      }
    }
  }

  if (t.road_ == Road::Replace) {
    const std::string dir = DirName(t.target_);
    RemoveStaleTemps(dir);
    // Unnamed until Commit: a kill leaves nothing behind.
    if (const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
      t.file_ = File(fd);
      t.unnamed_ = true;
      (void)::flock(fd, LOCK_EX);
    } else if (auto named = CreateNamed(dir)) {
      // A file system without unnamed files: a named one, locked while it is ours, so that the
      // clean-up above never takes it from a running writer.
      t.file_ = File(named->fd);
      t.path_ = std::move(named->name);
    } else if (t.existing_ && ::faccessat(AT_FDCWD, t.target_.c_str(), W_OK, AT_EACCESS) == 0) {
      // The directory takes no new file, but the file may still be written where it is.
      t.road_ = Road::Rewrite;
    } else {
      return Fail(ErrnoText(named.error()));
    }
  }
  if (t.road_ != Road::Replace && stage) {
    auto staged = CreateStaging();
    if (!staged) return Fail(ErrnoText(staged.error()));
    t.file_ = File(*staged);
    t.unnamed_ = true;
  }
  if (t.unnamed_) t.path_ = SelfPath(t.file_.fd());
  return t;
}

Result<TempFile> TempFile::Create(const std::string& target, mode_t mode) {
  return Open(target, mode, true);
}

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  auto tmp = TempFile::Open(path, mode, false);
  if (!tmp) return Failf("create {}: {}", path, tmp.error().message());
  // Bytes in hand go straight into a target that is written in place.
  if (!tmp->file_.IsOpen()) return tmp->Deliver(data, -1);
  Status wrote = tmp->file_.Write(data);
  if (wrote) wrote = tmp->Close();
  if (!wrote) return util::Wrapf(wrote.error(), "write {}: {}", path, wrote.error());
  return tmp->Commit();
}

void TempFile::Take(TempFile& other) noexcept {
  file_ = std::move(other.file_);
  path_ = std::exchange(other.path_, {});
  target_ = std::exchange(other.target_, {});
  road_ = other.road_;
  unnamed_ = std::exchange(other.unnamed_, false);
  synced_ = std::exchange(other.synced_, false);
  existing_ = other.existing_;
  mode_ = other.mode_;
  oldMode_ = other.oldMode_;
  oldUid_ = other.oldUid_;
  oldGid_ = other.oldGid_;
}

TempFile::TempFile(TempFile&& other) noexcept { Take(other); }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    Take(other);
  }
  return *this;
}

TempFile::~TempFile() { Discard(); }

void TempFile::Discard() {
  // The name goes while the lock still holds it for us.
  if (!unnamed_ && !path_.empty()) ::unlink(path_.c_str());
  (void)file_.Close();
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
  mode_ = mode & 07777;
  if (::fchmod(file_.fd(), mode_) != 0) return Failf("chmod: {}", ErrnoText(errno));
  return {};
}

Status TempFile::Commit() {
  if (!file_.IsOpen()) return Fail(ErrnoText(EBADF));
  VOKT_TRY(Deliver({}, file_.fd()));
  (void)file_.Close();
  path_.clear();
  unnamed_ = false;
  return {};
}

Status TempFile::Deliver(std::string_view data, int fd) {
  const Source src{data, fd};
  switch (road_) {
    case Road::InPlace: return WriteInPlace(target_, src);
    case Road::Rewrite: return RewriteRegularInPlace(target_, src, mode_);
    case Road::Replace: break;
  }
  return Replace();
}

// Gives a file that replaces the target its final mode and owner: the mode asked for a new file,
// the one the old file keeps (and its owner) for a file already there.
Status TempFile::Dress(int fd) const {
  mode_t mode = mode_;
  if (existing_) mode = KeepOwner(fd, oldUid_, oldGid_, KeptMode(oldMode_, mode_));
  if (::fchmod(fd, mode) != 0) return PathError("chmod", target_, errno);
  return {};
}

Status TempFile::Replace() {
  const int fd = file_.fd();
  const std::string dir = DirName(target_);
  // Mode and owner before the sync, so that they last with the data.
  VOKT_TRY(Dress(fd));
  if (::fsync(fd) != 0) return PathError("sync", target_, errno);
  std::string name = path_;
  File copy;
  if (unnamed_) {
    if (auto linked = LinkUnnamed(fd, [&] { return TempName(dir); })) {
      name = std::move(*linked);
    } else {
      // The unnamed file cannot be given a name here (no /proc, no right to link a descriptor):
      // a named copy of it takes its place.
      auto named = CreateNamed(dir);
      if (!named) return PathError("create", target_, named.error());
      copy = File(named->fd);
      name = std::move(named->name);
      Status st = WriteSource(copy.fd(), Source{{}, fd}, target_);
      if (st) st = Dress(copy.fd());
      if (st) st = copy.Sync();
      if (!st) {
        ::unlink(name.c_str());
        return st;
      }
    }
  }
  if (::rename(name.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    // The name goes; the file stays open, and ours, without one.
    ::unlink(name.c_str());
    if (!unnamed_) {
      unnamed_ = true;
      path_ = SelfPath(fd);
    }
    // A file that may be written but not replaced (a sticky directory, a file mounted on its
    // own) is written where it is.
    if (existing_ && (err == EPERM || err == EACCES || err == EBUSY)) {
      if (RewriteRegularInPlace(target_, Source{{}, fd}, mode_)) return {};
    }
    return PathError("rename", target_, err);
  }
  SyncDir(dir);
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
// wake is the root context's cancel event.
bool WaitReadable(int fd, int wake) {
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
  std::optional<Context::CancelEvent> canceled;
  if (!regular) canceled.emplace(Context::Background());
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
    if (!regular && !WaitReadable(raw, canceled->fd())) return Canceled("read", path);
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
    VOKT_TRY(MkdirAll(path.substr(0, parentEnd), mode));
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

std::string TempDir() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && *env != '\0' ? env : "/tmp";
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
