// OpenSSL as the built binary reaches it: through stubs that load the system's shared library
// on the first call (or, in a build without them, VOKT_OPENSSL_ON_DEMAND=OFF, linked at start).
// A signed request made that way is one the platform accepts, and the library it ran on is the
// one the dynamic loader mapped (LD_DEBUG=files), not a copy of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::Sandbox;

// What the dynamic loader reported of the run: every ld.<pid> file under `dir`.
std::string LoaderReport(const std::filesystem::path& dir) {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("ld.", 0) != 0) continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST(OpenSslOnFirstUse, ASignedRequestRunsOnTheSystemLibrary) {
  FakeServer server;
  Sandbox sb;
  sb.PointEverythingAt(server.HostPort());
  sb.WriteFile(sb.home() / ".vokt" / "config",
               "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
               "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
  server.SetHandler([](const RecordedRequest& req) {
    if (req.QueryParams()["action"] == "DescribeResourcePool")
      return FakeResponse::Json(200, R"({"name": "train", "resourcePoolId": "p-1"})");
    return FakeResponse::Json(404, R"({"code": "NoSuchAction", "message": "unknown"})");
  });
  const std::filesystem::path trace = sb.root() / "loader";
  std::filesystem::create_directories(trace);
  testsupport::RunOptions o;
  o.args = {"pool", "get", "-p", "p-1"};
  o.env = {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (trace / "ld").string()}};
  auto r = sb.Run(o);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("train"), std::string::npos) << r.out;
  ASSERT_EQ(server.Requests().size(), 1u);
  testsupport::SignatureChecker::Options so;
  so.mayArriveUnsigned = {"content-length"};
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey(testsupport::kTestAccessKey,
                                                    testsupport::kTestSecretKey, so)
                  .Verify(server.Requests()[0]));
  const std::string report = LoaderReport(trace);
  EXPECT_NE(report.find("file=libcrypto.so.3"), std::string::npos) << report.substr(0, 2000);
}

// A copy of the binary that asks for a library the system lacks: the first call into OpenSSL
// (signing the request) ends the run with a message naming that library, before anything is
// sent; commands that never sign still run.
TEST(OpenSslOnFirstUse, AMissingLibraryIsNamedAndNothingIsSent) {
  if (!VOKT_OPENSSL_ON_DEMAND) GTEST_SKIP() << "OpenSSL is linked at start: no first use";
  FakeServer server;
  Sandbox sb;
  std::string image = sb.ReadFile(VOKT_BINARY);
  const std::string wanted("libcrypto.so.3\0", 15), absent("libcrypto.so.0\0", 15);
  size_t replaced = 0;
  for (size_t at = image.find(wanted); at != std::string::npos; at = image.find(wanted, at)) {
    image.replace(at, wanted.size(), absent);
    ++replaced;
  }
  ASSERT_GT(replaced, 0u);

  sb.PointEverythingAt(server.HostPort());
  sb.WriteDefaultProfile();
  const std::filesystem::path copy = sb.root() / "vokt";
  sb.WriteFile(copy, image);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

  testsupport::RunOptions o;
  o.program = copy;
  o.args = {"--version"};
  auto version = sb.Run(o);
  EXPECT_EQ(version.status, 0) << version.err;

  o.args = {"pool", "get", "-p", "p-1"};
  auto r = sb.Run(o);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("vokt: cannot load libcrypto.so.0: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(server.Requests().empty());
}

// The check the link of the binary starts with (cmake/openssl-symbols.sh, its linker launcher),
// run here on the commands' archive, which calls both libraries: every OpenSSL function the code
// being linked calls must be in the stubs' list under the library that defines it, or the link
// stops before it starts and names each line the list lacks. A listed function the code does not
// call is no fault: the release build calls fewer than the unoptimised sanitizer build.
TEST(OpenSslOnFirstUse, TheLinkChecksTheListOfStubsAgainstTheCalls) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> replace;  // a whole line of the list, by
    std::vector<std::string> named;  // the lines the check asks for; empty: the link runs
  };
  const Case cases[] = {
      {"the list as it is", {}, {}},
      {"a function the code does not call",
       {{"crypto EVP_md5", "crypto EVP_md5\ncrypto EVP_sha512"}},
       {}},
      {"two functions missing",
       {{"crypto BIO_free", ""}, {"ssl SSL_new", ""}},
       {"crypto BIO_free", "ssl SSL_new"}},
      {"a function under the wrong library", {{"ssl SSL_new", "crypto SSL_new"}}, {"ssl SSL_new"}},
  };
  // The link command: it tells how it was run and ends with a status of its own.
  const std::vector<std::string> link = {
      "/bin/sh", "-c", "echo linked \"$@\"; exit 3", "sh", VOKT_COMMANDS_ARCHIVE, "-o", "vokt"};
  Sandbox sb;
  const std::string real = sb.ReadFile(VOKT_OPENSSL_SYMBOLS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string list = real;
    for (const auto& [from, to] : c.replace) {
      const size_t at = list.find("\n" + from + "\n");
      ASSERT_NE(at, std::string::npos) << from;
      list.replace(at + 1, from.size() + 1, to.empty() ? "" : to + "\n");
    }
    const std::filesystem::path path = sb.root() / "openssl_symbols.txt";
    sb.WriteFile(path, list);
    testsupport::RunOptions o;
    o.program = VOKT_SOURCE_DIR "/cmake/openssl-symbols.sh";
    o.args = {path.string(), VOKT_LIBCRYPTO, VOKT_LIBSSL, "--"};
    o.args.insert(o.args.end(), link.begin(), link.end());
    auto r = sb.Run(o);
    if (c.named.empty()) {
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_EQ(r.out, std::string("linked ") + VOKT_COMMANDS_ARCHIVE + " -o vokt\n");
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "the link ran";
    EXPECT_NE(r.err.find(path.string()), std::string::npos) << r.err;
    for (const std::string& line : c.named)
      EXPECT_NE(r.err.find("\n  " + line), std::string::npos) << r.err;
  }
}

}  // namespace
