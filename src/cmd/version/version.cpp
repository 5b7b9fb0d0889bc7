#include "cmd/version/version.hpp"

#include <string_view>
#include <vector>

#include "cmd/shared/visible.hpp"
#include "codec/json.hpp"
#include "http/client.hpp"
#include "http/request.hpp"
#include "util/decimal.hpp"
#include "util/text.hpp"

namespace vokt::cmd::version {

namespace {

std::string_view WithoutV(std::string_view s) {
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  return s;
}

// Splits "scheme://host[:port]/path" for the HTTP layer. The path is the store's address as
// configured: it goes out as written, never encoded a second time.
util::Status Address(const std::string& url, qiz::http::Request& req) {
  const auto sep = url.find("://");
  if (sep == std::string::npos) return util::Failf("invalid release store address {}", url);
  const auto slash = url.find('/', sep + 3);
  req.SetEndpoint(url.substr(0, slash));
  req.SetUri(slash == std::string::npos ? "/" : url.substr(slash));
  req.SetUriEncoded(true);
  return {};
}

}  // namespace

const ReleasePlatform& releasePlatform() {
  static const ReleasePlatform p = [] {
#if defined(_WIN32)
    std::string os = "windows", exe = "vokt.exe";
#elif defined(__APPLE__)
    std::string os = "darwin", exe = "vokt";
#else
    std::string os = "linux", exe = "vokt";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    std::string arch = "amd64";
#elif defined(__aarch64__)
    std::string arch = "arm64";
#elif defined(__i386__)
    std::string arch = "386";
#else
    std::string arch = "unknown";
#endif
    return ReleasePlatform{os + "-" + arch, exe};
  }();
  return p;
}

bool isNewVersionAvailable(const std::string& current, const std::string& latest) {
  const auto a = util::Split(WithoutV(current), ".");
  const auto b = util::Split(WithoutV(latest), ".");
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // A missing part counts as 0; one that is no whole decimal number ends the comparison.
    const auto x = i < a.size() ? util::ParseDecimal<int64_t>(a[i]) : 0;
    const auto y = i < b.size() ? util::ParseDecimal<int64_t>(b[i]) : 0;
    if (!x || !y) return false;
    if (*x < *y) return true;
    if (*x > *y) return false;
  }
  return false;
}

std::shared_ptr<qiz::http::Client> releaseStoreClient() {
  // The store is the one place reached through the proxy the environment names.
  qiz::http::ClientConfig config;
  config.ProxyFromEnvironment = true;
  // One request at a time, on the check's own thread: no loop thread beside it.
  config.CallerDriven = true;
  return qiz::http::InitExclusiveHTTPClient(config);
}

util::Result<qiz::http::Response> releaseStoreGet(const std::string& url,
                                                  std::chrono::seconds limit,
                                                  const util::Context& ctx,
                                                  std::shared_ptr<qiz::http::Client> client) {
  qiz::http::Request req;
  VOKT_TRY(Address(url, req));
  req.SetMethod("GET");
  req.SetContext(ctx.WithTimeout(limit));
  req.SetHTTPClient(client ? std::move(client) : releaseStoreClient());
  return qiz::http::Execute(req);
}

void checkNewVersion(const std::string& storeBase, std::FILE* out) {
  const std::string url = storeBase + "/latest/version.json";
  auto resp = releaseStoreGet(url, std::chrono::seconds(5), util::Context());
  if (!resp) return;
  // The body is read whatever the status: a store that answers with an error page is as silent
  // as one that cannot be reached, because the page is not the document.
  auto body = resp->ReadBody(kMaxReleaseDocument);
  if (!body) return;
  VersionInfo info;
  if (!codec::json::Decode(*body, info)) return;
  if (!isNewVersionAvailable(kVersion, info.Version)) return;
  // One write, so the notice never mixes with the command's own error output. What the store
  // wrote is in its visible form: the notice reaches the terminal whatever the command.
  const std::string notice = formatVisible(
      "\n发现新版本 {} (当前版本 {})\n发布日期: {}\n下载地址: {}\n建议您及时更新到最新版本。\n",
      info.Version, kVersion, info.ReleaseDate, info.DownloadURL);
  std::fputs(notice.c_str(), out);
  std::fflush(out);
}

std::unique_ptr<cli::Command> versionCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("version", "Print version information");
  cmd->Long = "显示当前客户端版本信息";
  cmd->Aliases = {"v"};
  cmd->Args = cli::AnyArgs();
  cmd->Run = [](cli::RunContext& rc) -> util::Status {
    rc.io.out << "VOKT CLI Version: " << kVersion << "\n";
    return {};
  };
  return cmd;
}

// ---- Field tables of the records of version.hpp -------------------------------------------------

// clang-format off
VOKT_RECORD_DEF(VersionInfo,
    VOKT_FIELD(Version, "version"),
    VOKT_FIELD(ReleaseDate, "releaseDate"),
    VOKT_FIELD(DownloadURL, "downloadUrl"));
// clang-format on

}  // namespace vokt::cmd::version
