// The three checksums of object storage on one 64 MiB buffer in one run: util's (the storage
// library's vector code) beside the code they replaced, kept here only as the "before" column:
// zlib's CRC-32, and our own CRC-64/XZ (carry-less multiplication folding, and the
// slicing-by-16 tables every processor can run) and CRC-32C (the same tables). At start-up each
// "before" is checked against util's on the buffer, so the rows compare equal work.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "util/checksum.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BENCH_CRC_CLMUL 1
#endif

namespace {

namespace before {

// Slicing-by-16 tables for a reflected CRC: table s maps a byte to its contribution s bytes on.
template <class T, T Poly>
constexpr std::array<std::array<T, 256>, 16> MakeCrcTables() {
  std::array<std::array<T, 256>, 16> t{};
  for (unsigned i = 0; i < 256; ++i) {
    T c = static_cast<T>(i);
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? static_cast<T>((c >> 1) ^ Poly) : static_cast<T>(c >> 1);
    t[0][i] = c;
  }
  for (unsigned i = 0; i < 256; ++i) {
    for (size_t s = 1; s < 16; ++s)
      t[s][i] = static_cast<T>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  }
  return t;
}

constexpr auto kCrc64Tables = MakeCrcTables<uint64_t, 0xC96C5795D7870F42ULL>();
constexpr auto kCrc32cTables = MakeCrcTables<uint32_t, 0x82F63B78U>();

uint64_t LoadLe64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// The running register (no pre- or post-inversion) over data, sixteen bytes per step.
template <class T>
T CrcTableUpdate(const std::array<std::array<T, 256>, 16>& t, T crc, const unsigned char* p,
                 size_t n) {
  while (n >= 16) {
    // A 32-bit CRC covers the first four bytes only.
    const uint64_t a = LoadLe64(p) ^ static_cast<uint64_t>(crc);
    const uint64_t b = LoadLe64(p + 8);
    crc = static_cast<T>(t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^
                         t[12][(a >> 24) & 0xFF] ^ t[11][(a >> 32) & 0xFF] ^
                         t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^
                         t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^
                         t[4][(b >> 24) & 0xFF] ^ t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^
                         t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56]);
    p += 16;
    n -= 16;
  }
  while (n-- > 0) crc = static_cast<T>((crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF]);
  return crc;
}

uint64_t Crc64Table(uint64_t reg, const unsigned char* p, size_t n) {
  return CrcTableUpdate<uint64_t>(kCrc64Tables, reg, p, n);
}

#ifdef BENCH_CRC_CLMUL
// Folding with carry-less multiplication: a 128-bit block d bits before the end of what it is
// folded with is worth H·(x^(d+64) mod P) + L·(x^d mod P), in the reflected order where the
// product carries an extra x.
constexpr uint64_t XPowModP(unsigned e) {
  constexpr uint64_t normalPoly = 0x42F0E1EBA9EA3693ULL;
  uint64_t r = 1;
  for (unsigned i = 0; i < e; ++i) r = (r & (1ULL << 63)) ? (r << 1) ^ normalPoly : r << 1;
  uint64_t out = 0;
  for (int i = 0; i < 64; ++i) out |= ((r >> i) & 1) << (63 - i);
  return out;
}

constexpr uint64_t kFold128Hi = XPowModP(128 + 63);
constexpr uint64_t kFold128Lo = XPowModP(128 - 1);
constexpr uint64_t kFold512Hi = XPowModP(512 + 63);
constexpr uint64_t kFold512Lo = XPowModP(512 - 1);

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i v, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00), _mm_clmulepi64_si128(v, k, 0x11));
}

__attribute__((target("pclmul"))) inline __m128i Load128(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs n >= 64; the folded state is reduced by the table code and the tail follows it.
__attribute__((target("pclmul"))) uint64_t Crc64Clmul(uint64_t reg, const unsigned char* p,
                                                      size_t n) {
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
  __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi64_si128(static_cast<long long>(reg)));
  __m128i x1 = Load128(p + 16);
  __m128i x2 = Load128(p + 32);
  __m128i x3 = Load128(p + 48);
  p += 64;
  n -= 64;
  const __m128i k512 =
      _mm_set_epi64x(static_cast<long long>(kFold512Lo), static_cast<long long>(kFold512Hi));
  while (n >= 64) {
    x0 = _mm_xor_si128(Fold(x0, k512), Load128(p));
    x1 = _mm_xor_si128(Fold(x1, k512), Load128(p + 16));
    x2 = _mm_xor_si128(Fold(x2, k512), Load128(p + 32));
    x3 = _mm_xor_si128(Fold(x3, k512), Load128(p + 48));
    p += 64;
    n -= 64;
  }
  __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
  x = _mm_xor_si128(Fold(x, k128), x2);
  x = _mm_xor_si128(Fold(x, k128), x3);
  while (n >= 16) {
    x = _mm_xor_si128(Fold(x, k128), Load128(p));
    p += 16;
    n -= 16;
  }
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return Crc64Table(Crc64Table(0, last, 16), p, n);
}
#endif

const unsigned char* Bytes(const std::string& b) {
  return reinterpret_cast<const unsigned char*>(b.data());
}

uint64_t Crc64Folding(const std::string& b) {
#ifdef BENCH_CRC_CLMUL
  if (b.size() >= 128 && __builtin_cpu_supports("pclmul")) {
    return ~Crc64Clmul(~uint64_t{0}, Bytes(b), b.size());
  }
#endif
  return ~Crc64Table(~uint64_t{0}, Bytes(b), b.size());
}
uint64_t Crc64Tables(const std::string& b) { return ~Crc64Table(~uint64_t{0}, Bytes(b), b.size()); }
uint32_t Crc32cTables(const std::string& b) {
  return ~CrcTableUpdate<uint32_t>(kCrc32cTables, ~uint32_t{0}, Bytes(b), b.size());
}
uint32_t ZlibCrc32(const std::string& b) {
  return static_cast<uint32_t>(
      ::crc32_z(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<z_size_t>(b.size())));
}

}  // namespace before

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
void BM_Crc64Xz_BeforeFolding(benchmark::State& s) { Run(s, before::Crc64Folding); }
void BM_Crc64Xz_BeforeTables(benchmark::State& s) { Run(s, before::Crc64Tables); }
void BM_Crc32(benchmark::State& s) {
  Run(s, [](const std::string& b) { return util::Crc32(b); });
}
void BM_Crc32_BeforeZlib(benchmark::State& s) { Run(s, before::ZlibCrc32); }
void BM_Crc32c(benchmark::State& s) {
  Run(s, [](const std::string& b) { return util::Crc32c(b); });
}
void BM_Crc32c_BeforeTables(benchmark::State& s) { Run(s, before::Crc32cTables); }

BENCHMARK(BM_Crc64Xz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc64Xz_BeforeFolding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc64Xz_BeforeTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_BeforeZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32c)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32c_BeforeTables)->Unit(benchmark::kMillisecond);

// The rows measure the same checksum only if they agree.
bool SameResults() {
  const std::string& b = Buffer();
  const bool same =
      before::Crc64Folding(b) == util::Crc64Xz(b) && before::Crc64Tables(b) == util::Crc64Xz(b) &&
      before::ZlibCrc32(b) == util::Crc32(b) && before::Crc32cTables(b) == util::Crc32c(b);
  if (!same) std::fprintf(stderr, "checksum_bench: a before column disagrees with util's\n");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (!SameResults()) return EXIT_FAILURE;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
