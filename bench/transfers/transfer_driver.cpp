// One large transfer through the object storage client, as a whole process, for bench/transfers:
//
//   transfer_driver upload|parallel|download ENDPOINT FILE [PARALLEL [PART_MIB]]
//
// upload: UploadSuperFile of FILE; parallel: ParallelUpload of FILE; download: DownloadSuperFile
// into FILE. ENDPOINT is host:port of a storage fake (buckets travel in the path). PARALLEL part
// requests at once (10), parts of PART_MIB MiB (12). Exit status 0 on success; the error on
// standard error otherwise. The heap is set up as the program sets up its own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/kvq/client.hpp"
#include "util/heap.hpp"

int main(int argc, char** argv) {
  util::TuneHeap();
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: transfer_driver upload|parallel|download ENDPOINT FILE [PARALLEL "
                 "[PART_MIB]]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string endpoint = argv[2];
  const std::string file = argv[3];
  const long parallel = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 10;
  const long partMiB = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 12;

  services::kvq::api::ServiceSettings settings{.DefaultEndpoint = endpoint,
                                               .ServiceDomain = "kvq.localhost",
                                               .CdnSuffixes = {".cdn.localhost"},
                                               .ShareLinkEndpoint = endpoint};
  auto client = services::kvq::NewClient("BENCHAK", "bench-secret-key", endpoint, settings);
  if (!client) {
    std::fprintf(stderr, "client: %s\n", client.error().message().c_str());
    return 1;
  }
  (*client)->MaxParallel = parallel;
  (*client)->MultipartSize = partMiB * 1024 * 1024;

  util::Status st;
  if (mode == "upload") {
    st = (*client)->UploadSuperFile("bkt", "big.bin", file, "");
  } else if (mode == "download") {
    st = (*client)->DownloadSuperFile("bkt", "big.bin", file);
  } else if (mode == "parallel") {
    auto done =
        (*client)->ParallelUpload("bkt", "big.bin", file, "application/octet-stream", nullptr);
    if (!done) st = std::unexpected(done.error());
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  if (!st) {
    std::fprintf(stderr, "%s: %s\n", mode.c_str(), st.error().message().c_str());
    return 1;
  }
  return 0;
}
