// How the large transfers cut a file or an object into parts. Part sizes are whole MiB (the
// copy: whole 12 MiB); an upload never has more than 10,000 parts.
#pragma once

#include <cstdint>

namespace services::kvq {

struct PartLayout {
  int64_t PartSize = 0;
  int64_t Count = 0;
};

// MultipartSize rounded up to whole MiB; above 10,000 parts, the file size divided by 10,000
// (rounded up) and rounded up to whole MiB.
PartLayout SuperFileUploadLayout(int64_t fileSize, int64_t multipartSize);
// As the super-file upload, but the size above 10,000 parts is (file size + 10,001) / 10,000
// rounded up to whole MiB, and an empty file is one part.
PartLayout ParallelUploadLayout(int64_t fileSize, int64_t multipartSize);
// MultipartSize rounded up to whole MiB, as many parts as that takes (0 for an empty object).
PartLayout DownloadLayout(int64_t objectSize, int64_t multipartSize);
// 12 MiB parts; above 10,000 of them, the smallest multiple of 12 MiB not below a
// ten-thousandth of the size. MultipartSize plays no part.
PartLayout CopyLayout(int64_t sourceSize);

}  // namespace services::kvq
