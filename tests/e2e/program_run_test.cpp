// The runner of the tests' programs (tests/support/process.cpp): what it reports of a run is the
// program's own, whatever the test process holds when it starts it.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstring>

#include "support/process.hpp"

namespace {

using testsupport::RunResult;

// A child forked from the test process holds a copy of its pages until it runs the program, and
// the kernel counts that copy into the child's peak: a test holding memory would measure itself.
// The program is a small one of the system's, whose peak no sanitizer of this build inflates.
TEST(ProgramRun, ThePeakIsTheProgramsOwnWhateverTheTestHolds) {
  constexpr size_t kHeld = size_t{256} << 20;
  void* held = mmap(nullptr, kHeld, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(held, MAP_FAILED);
  std::memset(held, 1, kHeld);
  const RunResult r = testsupport::RunProgram("/bin/true", {}, {});
  munmap(held, kHeld);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(r.peak_rss_kb, 0);
  EXPECT_LT(r.peak_rss_kb, long(kHeld / 1024 / 2))
      << "peak " << r.peak_rss_kb << " KiB while the test held " << (kHeld >> 20) << " MiB";
}

TEST(ProgramRun, AProgramThatCannotBeStartedEndsWith127) {
  const RunResult r = testsupport::RunProgram("/nonexistent/program", {}, {});
  EXPECT_EQ(r.status, 127);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.timed_out);
}

}  // namespace
