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

#if defined(__SANITIZE_THREAD__)
// The ThreadSanitizer build reads its options from here, as the tests run the program with an
// environment of their own: the first race report ends the process with status 66, so that no
// report passes unseen behind a status the program chose itself. The sanitizer's pause at the
// exit, which lets threads still running meet it, is left out: by then every thread is joined
// but a release check the run abandons, and that pause would only add a second to every run.
extern "C" const char* __tsan_default_options() {
  return "halt_on_error=1:exitcode=66:second_deadlock_stack=1:atexit_sleep_ms=0";
}
#endif
