#include <cstdio>

#include "cmd/root.hpp"
#include "util/exception.hpp"
#include "util/heap.hpp"

int main(int argc, char** argv) {
  util::TuneHeap();
  try {
    return vokt::cmd::Main(argc, argv);
  } catch (...) {
    std::fputs(util::CurrentExceptionText(), stderr);
    std::fputc('\n', stderr);
    return 2;
  }
}
