#include "util/io.hpp"

#include <algorithm>
#include <cstring>

namespace util {

Result<size_t> StringReader::Read(std::span<char> buf) {
  size_t n = std::min(buf.size(), data_.size() - pos_);
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<int64_t> StringReader::Seek(int64_t offset, Whence whence) {
  int64_t base = whence == Whence::Start ? 0
                 : whence == Whence::Current ? static_cast<int64_t>(pos_)
                                             : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  if (target < 0) return Fail("seek: negative position");
  pos_ = std::min(static_cast<size_t>(target), data_.size());
  return target;
}

Result<std::string> ReadAll(Reader& r) {
  std::string out;
  char buf[32 * 1024];
  for (;;) {
    auto n = r.Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Result<int64_t> CopyN(Writer& w, Reader& r, int64_t n) {
  int64_t done = 0;
  char buf[32 * 1024];
  while (done < n) {
    size_t want = static_cast<size_t>(std::min<int64_t>(n - done, sizeof buf));
    auto got = r.Read(std::span<char>(buf, want));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return Fail(kEOF);  // io.CopyN reports a short source as EOF
    if (auto s = w.Write(std::string_view(buf, *got)); !s) return std::unexpected(s.error());
    done += static_cast<int64_t>(*got);
  }
  return done;
}

}  // namespace util
