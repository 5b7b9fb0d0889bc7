// The queue commands as a user meets them: the built binary against a recording platform fake.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/platform_sandbox.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::Pad;

// ASCII cells only: padded by bytes, which are characters here.
std::string Row(const std::string& name, const std::string& id, const std::string& opened,
                const std::string& type, const std::string& reclaimable,
                const std::string& oversell, const std::string& created) {
  // The seven cells take 35, 25, 15, 12, 14, 18 and 25 characters with one blank between
  // neighbours, the last one padded as well: a row whose cells all fit is 144 + 6 = 150 characters
  // before its newline. Expected output is compared whole, so trailing blanks count.
  return Pad(name, 35) + " " + Pad(id, 25) + " " + Pad(opened, 15) + " " + Pad(type, 12) + " " +
         Pad(reclaimable, 14) + " " + Pad(oversell, 18) + " " + Pad(created, 25) + "\n";
}

const std::string kHeader =
    Row("name", "queudId", "opened", "queueType", "reclaimable", "disableOversell", "createdTime");

// Parent "top" (opened, reclaimable, not oversell-disabled) has two children whose own flags
// say the opposite; "empty" has an empty children list; "solo" has none.
constexpr const char* kQueues = R"({"totalCount": 3, "queues": [
  {"queueId": "q-top", "queueName": "top", "queueType": "Elastic", "opened": true,
   "reclaimable": true, "disableOversell": false, "createdAt": "2024-05-01T10:00:00+08:00",
   "children": [
     {"queueId": "q-c1", "queueName": "child1", "queueType": "Fixed", "opened": false,
      "reclaimable": false, "disableOversell": true, "createdAt": "2024-06-01T00:00:00Z",
      "children": [{"queueId": "q-grand", "queueName": "grand"}]},
     {"queueId": "q-c2", "queueName": "child2", "queueType": "Fixed", "opened": true,
      "reclaimable": false, "disableOversell": true, "createdAt": "2024-06-02T00:00:00Z"}]},
  {"queueId": "q-empty", "queueName": "empty", "queueType": "Fixed", "opened": false,
   "reclaimable": false, "disableOversell": true, "createdAt": "2024-07-01T00:00:00Z",
   "children": []},
  {"queueId": "q-solo", "queueName": "solo", "queueType": "Fixed", "opened": false,
   "reclaimable": false, "disableOversell": true, "createdAt": "2024-08-01T12:30:45Z",
   "children": null}]})";

// The zone offset is resolved to UTC: 10:00 at +08:00 prints as 02:00Z. The opened cell is written
// in lower case, the two flag cells with a capital.
const std::string kTop =
    Row("top", "q-top", "true", "Elastic", "True", "False", "2024-05-01T02:00:00Z");
// The reply gives this child reclaimable false and disableOversell true, but the row shows True
// and False: a child's two flag cells come from its parent, while opened, type and time stay its
// own.
const std::string kChild1 =
    Row("child1", "q-c1", "false", "Fixed", "True", "False", "2024-06-01T00:00:00Z");
const std::string kChild2 =
    Row("child2", "q-c2", "true", "Fixed", "True", "False", "2024-06-02T00:00:00Z");
// With no parent to take them from, a top-level queue shows its own flags, here False and True.
const std::string kEmpty =
    Row("empty", "q-empty", "false", "Fixed", "False", "True", "2024-07-01T00:00:00Z");
const std::string kSolo =
    Row("solo", "q-solo", "false", "Fixed", "False", "True", "2024-08-01T12:30:45Z");

class QueueCommands : public testsupport::PlatformSandboxTest {
 protected:
  // The set-up gives the profile a default pool, which the listing without a pool flag depends on;
  // ListErrors overwrites the profile to take it away again.
  void SetUp() override { PointAtFake(testsupport::kPoolAndQueue); }
};

// The reply counts 150 queues, two pages of 100, and still page 3 is the one request made: the
// command does not adjust its page to the total. An empty list prints the header alone.
TEST_F(QueueCommands, ListDefaultsAskForPageThreeOfTheDefaultPool) {
  server_.SetDefault(FakeResponse::Json(200, R"({"totalCount": 150, "queues": []})"));
  auto r = sb_.Run({"queue", "list"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kHeader);
  ASSERT_EQ(server_.RequestCount(), 1u);
  const std::map<std::string, std::string> want = {{"action", "DescribeQueues"},
                                                   {"resourcePoolId", "vokt-pool1"},
                                                   {"PageNumber", "3"},
                                                   {"PageSize", "100"},
                                                   {"orderBy", "dec"}};
  // Whole maps are compared, so a parameter that was not asked for, such as an empty keyword or
  // order, fails the test as surely as a missing one.
  EXPECT_EQ(server_.LastRequest().QueryParams(), want);
  ExpectSigned(server_.LastRequest());
}

// Page 0 and size -4 lie below the smallest useful values and go out as 1 and 10. These
// replacements differ from the defaults used when the flags are absent, which are 3 and 100.
TEST_F(QueueCommands, ListFlagsReachTheRequest) {
  server_.SetDefault(FakeResponse::Json(200, R"({"queues": []})"));
  auto r = sb_.Run({"queue", "ls", "-p", "other", "-o", "name", "-r", "asc", "-k", "tr", "-t",
                    "queueName", "-n", "0", "-s", "-4"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::map<std::string, std::string> want = {{"action", "DescribeQueues"},
                                                   {"resourcePoolId", "other"},
                                                   {"PageNumber", "1"},
                                                   {"PageSize", "10"},
                                                   {"orderBy", "name"},
                                                   {"order", "asc"},
                                                   {"keyword", "tr"},
                                                   {"keywordType", "queueName"}};
  EXPECT_EQ(server_.LastRequest().QueryParams(), want);
}

TEST_F(QueueCommands, RowsDependOnThePoolKind) {
  // One reply serves all the cases, so the pool name given on the command line is the only thing
  // that can change the rows.
  server_.SetDefault(FakeResponse::Json(200, kQueues));
  struct Case {
    std::string pool;
    std::string body;
  };
  const Case cases[] = {
      // Managed pools: a queue with a children list shows only its children (none for an
      // empty list); a queue without one shows itself.
      {"vokt-pool9", kChild1 + kChild2 + kSolo},
      {"voktish", kChild1 + kChild2 + kSolo},
      // "ypx" pools hide the first queue with its children; the rest as for other pools.
      {"ypx-1", kEmpty + kSolo},
      // Other pools: each queue, then its children; grandchildren never.
      {"plain", kTop + kChild1 + kChild2 + kEmpty + kSolo},
  };
  for (const auto& c : cases) {
    auto r = sb_.Run({"queue", "list", "--pool", c.pool});
    EXPECT_EQ(r.status, 0) << c.pool << r.out;
    EXPECT_EQ(r.out, kHeader + c.body) << c.pool;
    // A missing parameter would read as an empty string through the map's operator[] and fail
    // here, which shows that the pool picks the layout and is also sent.
    EXPECT_EQ(server_.LastRequest().QueryParams()["resourcePoolId"], c.pool);
  }
}

TEST_F(QueueCommands, ColumnsArePaddedByCharacters) {
  // The queue leaves out opened, queueType and both flags, so the row also settles what absent
  // members print as: false, an empty cell, False and False.
  server_.SetDefault(
      FakeResponse::Json(200, R"({"queues": [{"queueId": "q", "queueName": "训练队列",
      "createdAt": "2024-05-01T00:00:00Z"}]})"));
  auto r = sb_.Run({"queue", "list", "-p", "plain"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Four characters (twelve bytes) take 31 blanks to reach 35 characters.
  const std::string rest =
      Row("", "q", "false", "", "False", "False", "2024-05-01T00:00:00Z").substr(35);
  // Row with an empty name begins with 35 blanks. Cutting them off leaves the text from the
  // separator before the id onwards, to which the name and its own padding are joined by hand
  // because Pad counts bytes.
  EXPECT_EQ(r.out, kHeader + "训练队列" + std::string(31, ' ') + rest);
}

TEST_F(QueueCommands, ListErrors) {
  // This replaces the profile from SetUp with one that names no pool, so the command has to stop
  // before it sends a request.
  sb_.WriteDefaultProfile("cn-bjtest", kTestAccessKey, kTestSecretKey);
  auto r = sb_.Run({"queue", "list"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "no default pool set, please use 'vokt pool set' to set a default pool\n");
  EXPECT_EQ(server_.RequestCount(), 0u);

  // The profile still has no pool, so this run names one with -p to get as far as the server's
  // refusal.
  server_.SetDefault(FakeResponse::Json(400, R"({"code": "Boom", "message": "down"})"));
  r = sb_.Run({"queue", "list", "-p", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to get queues: ")) << r.out;
  EXPECT_NE(r.out.find("down"), std::string::npos) << r.out;
}

TEST_F(QueueCommands, GetPrintsTheQueueAsYaml) {
  server_.SetDefault(FakeResponse::Json(200, R"({"queueId": "q-7", "queueName": "seven",
      "createdAt": "2024-05-01T10:00:00.25+08:00", "opened": true, "runningJobs": 2})"));
  auto r = sb_.Run({"queue", "get", "q-7"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Keys are printed in lower case without separators, nested under queuespec, and the first line
  // carries the label as well.
  EXPECT_TRUE(r.out.starts_with("Queue : queuespec:\n    queueid: q-7\n    queuename: seven\n"))
      << r.out;
  // Unlike the list, which converts to UTC, this output keeps the time as the server wrote it,
  // fraction and offset included.
  EXPECT_NE(r.out.find("    createdat: 2024-05-01T10:00:00.25+08:00\n"), std::string::npos);
  EXPECT_NE(r.out.find("    children: null\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    opened: true\n"), std::string::npos);
  EXPECT_NE(r.out.find("    runningjobs: 2\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n\n"));
  EXPECT_EQ(server_.LastRequest().QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeQueue"}, {"queueId", "q-7"}}));
  ExpectSigned(server_.LastRequest());

  // The pool flag is accepted but leaves the printed result as it was; the output must match the
  // run without it byte for byte.
  auto withPool = sb_.Run({"queue", "get", "--pool", "elsewhere", "q-7"});
  EXPECT_EQ(withPool.status, 0);
  EXPECT_EQ(withPool.out, r.out);
}

TEST_F(QueueCommands, GetAndGroupMessages) {
  auto r = sb_.Run({"queue", "get"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "queue id  is required\n");
  r = sb_.Run({"queue"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "subcommand is required\n");
  // An unknown word after the group name ends quietly with status 0, while the bare group is an
  // error with status 2.
  r = sb_.Run({"queue", "whatever"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The count is taken after all three runs, so it covers each of them.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
