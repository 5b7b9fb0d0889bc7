// `upgrade`: replaces the running executable with a chosen or the latest release, verified
// against the release's SHA-256 checksum first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "codec/record.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace re2 {
class RE2;
}

namespace vokt::cmd::upgrade {

// What a release version must match: "^v?\d+\.\d+\.\d+$". Built once, on first use.
const re2::RE2& versionPattern();

// What the upgrade reads of the latest-version document.
struct ReleaseInfo {
  std::string Version;
  std::string ReleaseDate;
  std::string Changelog;
};
VOKT_RECORD_DECL(ReleaseInfo);

// The most a release build may hold: far above any release (a build is some tens of MiB), far
// below what a store that sends without end could put on the disk beside the executable. A build
// that states more is refused before a byte of it is read, one that brings more fails as soon as
// a byte beyond it arrives; both with "response body too large: more than 512 MiB".
inline constexpr int64_t kMaxBuild = int64_t(512) << 20;

// The latest-version document under the release store's base address.
util::Result<ReleaseInfo> fetchReleaseInfo(const std::string& storeBase, const util::Context& ctx);
// The first field of the checksum file at the address (up to the first blank, white space
// around it removed).
util::Result<std::string> fetchChecksum(const std::string& url, const util::Context& ctx);
// Lower-case hexadecimal SHA-256 of the file's content.
util::Result<std::string> fileSHA256(const std::string& path);

// The flags of `upgrade`.
struct UpgradeOptions {
  std::string version;  // --version: the target release; empty for the latest
};

// The upgrade from the release store that the context's settings name.
util::Status runUpgrade(Context& c, const UpgradeOptions& o, cli::Io& io, const util::Context& ctx);

std::unique_ptr<cli::Command> upgradeCmd(Context& c);

}  // namespace vokt::cmd::upgrade
