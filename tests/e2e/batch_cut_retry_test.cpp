// `vokt job create` against a platform that answers the first try of a create with 503 and cuts
// the connection of every later try once it read the whole request, as load balancers do: each
// create goes out at most four times, the retries after their 300, 600 and 1200 ms pauses, alone
// and in a batch whose other creates leave kept-alive connections behind.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/helpers.hpp"
#include "support/process.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::Sandbox;
using testsupport::Cut;

// What the last try's cut is reported as.
std::string LastFailure(Cut cut) {
  const bool reset = cut == Cut::Reset || cut == Cut::ResetAfterWork;
  return std::string("Retried 3 times, error: Post \"http://") + "%s/api/v1/aijobs\": " +
         (reset ? "Recv failure: Connection reset by peer" : "Empty reply from server");
}

// The pauses the request core takes before its three retries.
const std::chrono::milliseconds kPauses[] = {300ms, 600ms, 1200ms};

class CutRetries : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(platform_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\nvoktusername: profuser\n");
  }

  // Job files j0000.yaml ... of which the first `cut` are the ones cut; the -f value.
  std::string WriteJobFiles(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      const std::string name = fmt::format("j{:04}", i);
      sb_.WriteFile(name + ".yaml", "name: " + name + "\njobSpec:\n  image: i\n  command: c\n");
      if (i > 0) list += ",";
      list += name + ".yaml";
    }
    return list;
  }

  // The creates of the files in `cut` get 503 on their first try and `how` on every later one;
  // the others are created after 100 ms.
  void Answer(std::set<std::string> cut, Cut how) {
    platform_.SetHandler([this, cut, how](const RecordedRequest& req) {
      if (req.method != "POST" || req.rawPath != "/api/v1/aijobs") {
        return FakeResponse::Json(404, R"({"code":"NotFound"})");
      }
      const std::string name = NameOf(req.body);
      size_t tries = 0;
      {
        std::lock_guard lock(mu_);
        auto& at = sends_[name];
        at.push_back(Clock::now());
        tries = at.size();
      }
      if (!cut.contains(name)) {
        FakeResponse ok = FakeResponse::Json(
            200, R"({"requestId":"r","result":{"jobId":"id-)" + name + R"(","jobName":"n"}})");
        ok.delay = 100ms;
        return ok;
      }
      if (tries == 1) return FakeResponse::Json(503, R"({"code":"ServiceUnavailable"})");
      return FakeResponse::CutOff(how);
    });
  }

  static std::string NameOf(const std::string& body) {
    const std::string key = R"("name":")";
    const size_t at = body.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return body.substr(start, body.find('"', start) - start);
  }

  // Four sends of the file's create, each retry after its pause at least.
  void ExpectRetriedAsTheRulesSay(const std::string& name) {
    SCOPED_TRACE(name);
    std::lock_guard lock(mu_);
    const auto& at = sends_[name];
    std::string gaps;
    for (size_t i = 1; i < at.size(); ++i) {
      gaps += fmt::format(" {}", std::chrono::duration_cast<std::chrono::milliseconds>(
                                     at[i] - at[i - 1])
                                     .count());
    }
    ASSERT_EQ(at.size(), 4u) << "gaps (ms):" << gaps;
    for (size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], kPauses[i - 1] - 10ms) << "gaps (ms):" << gaps;
    }
  }

  std::string Failure(Cut cut) const {
    std::string text = LastFailure(cut);
    return text.replace(text.find("%s"), 2, platform_.HostPort());
  }

  testsupport::RunResult Run(const std::string& files) {
    testsupport::RunOptions o;
    o.args = {"job", "create", "-f", files};
    o.timeout = 120s;
    return sb_.Run(o);
  }

  FakeServer platform_;
  Sandbox sb_;
  std::mutex mu_;
  std::map<std::string, std::vector<Clock::time_point>> sends_;
};

TEST_F(CutRetries, ABatchSendsEachCreateAtMostFourTimesAfterItsPauses) {
  // The creates of the other files go on meanwhile and leave kept-alive connections behind.
  constexpr int kFiles = 64;
  const std::set<std::string> cut = {"j0000", "j0001", "j0002", "j0003"};
  for (const auto& c : testsupport::Cuts()) {
    SCOPED_TRACE(c.name);
    platform_.Clear();
    sends_.clear();
    Answer(cut, c.cut);
    auto r = Run(WriteJobFiles(kFiles));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    for (const auto& name : cut) {
      ExpectRetriedAsTheRulesSay(name);
      EXPECT_NE(r.out.find("Failed to create job from " + name + ".yaml: "), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find(Failure(c.cut)), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("Successfully created job id-j0063 from j0063.yaml"), std::string::npos)
        << r.out;
  }
}

TEST_F(CutRetries, ASingleCreateIsSentAtMostFourTimesAfterItsPauses) {
  for (const auto& c : testsupport::Cuts()) {
    SCOPED_TRACE(c.name);
    platform_.Clear();
    sends_.clear();
    Answer({"j0000"}, c.cut);
    auto r = Run(WriteJobFiles(1));
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "failed to create job: execute http request failed! " + Failure(c.cut) + "\n");
    ExpectRetriedAsTheRulesSay("j0000");
  }
}

}  // namespace
