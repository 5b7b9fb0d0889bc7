// How the program's heap is set up, once, at the start of main.
#pragma once

namespace util {

// Freed memory is kept for reuse instead of going back to the system, large blocks come from the
// heap rather than from mappings of their own, and the heap's room for large blocks (up to 1 GiB,
// a quarter of the machine's memory at most) is marked for huge pages; under a finite limit on
// the address space or the data size, or under strict accounting of committed memory, only the
// threads' own arenas are turned off (each would reserve 64 MiB of address space).
// Call it first thing in main, before any thread starts.
void TuneHeap();

}  // namespace util
