#include "util/heap.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace util {

namespace {

// The heap is given its room for large blocks (an answer of some megabytes, the records decoded
// from it, the buffers of an archive) at once, and that room is marked for huge pages: a page of
// 2 MiB is faulted in once where 512 pages of 4 KiB would each be faulted in on their own, and a
// fault costs more than the work done in the page. Nothing is touched here: a command that
// builds nothing large stays in the small blocks below the room.
void ReserveHeap() {
  constexpr size_t kRoom = size_t{64} << 20;
  constexpr size_t kUsualPad = size_t{128} << 10;  // the allocator's own margin
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // A free at the top of the heap keeps the room instead of giving it back.
  mallopt(M_TRIM_THRESHOLD, 2 * kRoom);
  const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  // One block beyond what the heap holds makes it grow by the room; freed, it joins the room.
  // Only this growth asks for the room: under a limit on the data size it fails alone, and
  // later growth asks for no more than it needs.
  mallopt(M_TOP_PAD, kRoom);
  void* volatile grow = std::malloc(256 << 10);
  std::free(grow);
  mallopt(M_TOP_PAD, kUsualPad);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (start == static_cast<uintptr_t>(-1) || end == static_cast<uintptr_t>(-1) ||
      end < start + kRoom) {
    return;
  }
  const uintptr_t begin = (end - kRoom + kHuge - 1) & ~(kHuge - 1);
  if (begin >= end) return;
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Under a limit on the address space or the data size, room the heap keeps is room that a
// later mapping (libcurl and the libraries it loads on the first request) may not get: a tuning
// never turns a run that fits into one that fails, so the heap keeps the allocator's defaults,
// and all threads share the one arena.
bool Limited() {
  for (auto resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

}  // namespace

void TuneHeap() {
  if (Limited()) {
    // Nor does a thread get an arena of its own: each reserves 64 MiB of address space, which
    // alone can take the room of the libraries a request loads.
    mallopt(M_ARENA_MAX, 1);
    return;
  }
  // A pager builds buffers of the same sizes on every turn, and a page handed back is a page
  // faulted in again, which costs more here than the work done in it. Large blocks come from the
  // same heap rather than from mappings of their own for the same reason.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ReserveHeap();
}

}  // namespace util
