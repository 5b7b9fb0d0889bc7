// Small helpers that many tests share: the keys of the test profiles, padding of expected table
// rows, counting occurrences in an output, bodies whose bytes tell their place, the status of a
// result whose value a test does not look at, a descriptor read to its end, and directories of a
// test's own (a HOME and a working directory among them).
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// Reads a descriptor to its end, giving up when nothing happens for ten seconds (a writer that
// never comes must not hang the test).
inline std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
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

// A TempDir with a home and a working directory in it, <root>/home and <root>/work: where a test
// puts the HOME and the working directory of what it runs.
class HomeAndWork {
 public:
  explicit HomeAndWork(std::string_view prefix)
      : root_(prefix), home_(root_.path() / "home"), work_(root_.path() / "work") {
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(work_);
  }

  const std::filesystem::path& root() const { return root_.path(); }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& work() const { return work_; }

 private:
  TempDir root_;
  std::filesystem::path home_, work_;
};

// A HomeAndWork that this process runs in while it is held: HOME names its home and the working
// directory is its work, both as they were again (HOME unset again if it was) when it ends. A
// fixture holds it as a member, so both hold from before the fixture's SetUp until after its
// TearDown.
class InHomeAndWork : public HomeAndWork {
 public:
  explicit InHomeAndWork(std::string_view prefix)
      : HomeAndWork(prefix), oldCwd_(std::filesystem::current_path()) {
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    ::setenv("HOME", home().c_str(), 1);
    std::filesystem::current_path(work());
  }
  ~InHomeAndWork() {
    std::error_code ignored;
    std::filesystem::current_path(oldCwd_, ignored);
    if (oldHome_) {
      ::setenv("HOME", oldHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  InHomeAndWork(const InHomeAndWork&) = delete;
  InHomeAndWork& operator=(const InHomeAndWork&) = delete;

 private:
  std::filesystem::path oldCwd_;
  std::optional<std::string> oldHome_;
};

}  // namespace testsupport
