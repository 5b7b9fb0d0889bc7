// Small helpers that many tests share: the keys of the test profiles, padding of expected table
// rows, counting occurrences in an output, bodies whose bytes tell their place, the status of a
// result whose value a test does not look at, and a directory of a test's own.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "util/error.hpp"

namespace testsupport {

// The keys that the end-to-end tests write into a profile and that their fake servers check the
// signature with.
inline constexpr const char* kTestAccessKey = "AKID";
inline constexpr const char* kTestSecretKey = "SECRET";

// s followed by blanks up to n bytes; a longer text is returned unchanged.
inline std::string Pad(const std::string& s, size_t n) {
  return s.size() >= n ? s : s + std::string(n - s.size(), ' ');
}

// s followed by blanks up to n code points (UTF-8 continuation bytes do not count).
inline std::string PadCodePoints(const std::string& s, size_t n) {
  size_t points = 0;
  for (unsigned char ch : s) points += (ch & 0xC0) != 0x80;
  return points >= n ? s : s + std::string(n - points, ' ');
}

// How many times needle occurs in haystack, overlapping occurrences included.
inline size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// The byte at position i of a body that tells where each part of it came from, and the first n
// such bytes.
inline char PatternByte(size_t i) { return static_cast<char>('a' + (i * 7 + i / 251) % 26); }
inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = PatternByte(i);
  return s;
}

// The result without its value.
template <class T>
util::Status StatusOf(const util::Result<T>& r) {
  if (r) return {};
  return std::unexpected(r.error());
}

// A fresh directory /tmp/<prefix>-XXXXXX for one test, removed with all it holds when the test
// ends. A fixture holds it as a member, so the directory exists before the fixture's SetUp runs.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix) {
    std::string tmpl = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
    }
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
