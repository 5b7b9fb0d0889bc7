// Reading the version-2 pool and queue answers, and their YAML form as the pool and queue
// commands print it.
#include <gtest/gtest.h>

#include <string>

#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/v2/api/types.hpp"

namespace services::vokt::v2::api {
namespace {

// A pool answer as the platform sends it: the pool's keys at the top level, keys the record
// does not know, account and user ids that the record must not take, mixed key case.
constexpr const char* kPoolAnswer = R"({
  "accountID": "acc-1", "userID": "u-1", "accountId": "acc-2",
  "createdBy": "alice", "resourcePoolId": "vokt-pool-1", "type": "dedicatedV2",
  "Name": "train", "region": "cn-beijing", "description": "<gpu> & co",
  "configuration": {"exposedPublic": false, "forbidDelete": true},
  "createdAt": "2024-05-01T08:30:00.25+08:00", "updatedAt": null,
  "phase": "Running", "K8SVERSION": "1.28", "runtimeType": "containerd",
  "runtimeVersion": "1.7", "associatedResources": [{"provider": "ecs", "id": "i-1",
  "uuid": "x", "region": "r", "zone": "z"}],
  "network": {"mode": "vpc", "master": {"vpcId": "vpc-1", "subnets": [{"subnetId": "sn-1",
  "subnetCIDR": "10.0.0.0/24", "zone": "a"}], "subnetIds": ["sn-1"]},
  "nodes": null, "clusterIPCidr": "172.16.0.0/16", "maxPodsPerNode": 64},
  "pluginNames": ["gpu"], "bindingStorages": [{"provider": "kvq", "options": {"b": "2", "a": "1"}}],
  "bindingMonitor": null, "nodeNum": 3, "upgradeWorkflowID": "wf-9", "unknown": {"x": [1, 2]}
})";

// One answer is decoded into the response and read back through its ResourcePool member, though
// the JSON has no such level: the keys stand at the top. "Name" and "K8SVERSION" reach Name and
// K8SVersion, so key matching ignores case, and keys without a field, such as "unknown", are
// passed over without an error.
TEST(V2Records, PoolAnswerFillsTheEmbeddedPool) {
  DescribeResourcePoolResponse resp;
  ASSERT_TRUE(codec::json::Decode(kPoolAnswer, resp));
  const ResourcePool& p = resp.ResourcePool;
  // The answer carries both "accountID" and "accountId", and neither may reach the record, even
  // though the field exists and case is ignored elsewhere.
  EXPECT_EQ(p.AccountID, "");
  EXPECT_EQ(p.UserID, "");
  EXPECT_EQ(p.CreateBy, "alice");
  EXPECT_EQ(p.ResourcePoolID, "vokt-pool-1");
  EXPECT_EQ(p.Name, "train");
  EXPECT_EQ(p.Description, "<gpu> & co");
  ASSERT_TRUE(p.Configuration.has_value());
  // Comparing with an optional that holds false tells a sent false from an absent key.
  // DeschedulerEnabled below is not in the answer and so stays without a value.
  EXPECT_EQ(p.Configuration->ExposedPublic, std::optional<bool>(false));
  EXPECT_EQ(p.Configuration->ForbidDelete, std::optional<bool>(true));
  EXPECT_FALSE(p.Configuration->DeschedulerEnabled.has_value());
  // The time comes back as it was sent: the offset is not turned into UTC and the fraction .25 is
  // not padded. A null time, as for UpdatedAt, leaves the zero value.
  EXPECT_EQ(p.CreatedAt.Format(), "2024-05-01T08:30:00.25+08:00");
  EXPECT_TRUE(p.UpdatedAt.IsZero());
  EXPECT_EQ(p.K8SVersion, "1.28");
  ASSERT_EQ(p.AssociatedResources.size(), 1u);
  EXPECT_EQ(p.AssociatedResources[0].ID, "i-1");
  ASSERT_TRUE(p.Network.has_value());
  ASSERT_TRUE(p.Network->Master.has_value());
  // A null object counts as absent, so "nodes": null gives an empty optional while "master" beside
  // it is filled.
  EXPECT_FALSE(p.Network->Nodes.has_value());
  ASSERT_EQ(p.Network->Master->Subnets.size(), 1u);
  EXPECT_EQ(p.Network->Master->Subnets[0].SubnetCIDR, "10.0.0.0/24");
  EXPECT_EQ(p.Network->ClusterIPCIDR, "172.16.0.0/16");
  EXPECT_EQ(p.Network->MaxPodsPerNode, 64);
  ASSERT_EQ(p.BindingStorages.size(), 1u);
  EXPECT_EQ(p.BindingStorages[0].Options.at("a"), "1");
  // For a list field null is accepted too and leaves the list empty, which differs from the error
  // that text in place of a list gives.
  EXPECT_TRUE(p.BindingMonitor.empty());
  EXPECT_EQ(p.NodeNum, 3);
  EXPECT_EQ(p.UpgradeWorkflowID, "wf-9");
}

// The YAML keys come from the field names and not from the JSON keys: CreateBy, read from
// "createdBy", is printed as createby. The rfind call with position 0 is a prefix check, so it
// pins the very first lines of the document.
TEST(V2Records, PoolYamlNestsThePoolAndShowsEveryField) {
  DescribeResourcePoolResponse resp;
  ASSERT_TRUE(codec::json::Decode(kPoolAnswer, resp));
  auto doc = codec::yaml::Encode(resp);
  ASSERT_TRUE(doc) << doc.error().message();
  // The single top-level key is the embedded record's type name; the fields follow in table
  // order under their lower-cased names, the two never-read ids included.
  EXPECT_EQ(doc->rfind("resourcepool:\n    accountid: \"\"\n    userid: \"\"\n    createby: alice\n"
                       "    resourcepoolid: vokt-pool-1\n",
                       0),
            0u)
      << *doc;
  // Each pattern begins and ends with a line break, so it fixes the indentation and the whole
  // value. The version needs its quotes, since a bare 1.28 would be read back as a number, and the
  // field inside the network is indented by eight blanks, one level below the pool's own four.
  for (const char* line : {"\n    k8sversion: \"1.28\"\n", "\n    upgradeworkflowid: wf-9\n",
                           "\n    createdat: 2024-05-01T08:30:00.25+08:00\n",
                           "\n        clusteripcidr: 172.16.0.0/16\n"}) {
    EXPECT_NE(doc->find(line), std::string::npos) << line << "\n" << *doc;
  }
  // The search is case-sensitive, so it would find a leaked JSON key but does not match the
  // expected createby.
  EXPECT_EQ(doc->find("createdBy"), std::string::npos);
}

// In the JSON the figures "capacity", "allocated" and "idle" stand beside "resourceType" or
// "acceleratorType", yet in the record they sit one level down in ResourceStatistic. The decoder
// has to offer the keys of one object to the embedded record as well as to its owner.
TEST(V2Records, EmbeddedFiguresShareTheLevelOfTheirOwner) {
  DescribeResourcePoolOverviewResponse resp;
  ASSERT_TRUE(codec::json::Decode(R"({"resourcePoolsStatisticWithType": [{
      "type": "common", "nodesStatistic": {"totalCount": 4},
      "acceleratorsStatistic": {"resourceType": "gpu", "capacity": 16, "allocated": 7.5,
        "acceleratorStatistics": [{"acceleratorType": "A100", "capacity": 8, "idle": 0.5}]},
      "resourcePoolStatistics": [{"resourcePoolId": "p1",
        "nodeResourceStatistic": {"n1": {"isAcclerator": true, "accleratorType": "A100",
          "capacity": {"milliCPUcores": 96000, "memoryBytes": 1099511627776, "gpuNum": 0.5,
            "acceleratorCardList": [{"acceleratorCount": "8", "acceleratorType": "A100"}]},
          "taskPodList": [{"podName": "p", "namespace": "ns"}]},
          "n2": null}}]}]})",
                                  resp));
  ASSERT_EQ(resp.ResourcePoolsStatisticWithType.size(), 1u);
  const auto& t = resp.ResourcePoolsStatisticWithType[0];
  EXPECT_EQ(t.NodesStatistic->TotalCount, 4);
  EXPECT_EQ(t.AcceleratorsStatistic->ResourceStatistic.Capacity, 16);
  // The figures must hold fractions: 7.5 here and 0.5 for Idle below would be lost in an integer
  // field.
  EXPECT_EQ(t.AcceleratorsStatistic->ResourceStatistic.Allocated, 7.5);
  const auto& a = t.AcceleratorsStatistic->AcceleratorStatistics.at(0);
  EXPECT_EQ(a.AcceleratorType, "A100");
  EXPECT_EQ(a.ResourceStatistic.Capacity, 8);
  EXPECT_EQ(a.ResourceStatistic.Idle, 0.5);
  const auto& nodes = t.ResourcePoolStatistics.at(0).NodeResourceStatistic;
  // A null map value still makes an entry. Both node names are therefore counted, and n2 is found
  // by at() but holds no value.
  ASSERT_EQ(nodes.size(), 2u);
  ASSERT_TRUE(nodes.at("n1").has_value());
  EXPECT_TRUE(nodes.at("n1")->IsAcclerator);
  // 1099511627776 is 2 to the power of 40, so the field has to be wider than 32 bits.
  EXPECT_EQ(nodes.at("n1")->Capacity->MemoryBytes, 1099511627776);
  // The card count is text in the JSON and stays text in the record, unlike the numeric figures
  // around it.
  EXPECT_EQ(nodes.at("n1")->Capacity->AcceleratorCardList.at(0).AcceleratorCount, "8");
  EXPECT_EQ(nodes.at("n1")->TaskPodList.at(0).Namespace, "ns");
  EXPECT_FALSE(nodes.at("n2").has_value());
}

// Children is an optional list, so a caller can tell a queue whose answer lacks children from one
// that was sent an empty list. A missing key and null both leave it without a value; [] gives a
// value of size 0.
TEST(V2Records, QueueChildrenTellAbsentFromEmpty) {
  struct Case {
    const char* json;
    // Whether Children must hold a value after decoding; count is compared only when this is true.
    bool present;
    size_t count;
  };
  for (const Case& c : {Case{R"({"queueId": "q"})", false, 0},
                        Case{R"({"queueId": "q", "children": null})", false, 0},
                        Case{R"({"queueId": "q", "children": []})", true, 0},
                        Case{R"({"queueId": "q", "children": [{"queueId": "c1",
                               "children": [{"queueId": "c11"}]}, {"queueId": "c2"}]})",
                             true, 2}}) {
    DescribeResourceQueueResponse resp;
    ASSERT_TRUE(codec::json::Decode(c.json, resp)) << c.json;
    EXPECT_EQ(resp.QueueSpec.QueueID, "q");
    EXPECT_EQ(resp.QueueSpec.Children.has_value(), c.present) << c.json;
    // Reading through an optional without a value is undefined, so the size is looked at only in
    // the cases that expect a list.
    if (c.present) {
      EXPECT_EQ(resp.QueueSpec.Children->size(), c.count) << c.json;
    }
  }
  // The table checks only the first level. This answer goes one level deeper, to show that a child
  // queue is read by the same rules as its parent.
  DescribeResourceQueueResponse nested;
  ASSERT_TRUE(codec::json::Decode(
      R"({"children": [{"queueId": "c1", "children": [{"queueId": "c11"}]}]})", nested));
  EXPECT_EQ(nested.QueueSpec.Children->at(0).Children->at(0).QueueID, "c11");
}

// A listing is decoded first, then one of its queues is put into a single-queue answer and
// encoded, so the YAML check runs on values that came through the decoder.
TEST(V2Records, QueueAnswerAndItsYaml) {
  DescribeResourceQueuesResponse list;
  ASSERT_TRUE(codec::json::Decode(R"({"pageSize": 10, "pageNumber": 2, "totalCount": 11,
      "queues": [{"queueId": "q1", "queueName": "default", "queueType": "vokt",
      "createdAt": "2024-01-02T03:04:05Z", "opened": true, "enableVGPU": true,
      "capability": {"milliCPUcores": "8000", "memoryGi": "32",
        "acceleratorCardList": [{"acceleratorCount": "1", "acceleratorType": "T4"}]},
      "runningJobs": 2, "inqueueJobs": 1, "pendingJobs": 0,
      "bindingNodes": [{"machineSpec": "g1", "nodeNameList": ["n1", "n2"], "count": 2}]}]})",
                                  list));
  EXPECT_EQ(list.PageNumber, 2);
  EXPECT_EQ(list.TotalCount, 11);
  ASSERT_EQ(list.Queues.size(), 1u);
  const QueueSpec& q = list.Queues[0];
  EXPECT_TRUE(q.Opened);
  EXPECT_TRUE(q.EnableVGPU);
  // A queue's capability gives its amounts as text, "8000" and "32", where the node figures of the
  // pool overview are numbers. The YAML below keeps 8000 in quotes for the same reason.
  EXPECT_EQ(q.Capability->MilliCPUcores, "8000");
  EXPECT_EQ(q.Capability->AcceleratorCardList.at(0).AcceleratorType, "T4");
  EXPECT_FALSE(q.Deserved.has_value());
  EXPECT_EQ(q.BindingNodes.at(0).NodeNameList.size(), 2u);

  DescribeResourceQueueResponse one;
  // This copies the queue, so encoding works on a record independent of the list.
  one.QueueSpec = q;
  auto doc = codec::yaml::Encode(one);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->rfind("queuespec:\n    queueid: q1\n    queuename: default\n", 0), 0u) << *doc;
  // MaxDeservedForSubQueue was not in the answer and is printed as null instead of being left out.
  // EnableVGPU becomes enablevgpu, all in lower case with no separators.
  for (const char* line :
       {"\n    enablevgpu: true\n", "\n    maxdeservedforsubqueue: null\n",
        "\n    createdat: 2024-01-02T03:04:05Z\n", "\n        millicpucores: \"8000\"\n"}) {
    EXPECT_NE(doc->find(line), std::string::npos) << line << "\n" << *doc;
  }
}

// Each answer breaks a single rule and must make Decode return false; why is printed only if a
// case is wrongly accepted.
TEST(V2Records, WrongKindsAndRangesAreErrors) {
  struct Case {
    const char* json;
    const char* why;
  };
  for (const Case& c : {
           // 9223372036854775808 is 2 to the power of 63, one more than the largest int64, so the
           // value has to be refused and not wrapped or clipped.
           Case{R"({"nodeNum": 9223372036854775808})", "beyond int64"},
           Case{R"({"nodeNum": 1.5})", "fraction in an integer"},
           Case{R"({"nodeNum": "3"})", "text for a number"},
           Case{R"({"createdAt": ""})", "empty time"},
           Case{R"({"createdAt": "2024-05-01 08:30:00"})", "time that is not RFC 3339"},
           Case{R"({"configuration": {"forbidDelete": "yes"}})", "text for a boolean"},
           Case{R"({"pluginNames": "gpu"})", "text for a list"},
           Case{"", "empty answer"},
       }) {
    // A new record for each case keeps values from an earlier answer out of the next one.
    DescribeResourcePoolResponse resp;
    EXPECT_FALSE(codec::json::Decode(c.json, resp)) << c.why;
  }
  // A wrong field does not stop the others from being read.
  DescribeResourcePoolResponse resp;
  // nodeNum fails before name is reached, yet name is stored. A false result can therefore come
  // with a partly filled record, and a caller has to check the result and not the fields.
  EXPECT_FALSE(codec::json::Decode(R"({"nodeNum": "x", "name": "kept"})", resp));
  EXPECT_EQ(resp.ResourcePool.Name, "kept");
}

}  // namespace
}  // namespace services::vokt::v2::api
