// Follow mode of the service logs as a state machine: rounds run with the waits replaced, so the
// test sees every transition without real pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cmd/context.hpp"
#include "cmd/service/service.hpp"
#include "support/fake_server.hpp"

namespace {

using nlohmann::json;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using vokt::cmd::service::followLogs;
using vokt::cmd::service::formatUTCRFC3339;
using vokt::cmd::service::LogsWindow;
using vokt::cmd::service::ServiceLogsOptions;

// Four answers drive two rounds. A refused first page is asked for again after 2 s, while a failed
// later page ends the round and keeps the lines already printed. Each round is followed by a 5 s
// wait, which makes the waits 2000, 5000 and 5000.
TEST(ServiceFollowLogs, RetriesKeepTheWindowAndRoundsMoveIt) {
  FakeServer server;
  // 1: refused; 2: two lines and a marker; 3: the marked page fails; 4: one line, no marker.
  server.Enqueue(FakeResponse::Json(400, R"({"code":"Throttled","message":"slow down"})"));
  server.Enqueue(FakeResponse::Json(200, R"({"logs":["a","b"],"nextMarker":"m1"})"));
  // The failure sits in the body of a 200 answer, so the code field decides and not the HTTP
  // status. Unlike the refused first request, it leaves no message on the error stream.
  server.Enqueue(FakeResponse::Json(200, R"({"code":"Gone","message":"marker expired"})"));
  server.Enqueue(FakeResponse::Json(200, R"({"logs":["c"]})"));

  auto client = services::vokt::inference::v2::NewClient("AK", "SK", server.HostPort(),
                                                         vokt::cmd::PlatformEndpoints());
  ASSERT_TRUE(client) << client.error().message();

  ServiceLogsOptions rec;
  rec.serviceID = "svc-1";
  rec.instanceID = "inst-1";
  rec.namespace_ = "default";
  int64_t clock = 1742000000;
  // Reads the clock by reference, so time spent in the waits below shows up in the next window.
  rec.timing.now = [&] { return clock; };
  std::vector<int64_t> waits;
  // Records the length and moves the clock by whole seconds: 2000 ms takes it from 1742000000 to
  // 1742000002. A false return ends followLogs, which still reports success.
  rec.timing.wait = [&](std::chrono::milliseconds d, const util::Context&) {
    waits.push_back(d.count());
    clock += d.count() / 1000;
    return waits.size() < 3;  // the third wait is where the user interrupts
  };

  std::istringstream in;
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  util::Context ctx;
  LogsWindow window;
  auto st = followLogs(rec, window, ctx, io, *client->GetQizClient());
  ASSERT_TRUE(st) << st.error().message();

  EXPECT_EQ(out.str(), "a\nb\nc\n");
  EXPECT_EQ(err.str(),
            "failed to fetch logs, retrying in 2s... (failed to query logs: [Code: Throttled; "
            "Message: slow down; RequestId: ])\n");
  EXPECT_EQ(waits, (std::vector<int64_t>{2000, 5000, 5000}));

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  std::vector<json> bodies;
  for (const auto& r : reqs) bodies.push_back(json::parse(r.body));
  // With no times given, the window covers the 300 s up to now. It is computed once: the retry
  // runs at 1742000002 yet sends the same start and end.
  const std::string start = formatUTCRFC3339(1742000000 - 300);
  const std::string end = formatUTCRFC3339(1742000000);
  EXPECT_EQ(start, "2025-03-15T00:48:20Z");
  for (int k : {0, 1}) {
    EXPECT_EQ(bodies[k]["startTime"], start);
    EXPECT_EQ(bodies[k]["endTime"], end);
    EXPECT_FALSE(bodies[k].contains("marker"));
  }
  EXPECT_EQ(bodies[2]["marker"], "m1");
  EXPECT_EQ(bodies[2]["startTime"], start);
  // The next window starts at the old end and reaches 10 s past the time the round ended.
  EXPECT_EQ(bodies[3]["startTime"], end);
  // The new end is taken before the 5 s wait. The clock stood at 1742000002 when the first round
  // ended, which gives 1742000012 and not 1742000017.
  EXPECT_EQ(bodies[3]["endTime"], formatUTCRFC3339(1742000000 + 2 + 10));
  EXPECT_FALSE(bodies[3].contains("marker"));
  // The caller's window is updated in place, and its start has already moved to the second round's
  // end when the interrupt comes.
  EXPECT_EQ(window.startTime, formatUTCRFC3339(1742000000 + 2 + 10));
}

TEST(ServiceFollowLogs, GivenTimesAreKeptAndAnEndedContextStopsAtOnce) {
  FakeServer server;
  server.SetDefault(FakeResponse::Json(200, R"({"logs":["x"]})"));
  auto client = services::vokt::inference::v2::NewClient("AK", "SK", server.HostPort(),
                                                         vokt::cmd::PlatformEndpoints());
  ASSERT_TRUE(client);
  ServiceLogsOptions rec;
  rec.serviceID = "s";
  rec.instanceID = "i";
  rec.namespace_ = "default";
  LogsWindow window{
      .startTime = "2026-01-01T00:00:00Z", .endTime = "2026-01-01T01:00:00Z", .marker = ""};
  // This instant is 2026-01-01T00:00:00Z, so a derived window would run from 23:55 the day before
  // to midnight. Both ends differ from the given ones, which shows that the given ones were sent.
  rec.timing.now = [] { return int64_t{1767225600}; };
  // Stopping at the first wait limits the run to one round, hence the single request expected
  // below.
  rec.timing.wait = [](std::chrono::milliseconds, const util::Context&) { return false; };
  std::istringstream in;
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  util::Context ctx;
  ASSERT_TRUE(followLogs(rec, window, ctx, io, *client->GetQizClient()));
  ASSERT_EQ(server.RequestCount(), 1u);
  auto body = json::parse(server.LastRequest().body);
  EXPECT_EQ(body["startTime"], "2026-01-01T00:00:00Z");
  EXPECT_EQ(body["endTime"], "2026-01-01T01:00:00Z");

  // A context that ended before the first request: nothing is printed or waited for.
  server.Clear();
  util::Context done;
  done.Cancel();
  std::ostringstream out2;
  cli::Io io2(in, out2, err);
  // Cancellation counts as a normal end, so the call succeeds here too.
  ASSERT_TRUE(followLogs(rec, window, done, io2, *client->GetQizClient()));
  EXPECT_EQ(out2.str(), "");
}

}  // namespace
