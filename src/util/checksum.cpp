#include "util/checksum.hpp"

#include <isa-l/crc.h>
#include <isa-l/crc64.h>

#include <algorithm>
#include <cstddef>

#include "ondemand/lazy_library.hpp"

// The three checksums come from the storage library, which picks the vector code the processor
// has (carry-less multiplication, the CRC-32C instruction) at its first call. Its CRC-32 and
// CRC-64 take and give finished values as ours do; its CRC-32C works on the bare register.
//
// The library is loaded at the first checksum, as libcurl and OpenSSL are at their first use:
// mapping and binding it at every start would cost each command a sixth of a millisecond, and
// only transfers and packing ever need it.

namespace util {

namespace {

const unsigned char* Bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// CRC combination by the zeros operator over GF(2) (the method of zlib's crc32_combine): apply
// lenB zero bytes to crcA, then xor crcB. Reflected CRCs whose init and xorout are equal (all
// ones here) cancel them out, so the plain operator applies to the finished values.
uint64_t Gf2Times(const uint64_t* mat, uint64_t vec) {
  uint64_t sum = 0;
  for (; vec != 0; vec >>= 1, ++mat) {
    if (vec & 1) sum ^= *mat;
  }
  return sum;
}

void Gf2Square(uint64_t* square, const uint64_t* mat, int width) {
  for (int n = 0; n < width; ++n) square[n] = Gf2Times(mat, mat[n]);
}

uint64_t CombineReflected(uint64_t crcA, uint64_t crcB, uint64_t lenB, uint64_t poly, int width) {
  if (lenB == 0) return crcA;
  uint64_t even[64];
  uint64_t odd[64];
  // The operator for one zero bit.
  odd[0] = poly;
  uint64_t row = 1;
  for (int n = 1; n < width; ++n) {
    odd[n] = row;
    row <<= 1;
  }
  Gf2Square(even, odd, width);  // two zero bits
  Gf2Square(odd, even, width);  // four zero bits
  do {
    Gf2Square(even, odd, width);
    if (lenB & 1) crcA = Gf2Times(even, crcA);
    lenB >>= 1;
    if (lenB == 0) break;
    Gf2Square(odd, even, width);
    if (lenB & 1) crcA = Gf2Times(odd, crcA);
    lenB >>= 1;
  } while (lenB != 0);
  return crcA ^ crcB;
}

struct Isal {
  decltype(&crc32_gzip_refl) crc32 = nullptr;
  decltype(&crc32_iscsi) crc32c = nullptr;
  decltype(&crc64_ecma_refl) crc64 = nullptr;
};

constexpr ondemand::Binding<Isal> kIsalFunctions[] = {
    ondemand::Bind<&Isal::crc32>("crc32_gzip_refl"),
    ondemand::Bind<&Isal::crc32c>("crc32_iscsi"),
    ondemand::Bind<&Isal::crc64>("crc64_ecma_refl"),
};

// Debian's soname of the library the build found (libisal2).
constinit ondemand::LazyLibrary<Isal> gIsal("libisal.so.2", kIsalFunctions);

// A checksum has no way to hand an error to its caller, so a library or function that cannot be
// found ends the process with a message naming it, as the OpenSSL stubs do.
const Isal& Library() { return gIsal.GetOrDie(); }

}  // namespace

Status LoadChecksums() {
  auto library = gIsal.Get();
  if (!library) return std::unexpected(Error(ondemand::Describe(library.error()), library.error()));
  return Ok();
}

uint32_t Crc32(std::string_view data, uint32_t crc) {
  return Library().crc32(crc, Bytes(data), data.size());
}

uint32_t Crc32c(std::string_view data, uint32_t crc) {
  // The register is the finished value inverted; the length is an int, so long data goes in
  // pieces. The function only reads the buffer it takes as writable.
  const auto crc32c = Library().crc32c;
  uint32_t reg = ~crc;
  while (!data.empty()) {
    const size_t chunk = std::min<size_t>(data.size(), size_t{1} << 30);
    reg = crc32c(const_cast<unsigned char*>(Bytes(data)), static_cast<int>(chunk), reg);
    data.remove_prefix(chunk);
  }
  return ~reg;
}

uint64_t Crc64Xz(std::string_view data, uint64_t crc) {
  return Library().crc64(crc, Bytes(data), data.size());
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lenB) {
  return static_cast<uint32_t>(CombineReflected(crcA, crcB, lenB, 0xEDB88320u, 32));
}

}  // namespace util
