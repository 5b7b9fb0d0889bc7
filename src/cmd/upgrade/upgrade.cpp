#include "cmd/upgrade/upgrade.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <re2/re2.h>

#include "cmd/shared/visible.hpp"
#include "cmd/version/version.hpp"
#include "codec/json.hpp"
#include "http/response.hpp"
#include "util/crypto.hpp"
#include "util/encoding.hpp"
#include "util/fs.hpp"
#include "util/io.hpp"
#include "util/text.hpp"

namespace vokt::cmd::upgrade {

namespace {

using std::chrono::seconds;
using version::releasePlatform;
using version::releaseStoreGet;

// A version becomes one segment of the store's path: it must not be able to name another place.
bool SafeSegment(std::string_view v) {
  if (v.empty() || v == "." || v == "..") return false;
  for (unsigned char c : v) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') {
      return false;
    }
  }
  return true;
}

// Copies the body into the file, at most limit bytes; the number of bytes copied. A body that
// holds more fails with BodyTooLargeError(limit) once a byte beyond the limit has arrived, and
// that byte is never written.
util::Result<int64_t> CopyBody(util::Reader& body, util::File& out, int64_t limit) {
  std::string buf(64 * 1024, '\0');
  int64_t total = 0;
  for (;;) {
    // Reads reach one byte beyond the limit, which tells a body that holds more.
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), limit - total + 1));
    VOKT_ASSIGN_OR_RETURN(auto n, body.Read(std::span<char>(buf.data(), want)));
    if (n == 0) return total;
    if (static_cast<int64_t>(n) > limit - total) {
      return std::unexpected(qiz::http::BodyTooLargeError(limit));
    }
    VOKT_TRY(out.Write(std::string_view(buf.data(), n)));
    total += static_cast<int64_t>(n);
  }
}

util::Result<std::string> ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return util::Fail(ec.message());
  return p.string();
}

// The whole body of a small release-store file (at most version::kMaxReleaseDocument bytes);
// any answer but 200 is "HTTP <status>".
util::Result<std::string> fetchSmallFile(const std::string& url, const util::Context& ctx) {
  VOKT_ASSIGN_OR_RETURN(auto resp, releaseStoreGet(url, seconds(10), ctx));
  if (resp.StatusCode() != 200) {
    (void)resp.Body()->Close();
    return util::Failf("HTTP {}", resp.StatusCode());
  }
  return resp.ReadBody(version::kMaxReleaseDocument);
}

}  // namespace

const re2::RE2& versionPattern() {
  static const re2::RE2 pattern(R"(^v?\d+\.\d+\.\d+$)");
  return pattern;
}

util::Result<ReleaseInfo> fetchReleaseInfo(const std::string& storeBase, const util::Context& ctx) {
  VOKT_ASSIGN_OR_RETURN(auto body, fetchSmallFile(storeBase + "/latest/version.json", ctx));
  ReleaseInfo info;
  VOKT_TRY(codec::json::Decode(body, info));
  return info;
}

util::Result<std::string> fetchChecksum(const std::string& url, const util::Context& ctx) {
  VOKT_ASSIGN_OR_RETURN(auto body, fetchSmallFile(url, ctx));
  const std::string_view text = body;
  return std::string(util::TrimSpace(text.substr(0, text.find(' '))));
}

util::Result<std::string> fileSHA256(const std::string& path) {
  VOKT_ASSIGN_OR_RETURN(auto f, util::File::OpenRead(path));
  util::Digest digest(util::Digest::Kind::Sha256);
  std::string buf(64 * 1024, '\0');
  for (;;) {
    VOKT_ASSIGN_OR_RETURN(auto n, f.Read(std::span<char>(buf.data(), buf.size())));
    if (n == 0) break;
    digest.Update(std::string_view(buf.data(), n));
  }
  return util::HexEncode(digest.Final());
}

util::Status runUpgrade(Context& c, const UpgradeOptions& o, cli::Io& io,
                        const util::Context& ctx) {
  auto& out = io.out;
  const std::string& base = c.Settings().releaseStoreBase;
  std::string target = o.version;
  if (!target.empty()) {
    if (!re2::RE2::FullMatch(target, versionPattern())) {
      return util::Failf("无效的版本号格式: {}，期望格式如 v1.5.0", util::Quote(target));
    }
    // Not insert(0, "v"): g++ 12 reports a false -Wrestrict on it once it is inlined.
    if (target.front() != 'v') target = "v" + target;
    out << fmt::format("准备升级到版本 {} (当前版本: {})\n", target, kVersion);
  } else {
    out << "正在检查最新版本...\n";
    out.flush();
    VOKT_ASSIGN_OR_RETURN(auto info, fetchReleaseInfo(base, ctx), "获取版本信息失败");
    target = info.Version;
    if (!version::isNewVersionAvailable(kVersion, target)) {
      out << fmt::format("当前已是最新版本 {}\n", kVersion);
      return {};
    }
    // The store's answer names a directory of the store; one that could point elsewhere is
    // not followed.
    if (!SafeSegment(target)) {
      return util::Failf("无效的版本号格式: {}，期望格式如 v1.5.0", util::Quote(target));
    }
    out << formatVisible("发现新版本: {} (当前版本: {})\n", target, kVersion);
    if (!info.ReleaseDate.empty()) out << formatVisible("发布日期: {}\n", info.ReleaseDate);
    // The notes run over lines of their own.
    if (!info.Changelog.empty()) {
      out << "更新说明: " << util::AsVisibleLines(info.Changelog) << "\n";
    }
  }

  const auto& platform = releasePlatform();
  const std::string url =
      fmt::format("{}/{}/{}/{}", base, target, platform.segment, platform.executable);
  out << fmt::format("正在下载 {} ...\n", url);
  out.flush();

  VOKT_ASSIGN_OR_RETURN(auto exe, ExecutablePath(), "获取当前程序路径失败");
  std::error_code ec;
  const std::string exePath = std::filesystem::canonical(exe, ec).string();
  if (ec) return util::Failf("解析程序路径失败: {}", ec.message());

  // Mode 0600 until it has been verified; removed when the scope ends (after a successful swap
  // the name is gone already).
  VOKT_ASSIGN_OR_RETURN(auto tmp, util::TempFile::Create(exePath, 0600), "创建临时文件失败");

  VOKT_ASSIGN_OR_RETURN(auto resp, releaseStoreGet(url, seconds(300), ctx), "下载失败");
  if (resp.StatusCode() != 200) {
    (void)resp.Body()->Close();
    return util::Failf("下载失败: HTTP {} (版本 {} 可能不存在于平台 {})", resp.StatusCode(), target,
                       platform.segment);
  }
  if (resp.ContentLength() > kMaxBuild) {
    (void)resp.Body()->Close();
    return util::Failf("下载失败: {}", qiz::http::BodyTooLargeError(kMaxBuild).message());
  }
  auto copied = CopyBody(*resp.Body(), tmp.file(), kMaxBuild);
  (void)resp.Body()->Close();
  if (!copied) {
    if (copied.error().As<qiz::http::BodyTooLarge>() != nullptr) {
      return util::PassUp(copied, "下载失败");
    }
    return util::PassUp(copied, "写入文件失败");
  }
  // A download that ended early is never installed, even when what arrived hashes as expected
  // of some other file.
  if (resp.ContentLength() >= 0 && *copied != resp.ContentLength()) {
    return util::Failf("写入文件失败: {}", util::kUnexpectedEOF);
  }
  if (*copied == 0) return util::Fail("下载的文件为空");
  // The file is synced only by the swap: one that fails its checksum, or an interrupt before
  // the swap, drops it unsynced.

  auto expected = fetchChecksum(url + ".sha256", ctx);
  if (!expected) {
    return util::Failf("获取校验和文件失败: {}，为安全起见已终止升级", expected.error().message());
  }
  if (expected->empty()) return util::Fail("校验和文件为空，为安全起见已终止升级");
  VOKT_ASSIGN_OR_RETURN(auto actual, fileSHA256(tmp.path()), "计算校验和失败");
  if (actual != *expected) {
    return util::Failf("文件校验失败: 期望 {}，实际 {}", *expected, actual);
  }
  out << "文件校验通过\n";

  VOKT_TRY(tmp.Chmod(0755), "设置执行权限失败");
  const std::string backup = exePath + ".old";
  if (std::rename(exePath.c_str(), backup.c_str()) != 0) {
    return util::Failf("备份旧版本失败: {}", util::ErrnoText(errno));
  }
  if (auto swapped = tmp.Commit(); !swapped) {
    const std::string first = swapped.error().message();
    if (std::rename(backup.c_str(), exePath.c_str()) == 0) {
      return util::Failf("替换新版本失败，已回滚到旧版本: {}", first);
    }
    return util::Failf("替换新版本失败: {}；回滚也失败: {}。请手动将 {} 恢复为 {}", first,
                       util::ErrnoText(errno), backup, exePath);
  }
  unlink(backup.c_str());
  out << fmt::format("升级成功! {} -> {}\n", kVersion, target);
  return {};
}

std::unique_ptr<cli::Command> upgradeCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("upgrade", "升级vokt CLI到最新版本");
  cmd->Long =
      "自动检测并升级vokt CLI到最新版本。\n\n示例:\n  # 升级到最新版本\n  vokt upgrade\n\n"
      "  # 升级到指定版本\n  vokt upgrade --version v1.5.0";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<UpgradeOptions>();
  cmd->Flags().String("version", 0, "", "指定升级的目标版本号（如 v1.5.0）", &o.version);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runUpgrade(c, o, rc.io, rc.ctx); };
  return cmd;
}

// ---- Field tables of the records of upgrade.hpp -------------------------------------------------

// clang-format off
VOKT_RECORD_DEF(ReleaseInfo,
    VOKT_FIELD(Version, "version"),
    VOKT_FIELD(ReleaseDate, "releaseDate"),
    VOKT_FIELD(Changelog, "changelog"));
// clang-format on

}  // namespace vokt::cmd::upgrade
