#include <cstdio>

#include "cmd/root.hpp"
#include "util/exception.hpp"

int main(int argc, char** argv) {
  try {
    return vokt::cmd::Main(argc, argv);
  } catch (...) {
    std::fputs(util::CurrentExceptionText(), stderr);
    std::fputc('\n', stderr);
    return 2;
  }
}
