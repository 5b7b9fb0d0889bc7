/*
 * Turns a byte size into a part size and a count, with no I/O and no state. The size is settled
 * first and the count derived from it, so the last part may be shorter.
 */
#include "services/kvq/part_layout.hpp"

#include <cmath>

namespace services::kvq {
namespace {

constexpr int64_t kMiB = 1048576;
constexpr int64_t kMaxParts = 10000;
constexpr int64_t kCopyPartSize = 12582912;

int64_t RoundUpMiB(int64_t v) { return (v + kMiB - 1) / kMiB * kMiB; }
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

PartLayout UploadLayout(int64_t fileSize, int64_t multipartSize, int64_t addend) {
  PartLayout l;
  // multipartSize must be above 0: a 0 stays 0 here and the next line would divide by it.
  l.PartSize = RoundUpMiB(multipartSize);
  l.Count = CeilDiv(fileSize, l.PartSize);
  if (l.Count > kMaxParts) {
    // For 20,000 MiB at 1 MiB parts, addend 9,999 gives 2 MiB and 10,000 parts; 10,001 tips the
    // quotient to 2,097,153 bytes, which gives 3 MiB and 6,667 parts.
    l.PartSize = RoundUpMiB((fileSize + addend) / kMaxParts);
    l.Count = CeilDiv(fileSize, l.PartSize);
  }
  return l;
}

}  // namespace

PartLayout SuperFileUploadLayout(int64_t fileSize, int64_t multipartSize) {
  return UploadLayout(fileSize, multipartSize, kMaxParts - 1);
}

PartLayout ParallelUploadLayout(int64_t fileSize, int64_t multipartSize) {
  PartLayout l = UploadLayout(fileSize, multipartSize, kMaxParts + 1);
  if (l.Count == 0) l.Count = 1;
  return l;
}

PartLayout DownloadLayout(int64_t objectSize, int64_t multipartSize) {
  PartLayout l;
  l.PartSize = RoundUpMiB(multipartSize);
  l.Count = CeilDiv(objectSize, l.PartSize);
  return l;
}

PartLayout CopyLayout(int64_t sourceSize) {
  PartLayout l;
  l.PartSize = kCopyPartSize;
  if (sourceSize > kCopyPartSize * kMaxParts) {
    // One byte past 125,829,120,000, perPart is 12,582,913, so the part size doubles to 24 MiB and
    // the count is 5,001.
    const double perPart =
        std::ceil(static_cast<double>(sourceSize) / static_cast<double>(kMaxParts));
    l.PartSize = static_cast<int64_t>(std::ceil(perPart / static_cast<double>(kCopyPartSize)) *
                                      static_cast<double>(kCopyPartSize));
  }
  l.Count = CeilDiv(sourceSize, l.PartSize);
  return l;
}

}  // namespace services::kvq
