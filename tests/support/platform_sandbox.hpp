// The fixture of the end-to-end tests of the platform commands: the built binary in a sandbox
// whose endpoints all point at a recording platform fake, with a profile that holds the test
// keys (kTestAccessKey, kTestSecretKey), which the fake checks the signatures with.
//
//   class QueueCommands : public testsupport::PlatformSandboxTest {
//     void SetUp() override { PointAtFake(testsupport::kPoolAndQueue); }
//   };
//   TEST_F(QueueCommands, ...) { auto r = sb_.Run({"queue", "list"}); ... }
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"

namespace testsupport {

// Profile lines after the keys: the default pool and queue most command tests use.
inline constexpr const char* kPoolAndQueue = "defaultpool: vokt-pool1\ndefaultqueue: q1\n";

class PlatformSandboxTest : public ::testing::Test {
 protected:
  // Every endpoint at the fake, and a profile of region cn-bjtest with `moreLines` after the keys.
  void PointAtFake(const std::string& moreLines) {
    sb_.PointEverythingAt(server_.HostPort());
    WriteProfileWith("cn-bjtest", moreLines);
  }
  // The profile: the region, the test keys, then `moreLines` (whole lines).
  void WriteProfileWith(const std::string& region, const std::string& moreLines) {
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: " + region + "\ncredentials:\n    accesskey: " + kTestAccessKey +
                      "\n    secretkey: " + kTestSecretKey + "\n" + moreLines);
  }
  // Signed with the profile's keys. A bodiless POST or DELETE goes out with "Content-Length: 0",
  // which the transport adds after the request was signed.
  static void ExpectSigned(const RecordedRequest& req) {
    SignatureChecker::Options o;
    o.mayArriveUnsigned = {"content-length"};
    EXPECT_TRUE(SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey, o).Verify(req));
  }

  FakeServer server_;
  Sandbox sb_;
};

}  // namespace testsupport
