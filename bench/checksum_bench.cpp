// Checksums of a 64 MiB buffer in one run: CRC-64/XZ as object storage checks every transfer with
// (the folding code the processor picks, and the table code every processor has) beside zlib's
// CRC-32 and our CRC-32C over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "util/checksum.hpp"

namespace {

const std::string& Buffer() {
  static const std::string buf = [] {
    std::string b(64 << 20, '\0');
    std::mt19937_64 rng(1);
    for (size_t i = 0; i + 8 <= b.size(); i += 8) {
      const uint64_t v = rng();
      b.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
    }
    return b;
  }();
  return buf;
}

template <class F>
void Run(benchmark::State& state, F f) {
  const std::string& b = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(f(b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(b.size()));
}

void BM_Crc64Xz(benchmark::State& s) {
  Run(s, [](const std::string& b) { return util::Crc64Xz(b); });
}
void BM_Crc64XzPortable(benchmark::State& s) {
  Run(s, [](const std::string& b) { return util::Crc64XzPortable(b); });
}
void BM_ZlibCrc32(benchmark::State& s) {
  Run(s, [](const std::string& b) {
    return ::crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
  });
}
void BM_Crc32c(benchmark::State& s) {
  Run(s, [](const std::string& b) { return util::Crc32c(b); });
}

BENCHMARK(BM_Crc64Xz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc64XzPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32c)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
