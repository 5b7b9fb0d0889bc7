// OpenSSL as the built binary reaches it: through stubs that load the system's shared library
// on the first call. A signed request made that way is one the platform accepts, and the library
// it ran on is the one the dynamic loader mapped (LD_DEBUG=files), not a copy of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
