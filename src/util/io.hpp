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

// Reads everything until the end.
Result<std::string> ReadAll(Reader& r);
// Copies exactly n bytes. A reader that ends early fails with kEOF, as io.CopyN does.
Result<int64_t> CopyN(Writer& w, Reader& r, int64_t n);

}  // namespace util
