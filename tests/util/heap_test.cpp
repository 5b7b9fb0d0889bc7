// The heap as the program sets it up: large blocks (an answer of hundreds of megabytes, the
// records decoded from it) come from the heap's room for them, which is marked for huge pages,
// and a large block freed and made again is the memory freed before, its pages still there: it
// is not faulted in afresh.
#include "util/heap.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace util {
namespace {

// What a block of one size met in the child: how many of its pages were not in memory when it
// was made again (freed in between), and whether its mapping is marked for huge pages.
struct Seen {
  size_t size = 0;
  size_t pages = 0;
  size_t absent = SIZE_MAX;
  bool hugeAdvised = false;
};

// The pages of [at, at + n) that are not in memory, and how many pages the range spans. A page
// given back (unmapped, trimmed or dropped) is absent until it is touched again; one that the
// kernel moves or merges meanwhile (compaction, huge page collapse) is present throughout, so the
// count says what the heap did whatever else runs on the machine, unlike a count of page faults.
std::pair<size_t, size_t> AbsentPages(const void* at, size_t n) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + n + page - 1) & ~(page - 1);
  std::vector<unsigned char> resident((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) {
    return {resident.size(), resident.size()};
  }
  size_t absent = 0;
  for (unsigned char r : resident) absent += (r & 1) == 0 ? 1 : 0;
  return {absent, resident.size()};
}

// Whether the mapping that holds `at` carries the huge page advice ("hg" among its VmFlags).
bool HugeAdvised(const void* at) {
  const auto addr = reinterpret_cast<uintptr_t>(at);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
      inside = lo <= addr && addr < hi;
      continue;
    }
    if (inside && line.starts_with("VmFlags:")) {
      std::istringstream flags(line.substr(8));
      for (std::string f; flags >> f;) {
        if (f == "hg") return true;
      }
      return false;
    }
  }
  return false;
}

void Touch(void* p, size_t n) {
  std::memset(p, 1, n);
  asm volatile("" : : "r"(p) : "memory");  // the stores are kept
}

TEST(Heap, LargeBlocksComeFromTheRoomAndAreReusedWithoutFaults) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator takes no heap settings";
#endif
  rlimit as{};
  getrlimit(RLIMIT_AS, &as);
  std::ifstream commit("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  commit >> mode;
  if (as.rlim_cur != RLIM_INFINITY || mode == 2) {
    GTEST_SKIP() << "under a memory limit the heap keeps the allocator's own settings";
  }
  // From blocks the allocator would always take from its heap, through those it maps on their
  // own when its heap has no room left (from 32 MiB), to one beyond an answer at its limit.
  const std::vector<size_t> sizes = {size_t{16} << 20, size_t{48} << 20, size_t{288} << 20};
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    TuneHeap();
    for (size_t n : sizes) {
      Seen s{.size = n};
      void* first = std::malloc(n);
      if (first == nullptr) _exit(3);
      Touch(first, n);
      std::free(first);
      void* again = std::malloc(n);
      if (again == nullptr) _exit(3);
      std::tie(s.absent, s.pages) = AbsentPages(again, n);
      s.hugeAdvised = HugeAdvised(static_cast<char*>(again) + n / 2);
      std::free(again);
      if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) _exit(4);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<Seen> seen;
  for (Seen s; read(fds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);) seen.push_back(s);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(seen.size(), sizes.size());
  // Without transparent huge pages in the kernel there is nothing to mark.
  const bool thp = std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
  for (const Seen& s : seen) {
    SCOPED_TRACE(std::to_string(s.size >> 20) + " MiB");
    // Every page is there: the memory is the block freed before.
    EXPECT_GE(s.pages, s.size / 4096);
    EXPECT_EQ(s.absent, 0u) << "of " << s.pages << " pages";
    if (thp) {
      EXPECT_TRUE(s.hugeAdvised);
    }
  }
}

}  // namespace
}  // namespace util
