// How the program's heap is set up, once, at the start of main.
#pragma once

#include <cstddef>
#include <utility>

namespace util {

// Freed memory is kept for reuse instead of going back to the system, large blocks come from the
// heap rather than from mappings of their own, and the heap's room for large blocks (up to 1 GiB,
// a quarter of the machine's memory at most) is marked for huge pages; under a finite limit on
// the address space or the data size, or under strict accounting of committed memory, only the
// threads' own arenas are turned off (each would reserve 64 MiB of address space).
// Call it first thing in main, before any thread starts.
void TuneHeap();

// Memory taken whole, beside the heap's tuning above, which it follows: a block under kMapAt is
// the heap's (from its room for large blocks, marked for huge pages, and back to it when freed);
// a block of kMapAt or more is a mapping of its own, in whole huge pages and marked for them,
// which grows and shrinks where it stands or is moved by the system, never copied, and goes back
// to the system when freed. Throws std::bad_alloc.
class Block {
 public:
  Block() = default;
  Block(void* p, size_t bytes) : p_(p), bytes_(bytes) {}
  Block(Block&& o) noexcept : p_(std::exchange(o.p_, nullptr)), bytes_(o.bytes_) {}
  Block& operator=(Block&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(bytes_, o.bytes_);
    return *this;
  }
  ~Block() { Free(p_, bytes_); }

  static constexpr size_t kMapAt = size_t{1} << 20;

  void* get() const { return p_; }
  // What it holds of the memory: a mapping holds whole huge pages.
  size_t bytes() const { return Held(bytes_); }
  static size_t Held(size_t bytes);
  // Gives back what lies past the first `bytes`, where that can be done in place.
  void Trim(size_t bytes);

  // A block of `bytes` that holds what `p` (of `old` bytes, or null) held, in its place.
  static void* Resize(void* p, size_t old, size_t bytes);
  static void Free(void* p, size_t bytes);

 private:
  void* p_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace util
