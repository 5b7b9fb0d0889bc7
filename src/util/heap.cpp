#include "util/heap.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace util {

namespace {

// The heap is given its room for large blocks at once: room for the largest answer read whole
// (256 MiB) and the records decoded from it, or for the buffers of an archive. The room is marked
// for huge pages: a page of 2 MiB is faulted in once where 512 pages of 4 KiB would each be
// faulted in on their own, and a fault costs more than the work done in the page. A block the
// heap can hold comes from it rather than from a mapping of its own, and goes back to it when
// freed, so a block made again (the next page of a pager) is not faulted in afresh; a room that
// held only part of an answer would leave the rest to mappings made, faulted in and dropped for
// each block, at a cost per row that grows with the page. Nothing of the room is touched here: a
// command that builds nothing large touches no more of it than its first pages.
void ReserveHeap() {
  // A quarter of the machine's memory at most, so that the one growth that makes the room is
  // never refused for its size.
  size_t room = size_t{1} << 30;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    room = std::min(room, static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize));
  }
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  constexpr int kDefaultMmapMax = 65536;  // the allocator's own count of blocks mapped alone
  if (room < 2 * kHuge) return;
  // A free at the top of the heap keeps the room instead of giving it back.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(2 * room, INT_MAX)));
  // One block of the room's size, taken from the heap whatever it already holds, makes the heap
  // grow to hold it; freed, it is the room.
  mallopt(M_MMAP_MAX, 0);
  void* volatile grow = std::malloc(room);
  mallopt(M_MMAP_MAX, kDefaultMmapMax);
  if (grow == nullptr) return;
  const auto low = reinterpret_cast<uintptr_t>(grow);
  std::free(grow);
  // A heap that could not grow in place holds its room in a mapping of its own, which is left
  // unmarked.
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end == static_cast<uintptr_t>(-1) || low + room > end) return;
  const uintptr_t begin = (low + kHuge - 1) & ~(kHuge - 1);
  if (begin >= end) return;
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Under a limit on the address space or the data size, or where the system counts every page a
// program may write against a limit of its own (vm.overcommit_memory 2), room the heap keeps is
// room that a later mapping (libcurl and the libraries it loads on the first request, the
// threads' stacks) may not get: a tuning never turns a run that fits into one that fails, so the
// heap keeps the allocator's defaults, and all threads share the one arena.
bool Limited() {
  for (auto resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
  }
  const int fd = open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char mode = 0;
  const bool strict = read(fd, &mode, 1) == 1 && mode == '2';
  close(fd);
  return strict;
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

namespace {

// Whole huge pages, so that a mapping the system moves as it grows can keep its huge pages.
size_t MappedSize(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  return (bytes + kHuge - 1) / kHuge * kHuge;
}

void* Map(size_t bytes) {
  void* p =
      mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Filled from the start, a page at a time: huge pages fault in once for 512 small ones.
  (void)madvise(p, MappedSize(bytes), MADV_HUGEPAGE);
  return p;
}

}  // namespace

void* Block::Resize(void* p, size_t old, size_t bytes) {
  if (bytes < kMapAt) {
    // Blocks only grow, so the old one is from the heap too.
    void* grown = std::realloc(p, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  if (p == nullptr || old < kMapAt) {
    void* mapped = Map(bytes);
    if (p != nullptr) std::memcpy(mapped, p, old);
    std::free(p);
    return mapped;
  }
  void* moved = mremap(p, MappedSize(old), MappedSize(bytes), MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  return moved;
}

void Block::Trim(size_t bytes) {
  if (p_ == nullptr || bytes_ < kMapAt) return;
  const size_t keep = MappedSize(std::max(bytes, kMapAt)), had = MappedSize(bytes_);
  if (keep >= had) return;
  if (munmap(static_cast<char*>(p_) + keep, had - keep) == 0) bytes_ = keep;
}

size_t Block::Held(size_t bytes) { return bytes < kMapAt ? bytes : MappedSize(bytes); }

void Block::Free(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kMapAt) {
    std::free(p);
  } else {
    munmap(p, MappedSize(bytes));
  }
}

}  // namespace util
