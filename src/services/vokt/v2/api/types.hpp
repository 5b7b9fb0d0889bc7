// Wire records of the version-2 pool and queue operations.
//
// Answers are read from JSON (keys exact, else without regard to case; unknown keys skipped;
// times as RFC 3339 text) and printed as YAML by the pool and queue commands, where every
// field appears under its lower-cased member name and an embedded record nests under its
// lower-cased type name. The request records only carry query values; their tables exist so
// that they print and compare like every other record.
//
// Lists are plain vectors: an answer that leaves a list out or sends null reads the same as
// an empty one. The one exception is `QueueSpec::Children`, where the queue table tells a
// queue without a children list from one with an empty list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/time.hpp"

namespace services::vokt::v2::api {

// Text types whose values the platform defines.
using QueueType = std::string;
using QueueingStrategy = std::string;
using ResourcePoolPhase = std::string;
using RuntimeType = std::string;
using OrderType = std::string;
using ResourcePoolType = std::string;
using ResourcePoolKeywordType = std::string;
using ResorucePoolOrderBy = std::string;

// The pool types that DescribeResourcePools accepts.
inline constexpr const char* kResourcePoolTypeDedicatedV2 = "dedicatedV2";
inline constexpr const char* kResourcePoolTypeCommon = "common";
inline constexpr const char* kResourcePoolTypeWexna = "wexna";

// ---------------------------------------------------------------------------------------------
// Requests (query values only). Their members carry {} so that callers may fill them with
// designated initialisers and leave the rest out.

struct DescribeResourcePoolsRequest {
  api::ResourcePoolType ResourcePoolType{};
  ResourcePoolKeywordType KeywordType{};
  std::string Keyword{};
  ResorucePoolOrderBy OrderBy{};
  OrderType Order{};
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(DescribeResourcePoolsRequest);

struct DescribeResourceQueuesRequest {
  std::string OrderBy{};
  std::string Order{};
  std::string Keyword{};
  std::string KeywordType{};
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
  std::string ResourcePoolID{};
};
VOKT_RECORD_DECL(DescribeResourceQueuesRequest);

// ---------------------------------------------------------------------------------------------
// Pools.

struct Configuration {
  std::optional<bool> ExposedPublic;
  std::optional<bool> ForbidDelete;
  std::optional<bool> DeschedulerEnabled;
  std::optional<bool> UnifiedSchedulerEnabled;
  std::optional<bool> DatasetPermissionEnabled;
  std::optional<bool> VolumePermissionEnabled;
  std::optional<bool> ImageNoAuthPullEnabled;
  std::optional<bool> PublicNetInferenceServiceEnable;
};
VOKT_RECORD_DECL(Configuration);

struct AssociateResource {
  std::string Provider;
  std::string ID;
  std::string UUID;
  std::string Region;
  std::string Zone;
};
VOKT_RECORD_DECL(AssociateResource);

struct Subnet {
  std::string SubnetID;
  std::string SubnetCIDR;
  std::string Zone;
};
VOKT_RECORD_DECL(Subnet);

struct SecurityGroup {
  std::string Type;
  std::string ID;
  std::string Name;
};
VOKT_RECORD_DECL(SecurityGroup);

struct NetworkInfo {
  std::string Region;
  std::string VPCID;
  std::string VPCUUID;
  std::string VPCCIDR;
  std::vector<std::string> SubnetIDs;
  std::vector<Subnet> Subnets;
  std::string SubnetCidr;
  std::vector<SecurityGroup> SecurityGroups;
};
VOKT_RECORD_DECL(NetworkInfo);

struct Network {
  std::string Mode;
  std::optional<NetworkInfo> Master;
  std::optional<NetworkInfo> Nodes;
  std::optional<NetworkInfo> Pods;
  std::string ClusterIPCIDR;
  std::optional<NetworkInfo> LoadBalanceService;
  int64_t MaxPodsPerNode = 0;
};
VOKT_RECORD_DECL(Network);

struct ProviderInfo {
  std::string Provider;
  std::string Type;
  std::string ID;
  std::map<std::string, std::string> Options;
  std::string Region;
  std::string Zone;
};
VOKT_RECORD_DECL(ProviderInfo);

struct ResourcePool {
  // Never on the wire: the platform's JSON does not carry them, yet the YAML form shows them.
  std::string AccountID;
  std::string UserID;
  std::string CreateBy;
  std::string ResourcePoolID;
  std::string Type;
  std::string Name;
  std::string Region;
  std::string Description;
  std::optional<api::Configuration> Configuration;
  codec::Time CreatedAt;
  codec::Time UpdatedAt;
  ResourcePoolPhase Phase;
  std::string K8SVersion;
  api::RuntimeType RuntimeType;
  std::string RuntimeVersion;
  std::vector<AssociateResource> AssociatedResources;
  std::optional<api::Network> Network;
  std::vector<std::string> PluginNames;
  std::vector<ProviderInfo> BindingStorages;
  std::vector<ProviderInfo> BindingMonitor;
  int64_t NodeNum = 0;
  std::string UpgradeWorkflowID;
};
VOKT_RECORD_DECL(ResourcePool);

struct DescribeResourcePoolResponse {
  api::ResourcePool ResourcePool;
};
VOKT_RECORD_DECL(DescribeResourcePoolResponse);

struct DescribeResourcePoolsResponse {
  std::string KeywordType;
  std::string Keyword;
  std::string OrderBy;
  std::string Order;
  int64_t PageSize = 0;
  int64_t PageNumber = 0;
  int64_t TotalCount = 0;
  std::vector<ResourcePool> ResourcePools;
};
VOKT_RECORD_DECL(DescribeResourcePoolsResponse);

// ---------------------------------------------------------------------------------------------
// Overview of the pools by type.

struct AcceleratorCard {
  std::string AcceleratorCount;  // a number, as text
  std::string AcceleratorType;
};
VOKT_RECORD_DECL(AcceleratorCard);

struct TaskPod {
  std::string PodName;
  std::string Namespace;
};
VOKT_RECORD_DECL(TaskPod);

struct NodeResourceAmount {
  int64_t MilliCPUcores = 0;
  int64_t MemoryBytes = 0;
  double GPUNum = 0;
  int64_t GPUMemoryGi = 0;
  std::vector<AcceleratorCard> AcceleratorCardList;
};
VOKT_RECORD_DECL(NodeResourceAmount);

struct NodeResource {
  bool IsAcclerator = false;
  std::string AccleratorType;
  std::string AccleratorDescriptor;
  std::optional<NodeResourceAmount> Capacity;
  std::optional<NodeResourceAmount> Allocatable;
  std::optional<NodeResourceAmount> Allocated;
  std::vector<TaskPod> TaskPodList;
  std::string ResourceConfig;
};
VOKT_RECORD_DECL(NodeResource);

struct ResourceStatistic {
  std::string ResourceType;
  double Capacity = 0;
  double Allocated = 0;
  double Idle = 0;
  double AllocationRate = 0;
  double UtilizationRate = 0;
};
VOKT_RECORD_DECL(ResourceStatistic);

struct AcceleratorStatistic {
  std::string AcceleratorType;
  api::ResourceStatistic ResourceStatistic;
};
VOKT_RECORD_DECL(AcceleratorStatistic);

struct AcceleratorsStatistic {
  api::ResourceStatistic ResourceStatistic;
  std::vector<AcceleratorStatistic> AcceleratorStatistics;
};
VOKT_RECORD_DECL(AcceleratorsStatistic);

struct NodesStatistic {
  int64_t TotalCount = 0;
};
VOKT_RECORD_DECL(NodesStatistic);

struct ResourcePoolStatistic {
  std::string ResourcePoolID;
  std::string Type;
  std::string Name;
  std::optional<api::NodesStatistic> NodesStatistic;
  std::vector<ResourceStatistic> ResourcesStatistic;
  std::optional<api::AcceleratorsStatistic> AcceleratorsStatistic;
  // Per node name; a node may come as null.
  std::map<std::string, std::optional<NodeResource>> NodeResourceStatistic;
};
VOKT_RECORD_DECL(ResourcePoolStatistic);

struct ResourcePoolsStatisticWithType {
  std::string Type;
  std::optional<api::NodesStatistic> NodesStatistic;
  std::optional<api::AcceleratorsStatistic> AcceleratorsStatistic;
  std::vector<ResourceStatistic> ResourcesStatistic;
  std::vector<ResourcePoolStatistic> ResourcePoolStatistics;
};
VOKT_RECORD_DECL(ResourcePoolsStatisticWithType);

struct DescribeResourcePoolOverviewResponse {
  std::vector<api::ResourcePoolsStatisticWithType> ResourcePoolsStatisticWithType;
};
VOKT_RECORD_DECL(DescribeResourcePoolOverviewResponse);

// ---------------------------------------------------------------------------------------------
// Queues.

struct ResourceAmount {
  std::string MilliCPUcores;  // numbers, as text
  std::string MemoryGi;
  std::vector<AcceleratorCard> AcceleratorCardList;
};
VOKT_RECORD_DECL(ResourceAmount);

struct BindingNodeInfo {
  std::string MachineSpec;
  std::vector<std::string> NodeNameList;
  int64_t Count = 0;
  std::string AcceleratorType;
};
VOKT_RECORD_DECL(BindingNodeInfo);

struct QueueSpec {
  std::string QueueID;
  std::string QueueName;
  std::string Description;
  api::QueueType QueueType;
  std::string ResourcePoolID;
  codec::Time CreatedAt;
  codec::Time UpdatedAt;
  std::string ParentQueue;
  // Absent (or null) differs from an empty list: the queue table shows a queue without a
  // children list as its own row, and one with a list as the rows of its children.
  std::optional<std::vector<QueueSpec>> Children;
  bool Opened = false;
  bool Reclaimable = false;
  bool Preemptable = false;
  bool DisableOversell = false;
  api::QueueingStrategy QueueingStrategy;
  bool EnableVGPU = false;
  std::optional<ResourceAmount> Capability;
  std::optional<ResourceAmount> Deserved;
  std::optional<ResourceAmount> Guarantee;
  std::optional<ResourceAmount> Allocated;
  int64_t RunningJobs = 0;
  int64_t InqueueJobs = 0;
  int64_t PendingJobs = 0;
  std::optional<ResourceAmount> MaxDeservedForSubqueue;
  std::optional<ResourceAmount> MaxGuaranteeForSubqueue;
  std::vector<BindingNodeInfo> BindingNodes;
};
VOKT_RECORD_DECL(QueueSpec);

struct DescribeResourceQueueResponse {
  api::QueueSpec QueueSpec;
};
VOKT_RECORD_DECL(DescribeResourceQueueResponse);

struct DescribeResourceQueuesResponse {
  int64_t PageSize = 0;
  int64_t PageNumber = 0;
  std::string Keyword;
  std::string KeywordType;
  int64_t TotalCount = 0;
  std::vector<QueueSpec> Queues;
};
VOKT_RECORD_DECL(DescribeResourceQueuesResponse);

}  // namespace services::vokt::v2::api
