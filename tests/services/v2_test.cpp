// The version-2 pool and queue bindings against the recording fake server: what each operation
// puts on the wire, the paging defaults it writes back, the argument checks that stop it before
// any traffic, how answers come back, and how the clients are built.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "qiz/errors.hpp"
#include "services/vokt/v2/client/client.hpp"
#include "services/vokt/v2/queue/client.hpp"
#include "services/vokt/v2/resourcepool/client.hpp"
#include "support/signed_client.hpp"

namespace services::vokt::v2 {
namespace {

using namespace testsupport::signed_client;

// Gives each test its own recording server and a pool and a queue client connected to it. The
// table cases take the fixture as an argument because their lambdas capture nothing.
class V2Operations : public ::testing::Test {
 public:  // the case tables' lambdas reach the clients
  void SetUp() override {
    // An empty object decodes into a record with nothing set, so a call succeeds without a
    // scripted answer. Tests that care about the answer enqueue their own, which is used first.
    server_.SetDefault(FakeResponse::Json(200, "{}"));
    ConnectTo(server_, &resourcepool::NewClient, pools_);
    ConnectTo(server_, &queue::NewClient, queues_);
  }

  // Declared before the clients and so destroyed after them: the server is still there while the
  // clients are taken down.
  FakeServer server_;
  std::shared_ptr<resourcepool::Client> pools_;
  std::shared_ptr<queue::Client> queues_;
};

// Runs each operation through the same checks: one GET to "/", the operation named by the action
// parameter, one version header, no body and a valid signature.
TEST_F(V2Operations, EachOperationSendsOneSignedActionRequest) {
  struct Case {
    const char* name;
    // The operations return different record types; StatusOf reduces each result to a status so
    // that one table can hold them all.
    std::function<util::Status(V2Operations&)> call;
    // The complete decoded query. The maps are compared as a whole, so a parameter too many fails
    // as surely as one missing.
    Query query;
  };
  const Case cases[] = {
      {"one pool",
       [](V2Operations& t) { return StatusOf(t.pools_->DescribeResourcePool("vokt-p1")); },
       {{"action", "DescribeResourcePool"}, {"resourcePoolId", "vokt-p1"}}},
      {"pools, every option",
       [](V2Operations& t) {
         // The keyword holds a blank, & and = to test the escaping. Sent raw, "gpu a&b=c" would be
         // split at the & and arrive as keyword "gpu a" plus a parameter b with value "c".
         api::DescribeResourcePoolsRequest req{.ResourcePoolType = "dedicatedV2",
                                               .KeywordType = "name",
                                               .Keyword = "gpu a&b=c",
                                               .OrderBy = "createdAt",
                                               .Order = "desc",
                                               .PageNumber = 3,
                                               .PageSize = 50};
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       {{"action", "DescribeResourcePools"},
        {"resourcePoolType", "dedicatedV2"},
        {"keywordType", "name"},
        {"keyword", "gpu a&b=c"},
        {"orderBy", "createdAt"},
        {"order", "desc"},
        {"pageNumber", "3"},
        {"pageSize", "50"}}},
      {"pools, type only: empty texts left out, paging defaulted",
       [](V2Operations& t) {
         // Everything but the type is left at its default. The empty texts must not appear as
         // empty parameters, while the zero page number and size are sent as 1 and 10.
         api::DescribeResourcePoolsRequest req{.ResourcePoolType = "wexna"};
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       {{"action", "DescribeResourcePools"},
        {"resourcePoolType", "wexna"},
        {"pageNumber", "1"},
        {"pageSize", "10"}}},
      {"pools, negative paging",
       [](V2Operations& t) {
         // Negative values are treated like zero: -4 becomes page 1 and -1 becomes size 10.
         api::DescribeResourcePoolsRequest req{
             .ResourcePoolType = "common", .PageNumber = -4, .PageSize = -1};
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       {{"action", "DescribeResourcePools"},
        {"resourcePoolType", "common"},
        {"pageNumber", "1"},
        {"pageSize", "10"}}},
      {"overview",
       [](V2Operations& t) { return StatusOf(t.pools_->DescribeResourcePoolOverview()); },
       {{"action", "DescribeResourcePoolOverview"}}},
      {"one queue",
       [](V2Operations& t) { return StatusOf(t.queues_->DescribeResourceQueue("q-7")); },
       {{"action", "DescribeQueue"}, {"queueId", "q-7"}}},
      {"queues, every option: capitalised paging keys",
       [](V2Operations& t) {
         // The queue listing spells its paging keys PageNumber and PageSize, the pool listing
         // pageNumber and pageSize. The map keys are case-sensitive, so giving both the same
         // spelling would fail here. The action is also shorter than the method's name:
         // DescribeQueues.
         api::DescribeResourceQueuesRequest req{.OrderBy = "queueName",
                                                .Order = "asc",
                                                .Keyword = "team",
                                                .KeywordType = "queueName",
                                                .PageNumber = 2,
                                                .PageSize = 20,
                                                .ResourcePoolID = "vokt-p1"};
         return StatusOf(t.queues_->DescribeResourceQueues(&req));
       },
       {{"action", "DescribeQueues"},
        {"resourcePoolId", "vokt-p1"},
        {"keywordType", "queueName"},
        {"keyword", "team"},
        {"PageNumber", "2"},
        {"PageSize", "20"},
        {"orderBy", "queueName"},
        {"order", "asc"}}},
      {"queues, pool only",
       [](V2Operations& t) {
         api::DescribeResourceQueuesRequest req{.ResourcePoolID = "vokt-p1"};
         return StatusOf(t.queues_->DescribeResourceQueues(&req));
       },
       {{"action", "DescribeQueues"},
        {"resourcePoolId", "vokt-p1"},
        {"PageNumber", "1"},
        {"PageSize", "10"}}},
  };
  auto checker = SignatureChecker::ForKey(kAk, kSk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous case's request, so that the count of one below speaks for this call
    // alone. The default answer is kept.
    server_.Clear();
    auto st = c.call(*this);
    EXPECT_TRUE(st) << st.error().message();
    // Stops here if nothing arrived, since LastRequest would have no request to give. The exact
    // count also rules out a second send.
    ASSERT_EQ(server_.RequestCount(), 1u);
    auto req = server_.LastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.rawPath, "/");
    EXPECT_EQ(req.QueryParams(), c.query);
    // All values of the header are compared, so a version header sent twice would show up as two
    // entries.
    EXPECT_EQ(req.HeaderValues("version"), std::vector<std::string>{"v2"});
    EXPECT_EQ(req.body, "");
    EXPECT_TRUE(checker.Verify(req));
  }
}

// The listings take the request by pointer and change it: after the call the caller can read which
// page was really asked for. Each paging field is defaulted on its own, so a size of 25 stays
// while the unset page number becomes 1, and the second request shows the reverse.
TEST_F(V2Operations, PagingDefaultsAreWrittenBackIntoTheRequest) {
  api::DescribeResourcePoolsRequest pools{.ResourcePoolType = "common", .PageSize = 25};
  ASSERT_TRUE(pools_->DescribeResourcePools(&pools));
  EXPECT_EQ(pools.PageNumber, 1);
  EXPECT_EQ(pools.PageSize, 25);

  api::DescribeResourceQueuesRequest queues{.PageNumber = 4, .ResourcePoolID = "p"};
  ASSERT_TRUE(queues_->DescribeResourceQueues(&queues));
  EXPECT_EQ(queues.PageNumber, 4);
  EXPECT_EQ(queues.PageSize, 10);
}

// Checks both the exact wording of each argument error and that none of these calls sends
// anything.
TEST_F(V2Operations, ArgumentChecksStopBeforeAnyTraffic) {
  struct Case {
    std::function<util::Status(V2Operations&)> call;
    const char* message;
  };
  const Case cases[] = {
      {[](V2Operations& t) { return StatusOf(t.pools_->DescribeResourcePool("")); },
       "resource pool id is empty"},
      {[](V2Operations& t) { return StatusOf(t.pools_->DescribeResourcePools(nullptr)); },
       "describe resource pools request is nil"},
      {[](V2Operations& t) {
         api::DescribeResourcePoolsRequest req;
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       "resource pool type is empty"},
      {[](V2Operations& t) {
         // The type is compared with regard to case: "common" is accepted in the other tests,
         // "Common" is not.
         api::DescribeResourcePoolsRequest req{.ResourcePoolType = "Common"};
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       "resource pool type: Common is invalid"},
      {[](V2Operations& t) {
         // Only the case of the v differs from the accepted "dedicatedV2".
         api::DescribeResourcePoolsRequest req{.ResourcePoolType = "dedicatedv2"};
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       "resource pool type: dedicatedv2 is invalid"},
      {[](V2Operations& t) {
         // The trailing blank is neither trimmed nor accepted. It is repeated in the message,
         // which is why two blanks stand before "is invalid".
         api::DescribeResourcePoolsRequest req{.ResourcePoolType = "common "};
         return StatusOf(t.pools_->DescribeResourcePools(&req));
       },
       "resource pool type: common  is invalid"},
      {[](V2Operations& t) { return StatusOf(t.queues_->DescribeResourceQueue("")); },
       "queueID is empty"},
      {[](V2Operations& t) { return StatusOf(t.queues_->DescribeResourceQueues(nullptr)); },
       "describe resource queues request is nil"},
      {[](V2Operations& t) {
         // A keyword alone is not enough, because the pool id is required for every queue listing.
         api::DescribeResourceQueuesRequest req{.Keyword = "x"};
         return StatusOf(t.queues_->DescribeResourceQueues(&req));
       },
       "describe resource queues resourcePoolID is empty"},
  };
  for (const Case& c : cases) {
    auto st = c.call(*this);
    ASSERT_FALSE(st) << c.message;
    EXPECT_EQ(st.error().message(), c.message);
  }
  // Counted once after the whole table; a single request from any case would make it fail.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Pins the order inside the listings: arguments are checked before the paging defaults are
// written. If the defaults came first, the refused requests would hold 1 and 10 here.
TEST_F(V2Operations, AFailedCheckLeavesTheRequestAlone) {
  api::DescribeResourcePoolsRequest pools{.ResourcePoolType = "gpu"};
  EXPECT_FALSE(pools_->DescribeResourcePools(&pools));
  EXPECT_EQ(pools.PageNumber, 0);
  EXPECT_EQ(pools.PageSize, 0);
  api::DescribeResourceQueuesRequest queues;
  EXPECT_FALSE(queues_->DescribeResourceQueues(&queues));
  EXPECT_EQ(queues.PageNumber, 0);
  EXPECT_EQ(queues.PageSize, 0);
}

TEST_F(V2Operations, AnswersAreDecodedIntoTheRecord) {
  // A queued answer is used once and ahead of the default "{}", so it has to be enqueued before
  // the call it is meant for.
  server_.Enqueue(FakeResponse::Json(200, R"({"resourcePoolId": "vokt-p1", "name": "train",
      "createdAt": "2024-03-01T10:00:00Z", "accountId": "hidden"})"));
  auto pool = pools_->DescribeResourcePool("vokt-p1");
  ASSERT_TRUE(pool) << pool.error().message();
  EXPECT_EQ(pool->ResourcePool.Name, "train");
  EXPECT_EQ(pool->ResourcePool.AccountID, "");
  EXPECT_EQ(pool->ResourcePool.CreatedAt.Format(), "2024-03-01T10:00:00Z");

  server_.Enqueue(FakeResponse::Json(200, R"({"pageNumber": 1, "totalCount": 2,
      "queues": [{"queueId": "a", "children": []}, {"queueId": "b"}]})"));
  // No paging is set here; the answer's own pageNumber and totalCount belong to the response
  // record, not to this request.
  api::DescribeResourceQueuesRequest req{.ResourcePoolID = "vokt-p1"};
  auto queues = queues_->DescribeResourceQueues(&req);
  ASSERT_TRUE(queues) << queues.error().message();
  ASSERT_EQ(queues->Queues.size(), 2u);
  // The difference between an empty list and a missing key survives the whole way through the
  // client, not just the decoder.
  EXPECT_TRUE(queues->Queues[0].Children.has_value());
  EXPECT_FALSE(queues->Queues[1].Children.has_value());
}

TEST_F(V2Operations, FailuresComeBackUnchanged) {
  // A failed status: the service error of the error body.
  server_.Enqueue(
      FakeResponse::Json(404, R"({"code": "ResourcePoolNotFound", "message": "no such pool",
                               "requestId": "rid-1"})")
          .WithHeader("x-qiz-request-id", "rid-1"));
  auto missing = pools_->DescribeResourcePool("vokt-none");
  ASSERT_FALSE(missing);
  // As gives a null pointer when the error is of another type. It is asserted before use here, and
  // further down the null result itself is the proof that a decoding error is not dressed up as a
  // service error.
  const auto* se = missing.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr) << missing.error().message();
  EXPECT_EQ(se->Code, "ResourcePoolNotFound");
  EXPECT_EQ(se->StatusCode, 404);
  // Only the start of the message is pinned; the text after the code may vary.
  EXPECT_EQ(missing.error().message().rfind("[Code: ResourcePoolNotFound; ", 0), 0u)
      << missing.error().message();

  // An empty success body, and one that does not fit the record, are decoding errors.
  server_.Enqueue(FakeResponse::Status(200, ""));
  EXPECT_FALSE(pools_->DescribeResourcePoolOverview());
  // The status is 200 and the body is valid JSON, but runningJobs is text where a number belongs,
  // so the call must fail in spite of the good status.
  server_.Enqueue(FakeResponse::Json(200, R"({"queueId": "q", "runningJobs": "many"})"));
  auto bad = queues_->DescribeResourceQueue("q");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().As<qiz::QizServiceError>(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Construction.

TEST(V2Client, HolderWithAndWithoutAnEndpoint) {
  // With an endpoint given, only DefaultClient uses it. RegionClient goes to kFixed.Global and
  // GlobalClient to kFixed.Beijing, so the endpoints do not follow from the members' names.
  auto with = client::NewClient(kAk, kSk, "pool.example:8080", kFixed);
  ASSERT_TRUE(with) << with.error().message();
  ASSERT_TRUE(with->DefaultClient && with->RegionClient && with->GlobalClient);
  EXPECT_NE(with->DefaultClient, with->RegionClient);
  EXPECT_EQ(with->DefaultClient->Config->Endpoint, "pool.example:8080");
  EXPECT_EQ(with->RegionClient->Config->Endpoint, kFixed.Global);
  EXPECT_EQ(with->GlobalClient->Config->Endpoint, kFixed.Beijing);

  // Without an endpoint no third client is made: DefaultClient and RegionClient are the same
  // object, so a change made through one is seen through the other.
  auto without = client::NewClient(kAk, kSk, "", kFixed);
  ASSERT_TRUE(without) << without.error().message();
  EXPECT_EQ(without->DefaultClient, without->RegionClient);
  EXPECT_EQ(without->DefaultClient->Config->Endpoint, kFixed.Global);

  // The remaining settings do not depend on the endpoint, so one set of checks serves all three
  // clients.
  for (const auto& c : {with->DefaultClient, with->RegionClient, with->GlobalClient}) {
    const auto& cfg = *c->Config;
    EXPECT_EQ(cfg.Region, "bj");
    EXPECT_EQ(cfg.UserAgent, qiz::DefaultUserAgent());
    // 1200000 milliseconds are 20 minutes; the signature lifetime on the next line is in seconds,
    // and 1800 of them are 30 minutes.
    EXPECT_EQ(int64_t(cfg.ConnectionTimeoutInMillis), 1200000);
    EXPECT_EQ(cfg.SignOption.ExpireSeconds, 1800);
    EXPECT_EQ(cfg.SignOption.HeadersToSign, qiz::auth::DefaultHeadersToSign());
    EXPECT_EQ(cfg.Retry, qiz::DefaultRetryPolicy());
    ASSERT_TRUE(cfg.Credentials);
    EXPECT_EQ(cfg.Credentials->AccessKeyId, kAk);
    EXPECT_EQ(cfg.Credentials->SessionToken, "");
  }
}

TEST(V2Client, QizClientFallsBackToTheBeijingEndpointAndTakesSessionTokens) {
  // The third argument is the session token and the fourth the endpoint. An empty endpoint falls
  // back to kFixed.Beijing here, whereas DefaultClient of the holder falls back to kFixed.Global.
  auto plain = client::NewQizClient(kAk, kSk, "", "", kFixed);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ((*plain)->Config->Endpoint, kFixed.Beijing);
  EXPECT_EQ((*plain)->Config->Region, "bj");

  auto session = client::NewQizClient(kAk, kSk, "sts-token", "10.0.0.1", kFixed);
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_EQ((*session)->Config->Credentials->SessionToken, "sts-token");
  EXPECT_EQ((*session)->Config->Endpoint, "10.0.0.1");
}

TEST(V2Client, KeyChecksOfEveryConstructor) {
  struct Case {
    const char* ak;
    const char* sk;
    const char* message;
  };
  // With both keys empty the access key is reported, so it is checked first.
  for (const Case& c : {Case{"", "", "accessKeyId should not be empty"},
                        Case{"", kSk, "accessKeyId should not be empty"},
                        Case{kAk, "", "secretKey should not be empty"}}) {
    auto holder = client::NewClient(c.ak, c.sk, "", kFixed);
    ASSERT_FALSE(holder);
    EXPECT_EQ(holder.error().message(), c.message);
    // The family constructors must hand on the holder's error with its text unchanged, even though
    // a usable endpoint is given.
    auto pools = resourcepool::NewClient(c.ak, c.sk, "x.example", kFixed);
    ASSERT_FALSE(pools);
    EXPECT_EQ(pools.error().message(), c.message);
    auto queues = queue::NewClient(c.ak, c.sk, "x.example", kFixed);
    ASSERT_FALSE(queues);
    EXPECT_EQ(queues.error().message(), c.message);
  }
}

// Two servers show where a request goes. After DefaultClient is replaced, the next call reaches
// the second server and the first one's count stays at 1, so the operations look at the member on
// each call and do not keep a sender from construction.
TEST(V2Client, FamilyClientsSendThroughTheirDefaultClient) {
  FakeServer first, second;
  first.SetDefault(FakeResponse::Json(200, "{}"));
  second.SetDefault(FakeResponse::Json(200, "{}"));
  auto pools = resourcepool::NewClient(kAk, kSk, first.Url(), kFixed);
  ASSERT_TRUE(pools);
  ASSERT_TRUE((*pools)->DescribeResourcePoolOverview());
  EXPECT_EQ(first.RequestCount(), 1u);

  auto other = client::NewQizClient(kAk, kSk, "", second.Url(), kFixed);
  ASSERT_TRUE(other);
  (*pools)->DefaultClient = *other;
  ASSERT_TRUE((*pools)->DescribeResourcePool("p"));
  EXPECT_EQ(first.RequestCount(), 1u);
  EXPECT_EQ(second.RequestCount(), 1u);

  // A family client that was never built has no sender: refused by the request builder.
  queue::Client empty;
  // The id is not empty, so the call gets past the argument check and the error can only concern
  // the absent sender.
  auto st = empty.DescribeResourceQueue("q");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "The client can't be null.");
}

}  // namespace
}  // namespace services::vokt::v2
