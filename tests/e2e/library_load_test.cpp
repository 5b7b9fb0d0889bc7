// Libraries the binary opens on first use (libcurl, libcrypto and libssl, ISA-L) that cannot be
// loaded: a directory first on LD_LIBRARY_PATH holds an empty file, a file that is no library, or
// a real library of another name in the place of one. The command that needs the library fails
// at once with the loader's reason: nothing reaches the platform, no try is repeated and no pause
// is waited out, and no archive is left behind. The same command with the system's libraries
// reaches the fake, so its silence is the failure's doing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"
#include "support/test_certs.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RunResult;
using testsupport::Sandbox;

// What stands in the library's place.
enum class Stand {
  Empty,    // a file of no bytes
  Garbage,  // bytes that are no ELF object
  Foreign,  // a real library of another name: it loads, but has none of the functions wanted
};

enum class Command {
  JobList,                // signed, through the request core and its retries, plain HTTP
  JobListTls,             // the same against an HTTPS platform
  Curl,                   // signed, one exchange without the core's retries
  CodeUpload,             // packs a folder with a file (ISA-L's CRC-32), then asks for credentials
  CodeUploadEmptyFolder,  // packs a folder without files: no CRC-32, but the CRC-64 of the PUT
};

struct Case {
  const char* what;  // the case's name
  const char* soname;
  Stand stand;
  Command command;
  // What the command prints on the stream it prints failures on, the library's path written
  // as {dir}; the text up to {any} is a prefix, when the loader's own reason follows.
  const char* printed;
  bool onStderr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The real library a Foreign stand is a copy of: one that lacks every function the case needs.
const char* ForeignFor(const char* soname) {
  return std::string(soname) == "libisal.so.2" ? VOKT_LIBCRYPTO : VOKT_LIBISAL;
}

std::vector<std::string> ArgsOf(Command c) {
  switch (c) {
    case Command::JobList:
    case Command::JobListTls: return {"job", "list"};
    case Command::Curl: return {"curl", "/?action=DescribeDatasets"};
    case Command::CodeUpload: return {"code", "upload", "-f", "proj", "-p", "vokt-abc"};
    case Command::CodeUploadEmptyFolder: return {"code", "upload", "-f", "empty", "-p", "vokt-abc"};
  }
  return {};
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const Case kCases[] = {
    {"LibcurlEmptyThroughTheCoresRetries", "libcurl.so.4", Stand::Empty, Command::JobList,
     "failed to list jobs: cannot load libcurl: {dir}/libcurl.so.4: file too short\n", false},
    {"LibcurlWithoutItsFunctions", "libcurl.so.4", Stand::Foreign, Command::JobList,
     "failed to list jobs: libcurl: missing symbol curl_global_init\n", false},
    {"LibcurlEmptyOneExchange", "libcurl.so.4", Stand::Empty, Command::Curl,
     "请求失败: cannot load libcurl: {dir}/libcurl.so.4: file too short\n", false},
    {"LibsslNoElfObjectLibcurlNeedsIt", "libssl.so.3", Stand::Garbage, Command::JobListTls,
     "failed to list jobs: cannot load libcurl: {dir}/libssl.so.3: invalid ELF header\n", false},
    {"LibsslWithoutItsFunctions", "libssl.so.3", Stand::Foreign, Command::JobListTls,
     "failed to list jobs: cannot load libcurl: {any}", false},
    {"LibcryptoEmptyTheSignatureNeedsIt", "libcrypto.so.3", Stand::Empty, Command::JobList,
     "vokt: cannot load libcrypto.so.3: {dir}/libcrypto.so.3: file too short\n", true},
    {"LibcryptoWithoutItsFunctions", "libcrypto.so.3", Stand::Foreign, Command::Curl,
     "vokt: cannot find {any}", true},
    {"IsalEmptyThePackingNeedsIt", "libisal.so.2", Stand::Empty, Command::CodeUpload,
     "failed to compress directory: cannot load libisal.so.2: {dir}/libisal.so.2: file too short\n",
     false},
    {"IsalWithoutItsFunctionsAnArchiveWithoutFiles", "libisal.so.2", Stand::Foreign,
     Command::CodeUploadEmptyFolder,
     "failed to compress directory: cannot find crc32_gzip_refl: {any}", false},
};

class LibraryThatCannotBeLoaded : public ::testing::TestWithParam<Case> {};

TEST_P(LibraryThatCannotBeLoaded, FailsTheCommandAtOnceWithItsCause) {
  const Case& c = GetParam();
  const std::string soname = c.soname;
  if (!VOKT_OPENSSL_ON_DEMAND && (soname == "libcrypto.so.3" || soname == "libssl.so.3"))
    GTEST_SKIP() << "OpenSSL is linked at start in this build: a bad copy stops the dynamic "
                    "loader before the program runs";
  const bool tls = c.command == Command::JobListTls;
  std::optional<testsupport::TestPki> pki;
  std::optional<FakeServer> fake;
  if (tls) {
    pki.emplace();
    ASSERT_TRUE(pki->ok()) << pki->error;
    fake.emplace(testsupport::TlsFiles{pki->serverCert, pki->serverKey});
  } else {
    fake.emplace();
  }
  FakeServer& platform = *fake;
  platform.SetDefault(FakeResponse::Json(404, R"({"code":"NoSuchAction","message":"none"})"));
  Sandbox sb;
  sb.PointEverythingAt(tls ? platform.Url() : platform.HostPort());
  sb.WriteFile(sb.home() / ".vokt" / "config",
               "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
               "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
  sb.WriteFile("proj/train.py", "print('hi')\n");
  fs::create_directories(sb.work() / "empty");
  const fs::path tmp = sb.root() / "tmp";
  fs::create_directories(tmp);

  testsupport::RunOptions o;
  o.args = ArgsOf(c.command);
  o.env = {{"TMPDIR", tmp.string()}};

  // With the system's libraries the command reaches the platform (over TLS it connects, and
  // refuses the fake's certificate: the command trusts no authority of the test's own).
  const RunResult control = sb.Run(o);
  ASSERT_GE(platform.ConnectionCount(), 1) << control.out << control.err;
  if (!tls) {
    ASSERT_GE(platform.RequestCount(), 1u) << control.out << control.err;
  }
  platform.Clear();
  const int controlConnections = platform.ConnectionCount();
  ASSERT_TRUE(fs::is_empty(tmp));

  const fs::path dir = sb.root() / "libs";
  fs::create_directories(dir);
  switch (c.stand) {
    case Stand::Empty: sb.WriteFile(dir / soname, ""); break;
    case Stand::Garbage: sb.WriteFile(dir / soname, std::string(4096, '\x5a')); break;
    case Stand::Foreign: sb.WriteFile(dir / soname, sb.ReadFile(ForeignFor(c.soname))); break;
  }
  o.env["LD_LIBRARY_PATH"] = dir.string();
  // No pause between tries, which the words alone would not show: the core's first is 300 ms,
  // so a run that waits one takes that much longer than a start of the program (--version,
  // which needs none of the libraries) every time; a busy machine may slow one run, not three.
  testsupport::RunOptions version = o;
  version.args = {"--version"};
  std::optional<RunResult> first;
  bool prompt = false;
  for (int round = 0; round < 3 && !prompt; ++round) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(sb.Run(version).status, 0);
    const auto startUp = std::chrono::steady_clock::now() - start;
    start = std::chrono::steady_clock::now();
    RunResult r = sb.Run(o);
    prompt = std::chrono::steady_clock::now() - start < startUp + std::chrono::milliseconds(300);
    if (!first) first = std::move(r);
  }
  EXPECT_TRUE(prompt);

  const RunResult& r = *first;
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  const std::string& printed = c.onStderr ? r.err : r.out;
  const std::string want = Replaced(c.printed, "{dir}", dir.string());
  if (const size_t any = want.find("{any}"); any != std::string::npos) {
    EXPECT_TRUE(printed.starts_with(want.substr(0, any))) << printed;
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
  } else {
    EXPECT_EQ(printed, want);
  }
  EXPECT_EQ(c.onStderr ? r.out : r.err, "");
  EXPECT_EQ(r.out.find("Retried"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("retry"), std::string::npos) << r.err;
  // Nothing reached the platform: no request, not even a connection.
  EXPECT_EQ(platform.RequestCount(), 0u);
  EXPECT_EQ(platform.ConnectionCount(), controlConnections);
  // The archive packed for the upload is gone.
  EXPECT_TRUE(fs::is_empty(tmp));
}

// The follow modes poll again after a failed poll; a library that cannot be loaded is missing at
// every poll, so they end at the first one with its cause instead of retrying until interrupted
// (the run would be killed at its time limit).
TEST(LibraryThatCannotBeLoadedFollowing, EndsTheFollowModeAtTheFirstPoll) {
  struct FollowCase {
    const char* what;
    std::vector<std::string> args;
    const char* lastLine;
  };
  const FollowCase cases[] = {
      {"job logs",
       {"job", "logs", "j1", "--podname", "p0", "-p", "vokt-pool1", "-f"},
       "cannot load libcurl: {dir}/libcurl.so.4: file too short\n"},
      {"service logs",
       {"service", "logs", "s1", "-i", "i1", "-f"},
       "failed to query logs: cannot load libcurl: {dir}/libcurl.so.4: file too short\n"},
  };
  FakeServer platform;
  platform.SetDefault(FakeResponse::Json(404, R"({"code":"NoSuchAction","message":"none"})"));
  Sandbox sb;
  sb.PointEverythingAt(platform.HostPort());
  sb.WriteFile(sb.home() / ".vokt" / "config",
               "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
               "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
  const fs::path dir = sb.root() / "libs";
  fs::create_directories(dir);
  sb.WriteFile(dir / "libcurl.so.4", "");
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RunOptions o;
    o.args = c.args;
    o.env = {{"LD_LIBRARY_PATH", dir.string()}};
    const RunResult r = sb.Run(o);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(Replaced(c.lastLine, "{dir}", dir.string()))) << r.out;
    // No notice of a retry: the poll is not repeated.
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(platform.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, LibraryThatCannotBeLoaded, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
