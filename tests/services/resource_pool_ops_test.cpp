// The pool, node and queue operations of the REST family against the recording fake server:
// what each call puts on the wire, the paging defaults written back into the caller's request,
// the argument checks that stop a call before any traffic, and how failures come back.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/vokt/resource/client.hpp"
#include "services/vokt/resource/node.hpp"
#include "services/vokt/resource/pool.hpp"
#include "services/vokt/resource/queue.hpp"
#include "support/signed_client.hpp"

namespace services::vokt::resource {
namespace {

namespace v1 = services::vokt::api::v1;
using namespace testsupport::signed_client;

// Requests with only their paging values set.
v1::ListResourcePoolRequest PoolsPage(int64_t no, int64_t size) {
  // The filter and order fields keep their initial values, and the list calls leave such fields
  // out of the query: the case "pools, nothing but paging" expects pageNo and pageSize alone.
  v1::ListResourcePoolRequest r;
  r.PageNo = no;
  r.PageSize = size;
  return r;
}
v1::ListResourcePoolNodeRequest NodesPage(int64_t no, int64_t size) {
  v1::ListResourcePoolNodeRequest r;
  r.PageNo = no;
  r.PageSize = size;
  return r;
}
v1::ListQueueRequest QueuesPage(int64_t no, int64_t size) {
  v1::ListQueueRequest r;
  r.PageNo = no;
  r.PageSize = size;
  return r;
}

using PoolOperations = OneClientTest<Client, &NewClient>;

// Table test: each row makes one call and describes the one request that must reach the server.
// The path is compared as raw bytes and the query by its parameters, so rows can list values
// unescaped. The order and escaping of the query are checked in
// PoolAndQueueListsPageAlikeOverTheWholeRange.
TEST_F(PoolOperations, EachOperationSendsOneSignedGet) {
  struct Case {
    const char* name;
    // StatusOf reduces each call's own response type to a plain status, so calls with different
    // results fit in one table. The decoded answer is therefore not looked at here.
    std::function<util::Status(const Client&)> call;
    std::string path;  // as it arrives, percent-encoded
    Query query;
  };
  const Case cases[] = {
      {"one pool",
       [](const Client& c) { return StatusOf(GetResourcePool(c, "vokt-p1")); },
       "/api/v1/resourcepools/vokt-p1",
       {}},
      {"pools, every option",
       [](const Client& c) {
         // The space, "&" and "=" in the keyword would break the query apart if sent raw. The
         // expected value is the same plain text, so the row passes only if the value survives
         // encoding and decoding whole.
         v1::ListResourcePoolRequest req{.OrderBy = "createdAt",
                                         .Order = "desc",
                                         .Keyword = "gpu a&b=c",
                                         .KeywordType = "name",
                                         .PageNo = 3,
                                         .PageSize = 50};
         return StatusOf(ListResourcePool(c, &req));
       },
       "/api/v1/resourcepools",
       {{"keywordType", "name"},
        {"keyword", "gpu a&b=c"},
        {"orderBy", "createdAt"},
        {"order", "desc"},
        {"pageNo", "3"},
        {"pageSize", "50"}}},
      {"pools, nothing but paging",
       [](const Client& c) {
         auto req = PoolsPage(2, 5);
         return StatusOf(ListResourcePool(c, &req));
       },
       "/api/v1/resourcepools",
       {{"pageNo", "2"}, {"pageSize", "5"}}},
      {"pools, paging defaults",
       [](const Client& c) {
         // Both values are below 1, so the request must arrive with page 1 and size 10 instead of
         // 0 and -5.
         auto req = PoolsPage(0, -5);
         return StatusOf(ListResourcePool(c, &req));
       },
       "/api/v1/resourcepools",
       {{"pageNo", "1"}, {"pageSize", "10"}}},
      {"nodes, every option",
       [](const Client& c) {
         v1::ListResourcePoolNodeRequest req{
             .OrderBy = "nodeName", .Order = "asc", .PageNo = 1, .PageSize = 20};
         return StatusOf(ListNodeByResourcePoolID(c, "vokt-p1", &req));
       },
       "/api/v1/resourcepools/vokt-p1/nodes",
       {{"orderBy", "nodeName"}, {"order", "asc"}, {"pageNo", "1"}, {"pageSize", "20"}}},
      {"nodes, large page numbers in decimal",
       [](const Client& c) {
         // 4294967297 is 2^32 + 1. Cut to 32 bits it would arrive as 1, so this row proves that
         // the page number stays 64 bits wide up to the wire.
         auto req = NodesPage(4294967297, 1);
         return StatusOf(ListNodeByResourcePoolID(c, "vokt-p1", &req));
       },
       "/api/v1/resourcepools/vokt-p1/nodes",
       {{"pageNo", "4294967297"}, {"pageSize", "1"}}},
      {"one queue",
       [](const Client& c) { return StatusOf(GetQueue(c, "vokt-p1", "team a")); },
       "/api/v1/resourcepools/vokt-p1/queue/team%20a",
       {}},
      {"queues, every option",
       [](const Client& c) {
         v1::ListQueueRequest req{.OrderBy = "name",
                                  .Order = "asc",
                                  .Keyword = "tr",
                                  .KeywordType = "queueName",
                                  .PageNo = 2,
                                  .PageSize = 30};
         return StatusOf(ListQueue(c, "vokt-p1", &req));
       },
       "/api/v1/resourcepools/vokt-p1/queue",
       {{"keywordType", "queueName"},
        {"keyword", "tr"},
        {"orderBy", "name"},
        {"order", "asc"},
        {"pageNo", "2"},
        {"pageSize", "30"}}},
      {"queues, paging defaults",
       [](const Client& c) {
         // The mirror of the pool row: here the number is negative and the size is zero, and both
         // still fall back to 1 and 10.
         auto req = QueuesPage(-1, 0);
         return StatusOf(ListQueue(c, "vokt-p1", &req));
       },
       "/api/v1/resourcepools/vokt-p1/queue",
       {{"pageNo", "1"}, {"pageSize", "10"}}},
  };
  const auto checker = SignatureChecker::ForKey(kAk, kSk);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The server records requests across the whole test. Without this reset the count below would
    // be 2 on the second row.
    server_.Clear();
    auto st = tc.call(*cli_);
    // A failed ASSERT leaves the whole test and not just this row, so later rows do not run. It
    // has to come before LastRequest, which is only meaningful once a call got through.
    ASSERT_TRUE(st) << st.error().message();
    ASSERT_EQ(server_.RequestCount(), 1u);
    const auto req = server_.LastRequest();
    EXPECT_EQ(req.method, "GET");
    // The raw path keeps the escapes visible: the queue name "team a" must arrive as "team%20a",
    // which a decoded comparison could not tell from an unescaped space.
    EXPECT_EQ(req.rawPath, tc.path);
    EXPECT_EQ(req.QueryParams(), tc.query);
    EXPECT_EQ(req.body, "");
    EXPECT_FALSE(req.HasHeader("version"));
    EXPECT_TRUE(checker.Verify(req));
  }
}

// The list calls take the request by pointer and use it for output too. Each value is judged on
// its own: (0, -5) becomes (1, 10), while (-7, 25) becomes (1, 25).
TEST_F(PoolOperations, PagingDefaultsAreWrittenBack) {
  auto pools = PoolsPage(0, -5);
  ASSERT_TRUE(ListResourcePool(*cli_, &pools));
  EXPECT_EQ(pools.PageNo, 1);
  EXPECT_EQ(pools.PageSize, 10);

  auto queues = QueuesPage(-7, 25);
  ASSERT_TRUE(ListQueue(*cli_, "vokt-p1", &queues));
  EXPECT_EQ(queues.PageNo, 1);
  EXPECT_EQ(queues.PageSize, 25);  // a valid value stays

  // The node list has no defaults and leaves the caller's record alone.
  auto nodes = NodesPage(2, 7);
  // The values have to be valid here, since this call refuses a number or size below 1 where the
  // other two lists would fill in a default.
  ASSERT_TRUE(ListNodeByResourcePoolID(*cli_, "vokt-p1", &nodes));
  EXPECT_EQ(nodes.PageNo, 2);
  EXPECT_EQ(nodes.PageSize, 7);
}

// The pool and the queue list page alike: every filter that is set, the page and its size (0 or
// less: 1 and 10, written back) in decimal over the whole 64-bit range, as the query's exact
// bytes (its keys in byte order).
TEST_F(PoolOperations, PoolAndQueueListsPageAlikeOverTheWholeRange) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t no, size;
    // These values are expected twice: in the query that was sent, as spelled out in paging, and
    // in the caller's record afterwards.
    int64_t wantNo, wantSize;
    std::string paging;  // the end of the query
  };
  // The rows sit on both sides of the limit between 0 and 1. {0, 1} replaces only the number and
  // {1, -1} only the size, so a fallback that always reset both would fail. The extremes show that
  // the smallest value is treated like any other negative one and the largest is printed in full.
  const Case cases[] = {
      {kMin, kMin, 1, 10, "pageNo=1&pageSize=10"},
      {-1, 0, 1, 10, "pageNo=1&pageSize=10"},
      {0, 1, 1, 1, "pageNo=1&pageSize=1"},
      {1, -1, 1, 10, "pageNo=1&pageSize=10"},
      {2, 10, 2, 10, "pageNo=2&pageSize=10"},
      {kMax, kMax, kMax, kMax, "pageNo=9223372036854775807&pageSize=9223372036854775807"},
  };
  struct Filters {
    const char* name;
    std::string keywordType, keyword, orderBy, order;
    std::string query;  // the query before the paging
  };
  // Each non-empty query ends in "&" so that the paging text can be appended directly: "some" with
  // the first paging row gives "keyword=k&order=asc&pageNo=1&pageSize=10". This works because the
  // filter keys all sort before pageNo. A space must become %20 and a plus sign %2B, and "é"
  // becomes its two UTF-8 bytes, %C3%A9. Filters that are empty leave no key behind.
  const Filters filters[] = {
      {"none", "", "", "", "", ""},
      {"all", "name", "gpu a&b=c+d/é", "createdAt", "desc",
       "keyword=gpu%20a%26b%3Dc%2Bd%2F%C3%A9&keywordType=name&order=desc&orderBy=createdAt&"},
      {"some", "", "k", "", "asc", "keyword=k&order=asc&"},
  };
  // Every filter set meets every paging row, 3 times 6, and each round sends one pool request and
  // one queue request.
  for (const auto& f : filters) {
    for (const auto& tc : cases) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(tc.no) + " " +
                   std::to_string(tc.size));
      // A generic lambda, because the two request types are unrelated but share these field names.
      // It takes and returns the record by value, so each round starts from a fresh one; a reused
      // record would carry the paging written back by the previous call.
      auto page = [&](auto r) {
        r.OrderBy = f.orderBy;
        r.Order = f.order;
        r.Keyword = f.keyword;
        r.KeywordType = f.keywordType;
        r.PageNo = tc.no;
        r.PageSize = tc.size;
        return r;
      };
      auto pools = page(v1::ListResourcePoolRequest{});
      auto queues = page(v1::ListQueueRequest{});
      server_.Clear();
      ASSERT_TRUE(ListResourcePool(*cli_, &pools));
      ASSERT_TRUE(ListQueue(*cli_, "vokt-p1", &queues));
      ASSERT_EQ(server_.RequestCount(), 2u);
      // The calls run one after the other, so entry 0 is the pool list and entry 1 the queue list.
      // Swapping the calls above means swapping the path checks below.
      const auto sent = server_.Requests();
      EXPECT_EQ(sent[0].rawPath, "/api/v1/resourcepools");
      EXPECT_EQ(sent[1].rawPath, "/api/v1/resourcepools/vokt-p1/queue");
      // One expected string serves both requests, which is what holds the two lists to the same
      // encoding and key order.
      for (const auto& req : sent) EXPECT_EQ(req.rawQuery, f.query + tc.paging);
      EXPECT_EQ(std::pair(pools.PageNo, pools.PageSize), std::pair(tc.wantNo, tc.wantSize));
      EXPECT_EQ(std::pair(queues.PageNo, queues.PageSize), std::pair(tc.wantNo, tc.wantSize));
    }
  }
}

// The fixed end of the message for an unsafe path segment. The argument's name and its quoted
// value go in front, as in: resourcePoolID "a/b" is not a valid path segment.
constexpr const char* kUnsafeTail =
    " is not a valid path segment: it must not contain \"/\", \"\\\", \"?\", \"#\", \"%\" or "
    "control characters, nor be \".\" or \"..\"";

// Each row makes a call that must fail on its arguments. It checks the exact message, that no
// request went out, and that a record passed in still holds the paging values it came with.
TEST_F(PoolOperations, RefusalsSendNothingAndKeepTheCallersPaging) {
  struct Case {
    const char* name;
    // Reports the paging values of the caller's record after the call, when it has one.
    std::function<util::Status(const Client&, int64_t* pageNo, int64_t* pageSize)> call;
    std::string message;
    // The caller's paging values after the refusal, for the calls that take a request record.
    int64_t pageNo = 0;
    // Rows without a record leave both values at 0, which matches the zeros that the loop hands to
    // the call.
    int64_t pageSize = 0;
  };
  // The quoted argument is given as it appears in the message, with its quotation marks and
  // escapes already in place: the id a\b is shown with two backslashes and a line break as \n.
  const auto unsafe = [](const char* arg, const char* quoted) {
    return std::string(arg) + " " + quoted + kUnsafeTail;
  };
  const Case cases[] = {
      {"pool: empty id",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetResourcePool(c, "")); },
       "resourcePoolID is empty"},
      {"pool: id with a slash",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetResourcePool(c, "a/b")); },
       unsafe("resourcePoolID", R"("a/b")")},
      {"pool: id ..",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetResourcePool(c, "..")); },
       unsafe("resourcePoolID", R"("..")")},
      {"pool: id with a query",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetResourcePool(c, "p?x=1")); },
       unsafe("resourcePoolID", R"("p?x=1")")},
      {"pools: no request",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(ListResourcePool(c, nullptr)); },
       "args is nil"},
      {"nodes: empty id first",
       [](const Client& c, int64_t*, int64_t*) {
         // Both arguments are bad on purpose. The message names the id, so the id is checked
         // before the request pointer.
         return StatusOf(ListNodeByResourcePoolID(c, "", nullptr));
       },
       "resourcePoolID is empty"},
      {"nodes: no request",
       [](const Client& c, int64_t*, int64_t*) {
         // For the node list a null request gets the same message as bad paging, whereas the pool
         // and queue lists answer "args is nil".
         return StatusOf(ListNodeByResourcePoolID(c, "p", nullptr));
       },
       "invlaid pageNo or pageSize"},
      {"nodes: page size 0",
       [](const Client& c, int64_t* no, int64_t* size) {
         // A size of 0 is refused here and not replaced by 10, and the record must still read (1,
         // 0) afterwards.
         auto req = NodesPage(1, 0);
         auto st = StatusOf(ListNodeByResourcePoolID(c, "p", &req));
         *no = req.PageNo, *size = req.PageSize;
         return st;
       },
       "invlaid pageNo or pageSize", 1, 0},
      {"nodes: page number -1",
       [](const Client& c, int64_t* no, int64_t* size) {
         // The size is valid, so the number alone is enough for a refusal.
         auto req = NodesPage(-1, 10);
         auto st = StatusOf(ListNodeByResourcePoolID(c, "p", &req));
         *no = req.PageNo, *size = req.PageSize;
         return st;
       },
       "invlaid pageNo or pageSize", -1, 10},
      {"nodes: id with a backslash",
       [](const Client& c, int64_t*, int64_t*) {
         // The paging is valid, which leaves the id as the only reason to refuse. In the raw
         // string the id is three characters, with one real backslash.
         auto req = NodesPage(1, 10);
         return StatusOf(ListNodeByResourcePoolID(c, R"(a\b)", &req));
       },
       unsafe("resourcePoolID", R"("a\\b")")},
      {"queue: empty id first",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetQueue(c, "", "")); },
       "resourcePoolID is empty"},
      {"queue: empty name",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetQueue(c, "p", "")); },
       "queueName is empty"},
      {"queue: name with a hash",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetQueue(c, "p", "q#1")); },
       unsafe("queueName", R"("q#1")")},
      {"queue: name with a percent",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetQueue(c, "p", "q%2F")); },
       unsafe("queueName", R"("q%2F")")},
      {"queue: name with a line break",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetQueue(c, "p", "q\n")); },
       unsafe("queueName", R"("q\n")")},
      {"queue: name .",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(GetQueue(c, "p", ".")); },
       unsafe("queueName", R"(".")")},
      {"queues: empty id, paging untouched",
       [](const Client& c, int64_t* no, int64_t* size) {
         // The id must be checked before the defaults are written: the other way round, the record
         // would come back as (1, 10) and not (0, 0).
         auto req = QueuesPage(0, 0);
         auto st = StatusOf(ListQueue(c, "", &req));
         *no = req.PageNo, *size = req.PageSize;
         return st;
       },
       "resourcePoolID is empty"},
      {"queues: no request",
       [](const Client& c, int64_t*, int64_t*) { return StatusOf(ListQueue(c, "p", nullptr)); },
       "args is nil"},
      {"queues: unsafe id, paging untouched",
       [](const Client& c, int64_t* no, int64_t* size) {
         // The same order for an unsafe id. Both values would be replaced if the call got as far
         // as the defaults, so (0, -3) coming back shows that it stopped earlier.
         auto req = QueuesPage(0, -3);
         auto st = StatusOf(ListQueue(c, "../x", &req));
         *no = req.PageNo, *size = req.PageSize;
         return st;
       },
       unsafe("resourcePoolID", R"("../x")"), 0, -3},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    int64_t no = 0, size = 0;
    auto st = tc.call(*cli_, &no, &size);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), tc.message);
    // The server is not cleared between rows, so a request sent by any earlier row would show up
    // here as well.
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_EQ(no, tc.pageNo);
    EXPECT_EQ(size, tc.pageSize);
  }
}

TEST_F(PoolOperations, ServiceErrorComesBackTyped) {
  server_.Enqueue(FakeResponse::Json(
      404, R"({"code":"ResourcePoolNotFound","message":"no such pool","requestId":"r-404"})"));
  auto out = GetResourcePool(*cli_, "vokt-missing");
  ASSERT_FALSE(out);
  // As yields null when the error is of another type, so the type is asserted before the fields
  // are read.
  const auto* se = out.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr) << out.error().message();
  EXPECT_EQ(se->Code, "ResourcePoolNotFound");
  EXPECT_EQ(se->Message, "no such pool");
  // The body carries no status, so this number can only come from the HTTP response itself.
  EXPECT_EQ(se->StatusCode, 404);
  EXPECT_EQ(server_.RequestCount(), 1u);  // a 404 is not retried
}

// A 200 status alone does not make a call succeed: the body must also decode, and the decoder's
// own error type must reach the caller. The two answers differ in the kind reported, Type for text
// in an integer field and EndOfInput for a body with no JSON value.
TEST_F(PoolOperations, UndecodableAnswerIsAnError) {
  server_.Enqueue(FakeResponse::Json(200, R"({"requestId":"r","result":{"total":"many"}})"));
  v1::ListResourcePoolRequest req;
  auto out = ListResourcePool(*cli_, &req);
  ASSERT_FALSE(out);
  const auto* de = out.error().As<codec::json::DecodeError>();
  ASSERT_NE(de, nullptr) << out.error().message();
  EXPECT_EQ(de->kind, codec::json::DecodeError::Kind::Type);

  server_.Enqueue(FakeResponse::Json(200, ""));
  auto empty = GetQueue(*cli_, "p", "q");
  ASSERT_FALSE(empty);
  ASSERT_NE(empty.error().As<codec::json::DecodeError>(), nullptr) << empty.error().message();
  EXPECT_EQ(empty.error().As<codec::json::DecodeError>()->kind,
            codec::json::DecodeError::Kind::EndOfInput);
}

TEST_F(PoolOperations, AnswerIsDecodedIntoTheResponse) {
  server_.Enqueue(FakeResponse::Json(
      200, R"({"requestId":"r-7","result":{"nodes":[{"nodeName":"n-1","gpuTotal":8,
               "createdAt":"2024-05-01T08:30:00Z"}],"total":41,"pageNo":2,"pageSize":20}})"));
  auto req = NodesPage(2, 20);
  auto out = ListNodeByResourcePoolID(*cli_, "vokt-p1", &req);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->RequestId, "r-7");
  ASSERT_TRUE(out->Result);
  // The total is taken from the answer as sent and not counted from the list: 41 here, with a
  // single node on the page.
  EXPECT_EQ(out->Result->Total, 41);
  ASSERT_EQ(out->Result->Nodes.size(), 1u);
  EXPECT_EQ(out->Result->Nodes[0].NodeName, "n-1");
  EXPECT_EQ(out->Result->Nodes[0].GPUTotal, 8);
  EXPECT_EQ(out->Result->Nodes[0].CreatedAt.Format(), "2024-05-01T08:30:00Z");
}

}  // namespace
}  // namespace services::vokt::resource
