#include <sys/resource.h>

#include "cmd/root.hpp"
#include "util/heap.hpp"

int main(int argc, char** argv) {
  // A core file would hold the profile's keys, so the process never writes one. Only the dump
  // is off: a debugger can still attach.
  const rlimit noCore{0, 0};
  (void)setrlimit(RLIMIT_CORE, &noCore);
  util::TuneHeap();
  try {
    return vokt::cmd::Main(argc, argv);
  } catch (...) {
    vokt::cmd::printCurrentException();
    return 2;
  }
}
