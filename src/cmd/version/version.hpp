// The build's version, the release store it is published in, the background check for a newer
// release and the `version` command.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "codec/record.hpp"
#include "http/client.hpp"
#include "http/response.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::version {

// What the background check reads of the latest-version document.
struct VersionInfo {
  std::string Version;
  std::string ReleaseDate;
  std::string DownloadURL;
};
VOKT_RECORD_DECL(VersionInfo);

// The release file of this build's own system: its platform segment ("linux-amd64") and the
// executable's name ("vokt").
struct ReleasePlatform {
  std::string segment;
  std::string executable;
};
const ReleasePlatform& releasePlatform();

// True when latest is newer than current: both without one leading "v", compared part by part
// at the dots, a missing part counting as 0. A part that is not a whole decimal number makes the
// answer false, but only once the comparison reaches it.
bool isNewVersionAvailable(const std::string& current, const std::string& latest);

// The most a release-store document (the latest-version document, a checksum file) read whole
// may hold: they are a few lines each, and the checksum is its first 64 characters.
inline constexpr int64_t kMaxReleaseDocument = int64_t(1) << 20;

// The HTTP client of release-store requests: a client of its own that honours the environment's
// proxy variables.
std::shared_ptr<qiz::http::Client> releaseStoreClient();

// One unsigned GET of a release-store address with its own time limit (and `ctx`), through
// `client`, or a fresh releaseStoreClient when none is given; the address goes out as given. The
// response is returned whatever its status.
util::Result<qiz::http::Response> releaseStoreGet(
    const std::string& url, std::chrono::seconds limit, const util::Context& ctx,
    std::shared_ptr<qiz::http::Client> client = nullptr);

// The background check: fetches the latest-version document under the store's base address
// (5 s limit) through a releaseStoreClient of its own, which runs its one request on the
// caller's thread, and, when it names a newer version, writes the notice to `out`. Every
// failure is silent.
void checkNewVersion(const std::string& storeBase, std::FILE* out);

std::unique_ptr<cli::Command> versionCmd(Context& c);

}  // namespace vokt::cmd::version
