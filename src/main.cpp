#include <malloc.h>

#include <cstdio>

#include "cmd/root.hpp"
#include "util/exception.hpp"

int main(int argc, char** argv) {
  // Freed memory is kept for the next request instead of going back to the system: a pager
  // builds buffers of the same sizes on every turn, and a page handed back is a page faulted in
  // again, which costs more here than the work done in it. Large blocks come from the same heap
  // rather than from mappings of their own for the same reason.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  try {
    return vokt::cmd::Main(argc, argv);
  } catch (...) {
    std::fputs(util::CurrentExceptionText(), stderr);
    std::fputc('\n', stderr);
    return 2;
  }
}
