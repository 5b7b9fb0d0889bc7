// Byte streams in the manner of the platform library: readers, writers, seekers and closers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// The texts of the two end-of-data conditions, as callers print them.
inline constexpr const char* kEOF = "EOF";
inline constexpr const char* kUnexpectedEOF = "unexpected EOF";

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to buf.size() bytes. 0 means the end of the data; an error is any other failure.
  virtual Result<size_t> Read(std::span<char> buf) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data or fails.
  virtual Status Write(std::string_view data) = 0;
};

class Closer {
 public:
  virtual ~Closer() = default;
  virtual Status Close() = 0;
};

enum class Whence { Start, Current, End };

class Seeker {
 public:
  virtual ~Seeker() = default;
  virtual Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
};

// A reader over bytes it owns.
class StringReader final : public Reader, public Seeker {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<char> buf) override;
  Result<int64_t> Seek(int64_t offset, Whence whence) override;
  size_t Remaining() const { return data_.size() - pos_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// A writer that appends to a string.
class StringWriter final : public Writer {
 public:
  Status Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

// The text of an errno value as the platform library prints it: the C library's message with a
// lower-case first letter ("no such file or directory").
std::string ErrnoText(int err);

// A file descriptor as a reader, writer, seeker and closer. Owns the descriptor unless made with
// Borrow (standard streams). Movable, not copyable; the destructor closes an owned descriptor.
class File final : public Reader, public Writer, public Seeker, public Closer {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd), owned_(true) {}
  static File Borrow(int fd);
  // open(2) with O_CLOEXEC added; errors read "open <path>: <reason>".
  static Result<File> Open(const std::string& path, int flags, unsigned mode = 0666);
  static Result<File> OpenRead(const std::string& path);  // O_RDONLY
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override;

  Result<size_t> Read(std::span<char> buf) override;  // retries EINTR
  Status Write(std::string_view data) override;       // writes all, retries EINTR and short writes
  // Writes all of data at offset by position, as Write does; the file position stays.
  Status WriteAt(std::string_view data, int64_t offset);
  Result<int64_t> Seek(int64_t offset, Whence whence) override;
  Status Close() override;  // closing a closed or borrowed file is a no-op
  Status Sync();
  Result<int64_t> Size() const;
  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string name_;
};

// The loop under the writes of util: all of data to fd, at offset by position (pwrite) when offset
// is not negative, else at the file position. A write that a signal interrupts (before or after
// part of the data went out) goes on unless giveUp, when given, says to stop. Returns 0 once all
// is written, else the errno of the write that failed (EINTR when giveUp stopped it).
int WriteFully(int fd, std::string_view data, int64_t offset = -1, bool (*giveUp)() = nullptr);

// Reads everything until the end.
Result<std::string> ReadAll(Reader& r);
// Copies exactly n bytes. A reader that ends early fails with kEOF, as io.CopyN does.
Result<int64_t> CopyN(Writer& w, Reader& r, int64_t n);

}  // namespace util
