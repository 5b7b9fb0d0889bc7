// Packing alone, as a whole process, for bench/pack:
//
//   pack_driver DIR ARCHIVE [WORKERS]
//
// packs DIR into ARCHIVE (created or truncated) as `vokt code upload` packs it, with WORKERS
// compressing threads (default: one per CPU the process may use). Exit status 0 on success; the
// error on standard error otherwise. The heap is set up as the program sets up its own.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmd/code/code.hpp"
#include "util/heap.hpp"

int main(int argc, char** argv) {
  util::TuneHeap();
  if (argc < 3) {
    std::fprintf(stderr, "usage: pack_driver DIR ARCHIVE [WORKERS]\n");
    return 2;
  }
  const unsigned workers =
      argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : util::ZipTreeWorkers();
  auto out = util::File::Open(argv[2], O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (!out) {
    std::fprintf(stderr, "%s\n", out.error().message().c_str());
    return 1;
  }
  if (auto st = vokt::cmd::code::compressDirToZip(argv[1], *out, {.workers = workers}); !st) {
    std::fprintf(stderr, "%s\n", st.error().message().c_str());
    return 1;
  }
  if (auto st = out->Close(); !st) {
    std::fprintf(stderr, "%s\n", st.error().message().c_str());
    return 1;
  }
  return 0;
}
