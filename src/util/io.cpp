/*
 * Gives in-memory text and file descriptors one streaming interface, with errors returned as
 * values that carry the operation, the file name when known and the reason. ReadAll and CopyN work
 * on the abstract reader and writer, so they serve strings and files alike. Both write calls of
 * File go through WriteFully, which carries on after short writes and interruptions. A File holds
 * a descriptor and a flag for whether it owns it; moves hand both over, and a descriptor of -1
 * marks a closed file that the other calls check for first.
 */
#include "util/io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace util {

// At the end n is 0, the signal for end of data. The subtraction cannot wrap, because Seek keeps
// pos_ within the data.
Result<size_t> StringReader::Read(std::span<char> buf) {
  size_t n = std::min(buf.size(), data_.size() - pos_);
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<int64_t> StringReader::Seek(int64_t offset, Whence whence) {
  int64_t base = whence == Whence::Start     ? 0
                 : whence == Whence::Current ? static_cast<int64_t>(pos_)
                                             : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  if (target < 0) return Fail("seek: negative position");
  // The position stops at the end, while the caller gets the target it asked for: with 10 bytes,
  // seeking to 25 from the start returns 25, and the next Read returns 0.
  pos_ = std::min(static_cast<size_t>(target), data_.size());
  return target;
}

Result<std::string> ReadAll(Reader& r) {
  std::string out;
  char buf[32 * 1024];
  for (;;) {
    VOKT_ASSIGN_OR_RETURN(size_t n, r.Read(buf));
    if (n == 0) return out;
    out.append(buf, n);
  }
}

Result<int64_t> CopyN(Writer& w, Reader& r, int64_t n) {
  int64_t done = 0;
  char buf[32 * 1024];
  while (done < n) {
    // Never asks for more than is still due, so the reader is not drawn past n: for 70000 bytes,
    // full reads take 32768, 32768 and 4464. An n of zero or less reads nothing.
    size_t want = static_cast<size_t>(std::min<int64_t>(n - done, sizeof buf));
    VOKT_ASSIGN_OR_RETURN(size_t got, r.Read(std::span<char>(buf, want)));
    if (got == 0) return Fail(kEOF);  // io.CopyN reports a short source as EOF
    VOKT_TRY(w.Write(std::string_view(buf, got)));
    done += static_cast<int64_t>(got);
  }
  return done;
}

int WriteFully(int fd, std::string_view data, int64_t offset, bool (*giveUp)()) {
  while (!data.empty()) {
    const ssize_t n = offset < 0
                          ? ::write(fd, data.data(), data.size())
                          : ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno != EINTR) return errno;
      if (giveUp != nullptr && giveUp()) return EINTR;
      continue;
    }
    data.remove_prefix(static_cast<size_t>(n));
    // The offset moves with the data still to be written; a negative one must stay negative, since
    // it selects write over pwrite on each turn.
    if (offset >= 0) offset += n;
    // A signal that comes once part of the data is written ends the write with a short count,
    // not with EINTR; the next write would wait again.
    if (!data.empty() && giveUp != nullptr && giveUp()) return EINTR;
  }
  return 0;
}

std::string ErrnoText(int err) {
  char buf[256];
  // The GNU strerror_r returns the message, possibly not in buf.
  std::string s = ::strerror_r(err, buf, sizeof buf);
  // "No such file or directory" loses its capital, but a text that begins with two capitals is
  // taken for an abbreviation and kept.
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

// With owned_ false, Close and the destructor forget the descriptor without closing it.
File File::Borrow(int fd) {
  File f;
  f.fd_ = fd;
  f.owned_ = false;
  return f;
}

Result<File> File::Open(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failf("open {}: {}", path, ErrnoText(errno));
  File f(fd);
  f.name_ = path;
  return f;
}

Result<File> File::OpenRead(const std::string& path) { return Open(path, O_RDONLY); }

// The source is left with -1 and no ownership, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    (void)Close();
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    name_ = std::move(other.name_);
  }
  return *this;
}

File::~File() { (void)Close(); }

namespace {
std::unexpected<Error> FileError(const char* op, const std::string& name, int err) {
  if (name.empty()) return Failf("{}: {}", op, ErrnoText(err));
  return Failf("{} {}: {}", op, name, ErrnoText(err));
}
}  // namespace

Result<size_t> File::Read(std::span<char> buf) {
  if (fd_ < 0) return Fail("read: file already closed");
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return FileError("read", name_, errno);
  }
}

Status File::Write(std::string_view data) {
  if (fd_ < 0) return Fail("write: file already closed");
  if (const int err = WriteFully(fd_, data); err != 0) return FileError("write", name_, err);
  return {};
}

// The offset must not be negative: WriteFully would take it as a request to write at the file
// position.
Status File::WriteAt(std::string_view data, int64_t offset) {
  if (fd_ < 0) return Fail("write: file already closed");
  if (const int err = WriteFully(fd_, data, offset); err != 0) {
    return FileError("write", name_, err);
  }
  return {};
}

Result<int64_t> File::Seek(int64_t offset, Whence whence) {
  if (fd_ < 0) return Fail("seek: file already closed");
  int w = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), w);
  if (r < 0) return FileError("seek", name_, errno);
  return static_cast<int64_t>(r);
}

Status File::Close() {
  if (fd_ < 0) return {};
  // Cleared before the close, so that a second call is a no-op even if this one fails.
  int fd = std::exchange(fd_, -1);
  if (!owned_) return {};
  owned_ = false;
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return FileError("close", name_, errno);
  return {};
}

Status File::Sync() {
  if (fd_ < 0) return Fail("sync: file already closed");
  if (::fsync(fd_) != 0) return FileError("sync", name_, errno);
  return {};
}

Result<int64_t> File::Size() const {
  struct stat st;
  if (fd_ < 0) return Fail("stat: file already closed");
  if (::fstat(fd_, &st) != 0) return FileError("stat", name_, errno);
  return static_cast<int64_t>(st.st_size);
}

}  // namespace util
