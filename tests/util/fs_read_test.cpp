// ReadFile: the limit of what is read whole, pipes and FIFOs read to their end, and the
// interrupt that ends a wait for data that does not come. ReadConfigFile: regular files only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/helpers.hpp"
#include "util/context.hpp"
#include "util/exception.hpp"
#include "util/fs.hpp"

namespace util {
namespace {

class ReadWhole : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& text) const {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  testsupport::TempDir tmp_{"vokt-fsr"};
  std::string dir_ = tmp_.path().string();
};

std::string Text(const Result<std::string>& r) { return r ? *r : "<" + r.error().message() + ">"; }

// Up to the limit a file is read; one byte more fails with the file and the limit named, whether
// its size is known beforehand (a regular file) or only found while reading.
TEST_F(ReadWhole, TheLimitIsNamedWithTheFile) {
  const size_t kMiB = size_t{1} << 20;
  const std::string at = Make("at", std::string(kMiB, 'a'));
  const std::string over = Make("over", std::string(kMiB + 1, 'a'));
  EXPECT_EQ(ReadFile(at, kSettingsFileLimit).value().size(), kMiB);
  EXPECT_EQ(Text(ReadFile(over, kSettingsFileLimit)),
            "<read " + over + ": the file is larger than the limit of 1 MiB>");
  EXPECT_EQ(ReadFile(over).value().size(), kMiB + 1);  // no limit asked, none applied
  struct Case {
    std::string path;
    size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"/dev/zero", kSettingsFileLimit,
       "<read /dev/zero: the file is larger than the limit of 1 MiB>"},
      {"/dev/zero", kDocumentFileLimit,
       "<read /dev/zero: the file is larger than the limit of 64 MiB>"},
      // A file whose size says nothing (0 here) is still measured by what it gives.
      {"/proc/self/status", 10,
       "<read /proc/self/status: the file is larger than the limit of "
       "10 bytes>"},
      {"/dev/null", 0, ""},
      {at, 0, "<read " + at + ": the file is larger than the limit of 0 bytes>"},
      {dir_ + "/missing", 10, "<open " + dir_ + "/missing: no such file or directory>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ReadFile(c.path, c.limit)), c.want) << c.path;
}

// A pipe (what "-f <(cmd)" names) and a FIFO are read to their end: data already waiting after
// the writer left, data that comes later, a writer that opens the FIFO only after the reader.
TEST_F(ReadWhole, PipesAndFifosAreReadToTheirEnd) {
  {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], "left behind", 11), 11);
    ::close(fds[1]);
    EXPECT_EQ(Text(ReadFile("/proc/self/fd/" + std::to_string(fds[0]), 100)), "left behind");
    ::close(fds[0]);
  }
  {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([w = fds[1]] {
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)!::write(w, "part;", 5);
      }
      ::close(w);
    });
    EXPECT_EQ(Text(ReadFile("/dev/fd/" + std::to_string(fds[0]), 100)), "part;part;part;");
    writer.join();
    ::close(fds[0]);
  }
  {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      (void)!::write(w, "late", 4);
      ::close(w);
    });
    EXPECT_EQ(Text(ReadFile(fifo, 100)), "late");
    writer.join();
    // A writer beyond the limit is cut off; its writes fail once the reader is gone.
    ::signal(SIGPIPE, SIG_IGN);
    std::thread flood([&] {
      const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      const std::string block(4096, 'f');
      while (::write(w, block.data(), block.size()) > 0) {
      }
      ::close(w);
    });
    EXPECT_EQ(Text(ReadFile(fifo, 10000)),
              "<read " + fifo + ": the file is larger than the limit of 10000 bytes>");
    flood.join();
  }
}

// A configuration file is read only when it is a regular file, also through a link; a FIFO (with
// or without a writer), a device or a directory is refused at once, and a FIFO keeps what its
// writer put into it.
TEST_F(ReadWhole, ConfigurationFilesAreReadOnlyWhenRegular) {
  const std::string plain = Make("plain.yaml", "region: cn-bj\n");
  const std::string big = Make("big.yaml", std::string(101, '#'));
  const std::string fifo = dir_ + "/fifo";
  const std::string fed = dir_ + "/fed";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
  // Both ends held open by the test: a writer is there and data waits.
  const int held = ::open(fed.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, "waiting", 7), 7);
  for (const auto& [name, to] : {std::pair<const char*, std::string>{"to-plain", "plain.yaml"},
                                 {"to-fifo", "fifo"},
                                 {"to-dangling", "missing"}}) {
    ASSERT_EQ(::symlink(to.c_str(), (dir_ + "/" + name).c_str()), 0);
  }
  const std::string refused = ": not a regular file>";
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {plain, "region: cn-bj\n"},
      {dir_ + "/to-plain", "region: cn-bj\n"},
      {big, "<read " + big + ": the file is larger than the limit of 100 bytes>"},
      {fifo, "<read " + fifo + refused},
      {fed, "<read " + fed + refused},
      {dir_ + "/to-fifo", "<read " + dir_ + "/to-fifo" + refused},
      {"/dev/null", "<read /dev/null" + refused},
      {"/dev/zero", "<read /dev/zero" + refused},
      {dir_, "<read " + dir_ + ": is a directory>"},
      {dir_ + "/to-dangling", "<open " + dir_ + "/to-dangling: no such file or directory>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ReadConfigFile(c.path, 100)), c.want) << c.path;
  char buf[16];
  EXPECT_EQ(::read(held, buf, sizeof buf), 7);
  ::close(held);
}

// The child side of the interrupt test: waits for a FIFO that nobody writes, on the main thread
// or on another one, and reports the outcome on fd `out`.
[[noreturn]] void ReadFifoUntilInterrupted(const std::string& fifo, bool onThread, int out) {
  Context::InstallSignalHandlers();
  std::string text;
  auto read = [&] { text = Text(ReadFile(fifo, 100)); };
  if (onThread) {
    std::thread t(read);
    t.join();
  } else {
    read();
  }
  (void)!::write(out, text.data(), text.size());
  ::_exit(0);
}

// An interrupt ends the wait for a FIFO without a writer at once, on whichever thread waits,
// with "context canceled" (the alarm that would otherwise end the process never comes into it).
TEST_F(ReadWhole, AnInterruptEndsTheWaitForAFifo) {
  const std::string fifo = dir_ + "/quiet";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (bool onThread : {false, true}) {
    SCOPED_TRACE(onThread ? "on a thread" : "on the main thread");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ReadFifoUntilInterrupted(fifo, onThread, fds[1]);
    }
    ::close(fds[1]);
    // Waiting: the child holds the FIFO open (it opens without blocking) and sleeps.
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
      std::error_code ec;
      for (const auto& e :
           std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(e.path(), lec) == fifo) waiting = true;
      }
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting);
    ::kill(pid, SIGINT);
    std::string got;
    char buf[256];
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (got.empty()) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got, "<read " + fifo + ": context canceled>");
  }
}

// What the outermost catches say, and the last resort of a thread.
TEST(Exceptions, TheTextOfWhatWasThrown) {
  auto textOf = [](auto thrower) -> std::string {
    try {
      thrower();
    } catch (...) {
      return CurrentExceptionText();
    }
    return "<nothing thrown>";
  };
  EXPECT_EQ(textOf([] { throw std::bad_alloc(); }), "out of memory");
  EXPECT_EQ(textOf([] { throw std::bad_array_new_length(); }), "out of memory");
  EXPECT_EQ(textOf([] { throw std::runtime_error("library failure"); }), "library failure");
  EXPECT_EQ(textOf([] { throw 42; }), "unknown exception");

  // The last resort: the text on standard error and status 2.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    try {
      throw std::bad_alloc();
    } catch (...) {
      ExitOnCurrentException();
    }
  }
  ::close(fds[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    err.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(err, "out of memory\n");
}

}  // namespace
}  // namespace util
