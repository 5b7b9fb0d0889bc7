// Reading the version-1 pool, node and queue answers as the platform sends them: keys in
// another case, keys the records do not know, missing and null results, recursive queues, and
// times that are not RFC 3339.
#include <gtest/gtest.h>

#include <string>

#include "codec/json.hpp"
#include "services/vokt/api/v1/node.hpp"
#include "services/vokt/api/v1/queue.hpp"
#include "services/vokt/api/v1/resource_pool.hpp"

namespace services::vokt::api::v1 {
namespace {

// This page mixes the awkward inputs: "NAME" in capitals, unread keys such as traceId, labels and
// network at several depths, a null nodeCount, and a second pool that has no spec or status at
// all.
constexpr const char* kPoolPage = R"({
  "requestId": "r-pools", "traceId": "unknown-at-top",
  "result": {
    "resourcePools": [{
      "metadata": {"createdAt": "2024-05-01T08:30:00.25+08:00", "NAME": "train",
                   "id": "vokt-p1", "updatedAt": "2024-06-01T00:00:00Z", "labels": {"a": "b"}},
      "spec": {"K8sVersion": "1.28", "associatedPlixoIds": ["plx-1", "plx-2"],
               "associatedTzqId": "tzq-1", "createdBy": "alice", "description": "<gpu> & co",
               "forbidDelete": true, "region": "cn-beijing", "network": {"mode": "vpc"}},
      "status": {"gpuDetail": [{"gpuDescriptor": "A800", "total": 64, "used": 17}],
                 "gpuCount": {"total": 64, "used": 17}, "nodeCount": null,
                 "phase": "running"}
    }, {"metadata": {"name": "empty"}}],
    "total": 2, "orderBy": "createdAt", "order": "desc", "pageNo": 1, "pageSize": 10
  }
})";

TEST(ResourceRecords, PoolPageWithMixedCaseAndUnknownKeys) {
  ListResourcePoolResponse resp;
  // Success here already shows that unknown keys are skipped at each level and do not fail the
  // decode.
  ASSERT_TRUE(codec::json::Decode(kPoolPage, resp));
  EXPECT_EQ(resp.RequestId, "r-pools");
  ASSERT_TRUE(resp.Result);
  EXPECT_EQ(resp.Result->Total, 2);
  EXPECT_EQ(resp.Result->OrderBy, "createdAt");
  EXPECT_EQ(resp.Result->Order, "desc");
  EXPECT_EQ(resp.Result->PageNo, 1);
  EXPECT_EQ(resp.Result->PageSize, 10);
  // The size is asserted and not just expected, because the code below indexes both entries.
  ASSERT_EQ(resp.Result->ResourcePools.size(), 2u);

  const ResourcePool& p = resp.Result->ResourcePools[0];
  // The body spells this key "NAME", so the value arrives only if keys are matched without regard
  // to case.
  EXPECT_EQ(p.Metadata.Name, "train");
  EXPECT_EQ(p.Metadata.Id, "vokt-p1");
  // The fraction also comes back as it was written, .25 with no padding zeros.
  EXPECT_EQ(p.Metadata.CreatedAt.Format(), "2024-05-01T08:30:00.25+08:00");  // offset kept
  EXPECT_EQ(p.Metadata.UpdatedAt.Format(), "2024-06-01T00:00:00Z");
  EXPECT_EQ(p.Spec.K8SVersion, "1.28");
  EXPECT_EQ(p.Spec.AssociatedPlixoIds, (std::vector<std::string>{"plx-1", "plx-2"}));
  EXPECT_EQ(p.Spec.AssociatedTzqID, "tzq-1");
  EXPECT_EQ(p.Spec.CreatedBy, "alice");
  EXPECT_EQ(p.Spec.Description, "<gpu> & co");
  EXPECT_TRUE(p.Spec.ForbidDelete);
  EXPECT_EQ(p.Spec.Region, "cn-beijing");
  // The plural field is filled from the singular key "gpuDetail".
  ASSERT_EQ(p.Status.GPUDetails.size(), 1u);
  EXPECT_EQ(p.Status.GPUDetails[0].GPUDescriptor, "A800");
  EXPECT_EQ(p.Status.GPUDetails[0].Total, 64);
  EXPECT_EQ(p.Status.GPUDetails[0].Used, 17);
  ASSERT_TRUE(p.Status.GPUCount);
  EXPECT_EQ(p.Status.GPUCount->Used, 17);
  // A null object leaves the field absent, while gpuCount next to it is present. Test for presence
  // before reading either one.
  EXPECT_FALSE(p.Status.NodeCount);
  EXPECT_EQ(p.Status.Phase, "running");

  // A pool with almost nothing in it reads as zero values.
  const ResourcePool& e = resp.Result->ResourcePools[1];
  EXPECT_EQ(e.Metadata.Name, "empty");
  // This pool has no createdAt key, and a missing time reads as the zero time without an error.
  EXPECT_TRUE(e.Metadata.CreatedAt.IsZero());
  EXPECT_TRUE(e.Spec.AssociatedPlixoIds.empty());
  // The whole status object is missing from this pool. Status can still be read, and the optional
  // count inside it is simply absent.
  EXPECT_FALSE(e.Status.GPUCount);
}

// Runs the same three bodies through all five response types, so that each of them tells an absent
// result from an empty one. Callers depend on this difference when they check Result before using
// it.
TEST(ResourceRecords, MissingOrNullResultStaysAbsent) {
  struct Case {
    const char* body;
    bool hasResult;
  };
  const Case cases[] = {
      {R"({"requestId":"r-1"})", false},
      {R"({"requestId":"r-1","result":null})", false},
      {R"({"requestId":"r-1","result":{}})", true},  // an empty page is not an absent one
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.body);
    // Each decode gets a new record, so a result set by an earlier body cannot make a later one
    // look present.
    ListResourcePoolResponse pools;
    ASSERT_TRUE(codec::json::Decode(tc.body, pools));
    EXPECT_EQ(pools.RequestId, "r-1");
    EXPECT_EQ(pools.Result.has_value(), tc.hasResult);
    GetResourcePoolResponse pool;
    ASSERT_TRUE(codec::json::Decode(tc.body, pool));
    EXPECT_EQ(pool.Result.has_value(), tc.hasResult);
    ListNodeByResourcePoolResponse nodes;
    ASSERT_TRUE(codec::json::Decode(tc.body, nodes));
    EXPECT_EQ(nodes.Result.has_value(), tc.hasResult);
    ListQueuesResponse queues;
    ASSERT_TRUE(codec::json::Decode(tc.body, queues));
    EXPECT_EQ(queues.RequestId, "r-1");  // "requestId" fills the "requestID" field
    EXPECT_EQ(queues.Result.has_value(), tc.hasResult);
    GetQueuesResponse queue;
    ASSERT_TRUE(codec::json::Decode(tc.body, queue));
    EXPECT_EQ(queue.Result.has_value(), tc.hasResult);
  }
}

// The answer can lack a pool at two levels: Result may be absent, or it may be present with a null
// pool inside. Code that reads the pool has to check both.
TEST(ResourceRecords, SinglePoolAndNullPool) {
  GetResourcePoolResponse resp;
  ASSERT_TRUE(codec::json::Decode(
      R"({"requestId":"r-2","result":{"resourcePool":{"metadata":{"id":"vokt-p9"}}}})", resp));
  ASSERT_TRUE(resp.Result);
  ASSERT_TRUE(resp.Result->ResourcePool);
  EXPECT_EQ(resp.Result->ResourcePool->Metadata.Id, "vokt-p9");

  GetResourcePoolResponse none;
  // This body has no requestId either, and the decode still succeeds: a missing key is not an
  // error.
  ASSERT_TRUE(codec::json::Decode(R"({"result":{"resourcePool":null}})", none));
  ASSERT_TRUE(none.Result);
  EXPECT_FALSE(none.Result->ResourcePool);
}

// One node with its fields filled. "MemoryTotal" starts with a capital while "memoryAllocated"
// does not, and both must reach their fields.
constexpr const char* kNodePage = R"({
  "requestId": "r-nodes",
  "result": {"nodes": [{
    "chargingType": "prepaid", "gpuAllocated": 6, "gpuTotal": 8, "gpuType": "A800",
    "instanceId": "i-1", "instanceName": "gpu-node-1", "intervention": "cordoned",
    "nodeName": "10.0.0.5", "statusPhase": "Ready", "zone": "cn-beijing-a", "region": "cn-beijing",
    "createdAt": "2024-05-01T08:30:00Z", "gpuDescriptor": "A800-80G", "cpuTotal": 128,
    "cpuAllocated": 96, "MemoryTotal": 1099511627776, "memoryAllocated": 549755813888,
    "labels": {"x": "y"}
  }], "total": 1, "orderBy": "nodeName", "order": "asc", "pageNo": 1, "pageSize": 20}
})";

TEST(ResourceRecords, NodePage) {
  ListNodeByResourcePoolResponse resp;
  ASSERT_TRUE(codec::json::Decode(kNodePage, resp));
  EXPECT_EQ(resp.RequestId, "r-nodes");
  ASSERT_TRUE(resp.Result);
  EXPECT_EQ(resp.Result->Total, 1);
  EXPECT_EQ(resp.Result->OrderBy, "nodeName");
  ASSERT_EQ(resp.Result->Nodes.size(), 1u);
  const Node& n = resp.Result->Nodes[0];
  EXPECT_EQ(n.ChargingType, "prepaid");
  EXPECT_EQ(n.GPUAllocated, 6);
  EXPECT_EQ(n.GPUTotal, 8);
  EXPECT_EQ(n.GPUType, "A800");
  EXPECT_EQ(n.InstanceID, "i-1");
  EXPECT_EQ(n.InstanceName, "gpu-node-1");
  EXPECT_EQ(n.Intervention, "cordoned");
  EXPECT_EQ(n.NodeName, "10.0.0.5");
  EXPECT_EQ(n.StatusPhase, "Ready");
  EXPECT_EQ(n.Zone, "cn-beijing-a");
  EXPECT_EQ(n.Region, "cn-beijing");
  EXPECT_EQ(n.CreatedAt.Format(), "2024-05-01T08:30:00Z");
  EXPECT_EQ(n.GPUDescriptor, "A800-80G");
  EXPECT_EQ(n.CPUTotal, 128);
  EXPECT_EQ(n.CPUAllocated, 96);
  // The value is 2^40. Its low 32 bits are all zero, so a narrower field would read 0 here; the
  // same goes for 2^39 on the next line.
  EXPECT_EQ(n.MemoryTotal, 1099511627776);  // beyond 32 bits
  EXPECT_EQ(n.MemoryAllocated, 549755813888);
}

// A queue tree three levels deep, root, team-a and team-a-1, in which the children give only a few
// keys. It also puts the different forms of nothing side by side: an empty object, a null, an
// empty list and keys that are left out.
constexpr const char* kQueue = R"({
  "requestID": "r-queue",
  "result": {"queue": {
    "name": "root", "createdTime": "2024-05-01T08:30:00+08:00", "description": "top",
    "nodeList": ["n-1"], "users": ["alice"], "groups": ["g"], "managerUsers": ["bob"],
    "managerGroups": [], "parentQueue": "", "queueType": "elastic", "state": "Open",
    "reclaimable": false, "preemptable": true, "queueingStrategy": "fifo",
    "capability": {"cpu": "64", "nvidia.com/gpu": "8"}, "deserved": {"cpu": "32"},
    "guarantee": {}, "allocated": null, "disableOversell": true,
    "running": 3, "inqueue": 1, "pending": 2,
    "nodes": {"A800": [{"machineSpec": "A800", "k8sNodeNames": ["n-1", "n-2"], "count": 2}],
              "cpu": []},
    "children": [{"name": "team-a", "parentQueue": "root",
                  "children": [{"name": "team-a-1", "parentQueue": "team-a", "opened": true}]},
                 {"name": "team-b", "parentQueue": "root"}],
    "somethingNew": [1, 2, 3]
  }}
})";

TEST(ResourceRecords, QueueWithChildrenAndNodesByMachineType) {
  GetQueuesResponse resp;
  ASSERT_TRUE(codec::json::Decode(kQueue, resp));
  EXPECT_EQ(resp.RequestId, "r-queue");
  ASSERT_TRUE(resp.Result);
  ASSERT_TRUE(resp.Result->Queue);
  // A reference into resp, valid only while resp lives and its result is not replaced. The two
  // asserts above must pass first, since both levels can be absent.
  const Queue& q = *resp.Result->Queue;
  EXPECT_EQ(q.Name, "root");
  EXPECT_EQ(q.CreatedTime.Format(), "2024-05-01T08:30:00+08:00");
  EXPECT_EQ(q.Description, "top");
  EXPECT_EQ(q.NodeList, (std::vector<std::string>{"n-1"}));
  EXPECT_EQ(q.Users, (std::vector<std::string>{"alice"}));
  EXPECT_EQ(q.Groups, (std::vector<std::string>{"g"}));
  EXPECT_EQ(q.ManagerUsers, (std::vector<std::string>{"bob"}));
  EXPECT_TRUE(q.ManagerGroups.empty());
  EXPECT_EQ(q.QueueType, "elastic");
  EXPECT_EQ(q.State, "Open");
  EXPECT_EQ(q.Reclaimable, std::optional<bool>(false));  // present false is not absent
  EXPECT_EQ(q.Preemptable, std::optional<bool>(true));
  // The root has no "opened" key, so the optional stays empty. With the explicit false of
  // Reclaimable and the true of Preemptable, this covers all three states.
  EXPECT_FALSE(q.Opened);
  EXPECT_EQ(q.QueueingStrategy, "fifo");
  // Amounts stay text, "64" and not 64, and a resource name with a dot and a slash is an ordinary
  // key.
  EXPECT_EQ(q.Capability, (ResourceList{{"cpu", "64"}, {"nvidia.com/gpu", "8"}}));
  EXPECT_EQ(q.Deserved, (ResourceList{{"cpu", "32"}}));
  EXPECT_TRUE(q.Guarantee.empty());
  // "allocated" is null and "guarantee" is an empty object, yet both read as an empty list, so the
  // two cannot be told apart after decoding.
  EXPECT_TRUE(q.Allocated.empty());
  EXPECT_TRUE(q.DisableOversell);
  EXPECT_EQ(q.Running, 3);
  EXPECT_EQ(q.Inqueue, 1);
  EXPECT_EQ(q.Pending, 2);

  // The machine type "cpu" has an empty list but still counts as an entry, which makes two. Having
  // a key here does not mean there is a node group under it.
  ASSERT_EQ(q.Nodes.size(), 2u);
  ASSERT_EQ(q.Nodes.at("A800").size(), 1u);
  EXPECT_EQ(q.Nodes.at("A800")[0].MachineSpec, "A800");
  EXPECT_EQ(q.Nodes.at("A800")[0].K8sNodeNames, (std::vector<std::string>{"n-1", "n-2"}));
  EXPECT_EQ(q.Nodes.at("A800")[0].Count, 2);
  EXPECT_TRUE(q.Nodes.at("cpu").empty());

  ASSERT_EQ(q.Children.size(), 2u);
  EXPECT_EQ(q.Children[0].Name, "team-a");
  EXPECT_EQ(q.Children[0].ParentQueue, "root");
  // The nested queue is decoded by the same rules as the root, so its own name and its "opened"
  // flag are read two levels down.
  ASSERT_EQ(q.Children[0].Children.size(), 1u);
  EXPECT_EQ(q.Children[0].Children[0].Name, "team-a-1");
  EXPECT_EQ(q.Children[0].Children[0].Opened, std::optional<bool>(true));
  EXPECT_EQ(q.Children[1].Name, "team-b");
  // A leaf has no "children" key and reads as an empty list, so code walking the tree can stop
  // there without a separate check for absence.
  EXPECT_TRUE(q.Children[1].Children.empty());
}

// The key of the request id varies only in its letter case, and each spelling must fill the same
// field.
TEST(ResourceRecords, QueuePageSpellingsOfTheRequestId) {
  for (const char* key : {"requestID", "requestId", "REQUESTID"}) {
    SCOPED_TRACE(key);
    ListQueuesResponse resp;
    // The key is spliced between two raw strings. For the first spelling the body begins
    // {"requestID":"r-q","result": and the rest is the same in each round.
    const std::string body = std::string(R"({")") + key +
                             R"(":"r-q","result":{"total":3,"queues":[{"name":"a"},{"name":"b"}],
                             "pageNo":1,"pageSize":2}})";
    ASSERT_TRUE(codec::json::Decode(body, resp));
    EXPECT_EQ(resp.RequestId, "r-q");
    ASSERT_TRUE(resp.Result);
    // The total is 3 although the page lists two queues, so it must come from the body and not
    // from the length of the list.
    EXPECT_EQ(resp.Result->Total, 3);
    ASSERT_EQ(resp.Result->Queues.size(), 2u);
    EXPECT_EQ(resp.Result->Queues[1].Name, "b");
    EXPECT_EQ(resp.Result->PageSize, 2);
  }
}

// Each row breaks one value of a node page and names the kind of error it must give. The part
// after the loop shows that a failed decode can still leave a partly filled record, so a caller
// has to test the status and not the contents.
TEST(ResourceRecords, BadTimesAndWrongKindsFail) {
  struct Case {
    const char* name;
    const char* body;
    codec::json::DecodeError::Kind kind;
  };
  // Whatever is wrong with a time is reported as Time, even a number where text belongs. The other
  // rows give Type: 1.5 is not rounded to fit an integer, and the text "1" is not converted to a
  // number.
  const Case cases[] = {
      {"empty text as a time", R"({"result":{"nodes":[{"createdAt":""}]}})",
       codec::json::DecodeError::Kind::Time},
      {"time without offset", R"({"result":{"nodes":[{"createdAt":"2024-05-01T08:30:00"}]}})",
       codec::json::DecodeError::Kind::Time},
      {"time as a number", R"({"result":{"nodes":[{"createdAt":1714552200}]}})",
       codec::json::DecodeError::Kind::Time},
      {"fractional integer", R"({"result":{"nodes":[{"gpuTotal":1.5}]}})",
       codec::json::DecodeError::Kind::Type},
      {"text where a number belongs", R"({"result":{"total":"1"}})",
       codec::json::DecodeError::Kind::Type},
      {"nodes that are not a list", R"({"result":{"nodes":{"a":1}}})",
       codec::json::DecodeError::Kind::Type},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    ListNodeByResourcePoolResponse resp;
    auto st = codec::json::Decode(tc.body, resp);
    ASSERT_FALSE(st);
    const auto* de = st.error().As<codec::json::DecodeError>();
    ASSERT_NE(de, nullptr) << st.error().message();
    EXPECT_EQ(de->kind, tc.kind) << st.error().message();
  }

  // A 32-bit queue counter out of range fails, while the fields around it are still read.
  ListQueuesResponse queues;
  // 4294967296 is 2^32, one more than 32 bits can hold. The name and the total come after the bad
  // value in the body, so finding them filled proves that decoding went on past the error.
  auto st = codec::json::Decode(
      R"({"requestID":"r","result":{"queues":[{"running":4294967296,"name":"q"}],"total":1}})",
      queues);
  ASSERT_FALSE(st);
  EXPECT_EQ(queues.RequestId, "r");
  ASSERT_TRUE(queues.Result);
  EXPECT_EQ(queues.Result->Total, 1);
  ASSERT_EQ(queues.Result->Queues.size(), 1u);
  EXPECT_EQ(queues.Result->Queues[0].Name, "q");
}

// A null time is accepted and leaves the zero time, unlike the empty text in the test above, which
// fails with kind Time. Use IsZero to find out whether a time was given.
TEST(ResourceRecords, NullTimeLeavesItZero) {
  ListQueuesResponse resp;
  ASSERT_TRUE(codec::json::Decode(R"({"result":{"queues":[{"createdTime":null}]}})", resp));
  ASSERT_TRUE(resp.Result);
  ASSERT_EQ(resp.Result->Queues.size(), 1u);
  EXPECT_TRUE(resp.Result->Queues[0].CreatedTime.IsZero());
}

}  // namespace
}  // namespace services::vokt::api::v1
