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
VOKT_RECORD(DescribeResourcePoolsRequest,
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"));

struct DescribeResourceQueuesRequest {
  std::string OrderBy{};
  std::string Order{};
  std::string Keyword{};
  std::string KeywordType{};
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
  std::string ResourcePoolID{};
};
VOKT_RECORD(DescribeResourceQueuesRequest,
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"));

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
VOKT_RECORD(Configuration,
    VOKT_FIELD(ExposedPublic, "exposedPublic"),
    VOKT_FIELD(ForbidDelete, "forbidDelete"),
    VOKT_FIELD(DeschedulerEnabled, "deschedulerEnabled"),
    VOKT_FIELD(UnifiedSchedulerEnabled, "unifiedSchedulerEnabled"),
    VOKT_FIELD(DatasetPermissionEnabled, "datasetPermissionEnabled"),
    VOKT_FIELD(VolumePermissionEnabled, "volumePermissionEnabled"),
    VOKT_FIELD(ImageNoAuthPullEnabled, "imageNoAuthPullEnabled"),
    VOKT_FIELD(PublicNetInferenceServiceEnable, "publicNetInferenceServiceEnable"));

struct AssociateResource {
  std::string Provider;
  std::string ID;
  std::string UUID;
  std::string Region;
  std::string Zone;
};
VOKT_RECORD(AssociateResource,
    VOKT_FIELD(Provider, "provider"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(UUID, "uuid"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Zone, "zone"));

struct Subnet {
  std::string SubnetID;
  std::string SubnetCIDR;
  std::string Zone;
};
VOKT_RECORD(Subnet,
    VOKT_FIELD(SubnetID, "subnetId"),
    VOKT_FIELD(SubnetCIDR, "subnetCIDR"),
    VOKT_FIELD(Zone, "zone"));

struct SecurityGroup {
  std::string Type;
  std::string ID;
  std::string Name;
};
VOKT_RECORD(SecurityGroup,
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Name, "name"));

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
VOKT_RECORD(NetworkInfo,
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(VPCID, "vpcId"),
    VOKT_FIELD(VPCUUID, "vpcUuid"),
    VOKT_FIELD(VPCCIDR, "vpcCidr"),
    VOKT_FIELD(SubnetIDs, "subnetIds"),
    VOKT_FIELD(Subnets, "subnets"),
    VOKT_FIELD(SubnetCidr, "subnetCidr"),
    VOKT_FIELD(SecurityGroups, "securityGroups"));

struct Network {
  std::string Mode;
  std::optional<NetworkInfo> Master;
  std::optional<NetworkInfo> Nodes;
  std::optional<NetworkInfo> Pods;
  std::string ClusterIPCIDR;
  std::optional<NetworkInfo> LoadBalanceService;
  int64_t MaxPodsPerNode = 0;
};
VOKT_RECORD(Network,
    VOKT_FIELD(Mode, "mode"),
    VOKT_FIELD(Master, "master"),
    VOKT_FIELD(Nodes, "nodes"),
    VOKT_FIELD(Pods, "pods"),
    VOKT_FIELD(ClusterIPCIDR, "clusterIPCidr"),
    VOKT_FIELD(LoadBalanceService, "loadBalanceService"),
    VOKT_FIELD(MaxPodsPerNode, "maxPodsPerNode"));

struct ProviderInfo {
  std::string Provider;
  std::string Type;
  std::string ID;
  std::map<std::string, std::string> Options;
  std::string Region;
  std::string Zone;
};
VOKT_RECORD(ProviderInfo,
    VOKT_FIELD(Provider, "provider"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Options, "options"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Zone, "zone"));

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
VOKT_RECORD(ResourcePool,
    VOKT_FIELD(AccountID, codec::NoJson),
    VOKT_FIELD(UserID, codec::NoJson),
    VOKT_FIELD(CreateBy, "createdBy"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Configuration, "configuration"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"),
    VOKT_FIELD(Phase, "phase"),
    VOKT_FIELD(K8SVersion, "k8sVersion"),
    VOKT_FIELD(RuntimeType, "runtimeType"),
    VOKT_FIELD(RuntimeVersion, "runtimeVersion"),
    VOKT_FIELD(AssociatedResources, "associatedResources"),
    VOKT_FIELD(Network, "network"),
    VOKT_FIELD(PluginNames, "pluginNames"),
    VOKT_FIELD(BindingStorages, "bindingStorages"),
    VOKT_FIELD(BindingMonitor, "bindingMonitor"),
    VOKT_FIELD(NodeNum, "nodeNum"),
    VOKT_FIELD(UpgradeWorkflowID, "upgradeWorkflowID"));

struct DescribeResourcePoolResponse {
  api::ResourcePool ResourcePool;
};
VOKT_RECORD(DescribeResourcePoolResponse, VOKT_FIELD(ResourcePool, codec::Embedded));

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
VOKT_RECORD(DescribeResourcePoolsResponse,
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(ResourcePools, "resourcePools"));

// ---------------------------------------------------------------------------------------------
// Overview of the pools by type.

struct AcceleratorCard {
  std::string AcceleratorCount;  // a number, as text
  std::string AcceleratorType;
};
VOKT_RECORD(AcceleratorCard,
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"));

struct TaskPod {
  std::string PodName;
  std::string Namespace;
};
VOKT_RECORD(TaskPod, VOKT_FIELD(PodName, "podName"), VOKT_FIELD(Namespace, "namespace"));

struct NodeResourceAmount {
  int64_t MilliCPUcores = 0;
  int64_t MemoryBytes = 0;
  double GPUNum = 0;
  int64_t GPUMemoryGi = 0;
  std::vector<AcceleratorCard> AcceleratorCardList;
};
VOKT_RECORD(NodeResourceAmount,
    VOKT_FIELD(MilliCPUcores, "milliCPUcores"),
    VOKT_FIELD(MemoryBytes, "memoryBytes"),
    VOKT_FIELD(GPUNum, "gpuNum"),
    VOKT_FIELD(GPUMemoryGi, "gpuMemoryGi"),
    VOKT_FIELD(AcceleratorCardList, "acceleratorCardList"));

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
VOKT_RECORD(NodeResource,
    VOKT_FIELD(IsAcclerator, "isAcclerator"),
    VOKT_FIELD(AccleratorType, "accleratorType"),
    VOKT_FIELD(AccleratorDescriptor, "accleratorDescriptor"),
    VOKT_FIELD(Capacity, "capacity"),
    VOKT_FIELD(Allocatable, "allocatable"),
    VOKT_FIELD(Allocated, "allocated"),
    VOKT_FIELD(TaskPodList, "taskPodList"),
    VOKT_FIELD(ResourceConfig, "resourceConfig"));

struct ResourceStatistic {
  std::string ResourceType;
  double Capacity = 0;
  double Allocated = 0;
  double Idle = 0;
  double AllocationRate = 0;
  double UtilizationRate = 0;
};
VOKT_RECORD(ResourceStatistic,
    VOKT_FIELD(ResourceType, "resourceType"),
    VOKT_FIELD(Capacity, "capacity"),
    VOKT_FIELD(Allocated, "allocated"),
    VOKT_FIELD(Idle, "idle"),
    VOKT_FIELD(AllocationRate, "allocationRate"),
    VOKT_FIELD(UtilizationRate, "utilizationRate"));

struct AcceleratorStatistic {
  std::string AcceleratorType;
  api::ResourceStatistic ResourceStatistic;
};
VOKT_RECORD(AcceleratorStatistic,
    VOKT_FIELD(AcceleratorType, "acceleratorType"),
    VOKT_FIELD(ResourceStatistic, codec::Embedded));

struct AcceleratorsStatistic {
  api::ResourceStatistic ResourceStatistic;
  std::vector<AcceleratorStatistic> AcceleratorStatistics;
};
VOKT_RECORD(AcceleratorsStatistic,
    VOKT_FIELD(ResourceStatistic, codec::Embedded),
    VOKT_FIELD(AcceleratorStatistics, "acceleratorStatistics"));

struct NodesStatistic {
  int64_t TotalCount = 0;
};
VOKT_RECORD(NodesStatistic, VOKT_FIELD(TotalCount, "totalCount"));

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
VOKT_RECORD(ResourcePoolStatistic,
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(NodesStatistic, "nodesStatistic"),
    VOKT_FIELD(ResourcesStatistic, "resourcesStatistic"),
    VOKT_FIELD(AcceleratorsStatistic, "acceleratorsStatistic"),
    VOKT_FIELD(NodeResourceStatistic, "nodeResourceStatistic"));

struct ResourcePoolsStatisticWithType {
  std::string Type;
  std::optional<api::NodesStatistic> NodesStatistic;
  std::optional<api::AcceleratorsStatistic> AcceleratorsStatistic;
  std::vector<ResourceStatistic> ResourcesStatistic;
  std::vector<ResourcePoolStatistic> ResourcePoolStatistics;
};
VOKT_RECORD(ResourcePoolsStatisticWithType,
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(NodesStatistic, "nodesStatistic"),
    VOKT_FIELD(AcceleratorsStatistic, "acceleratorsStatistic"),
    VOKT_FIELD(ResourcesStatistic, "resourcesStatistic"),
    VOKT_FIELD(ResourcePoolStatistics, "resourcePoolStatistics"));

struct DescribeResourcePoolOverviewResponse {
  std::vector<api::ResourcePoolsStatisticWithType> ResourcePoolsStatisticWithType;
};
VOKT_RECORD(DescribeResourcePoolOverviewResponse,
    VOKT_FIELD(ResourcePoolsStatisticWithType, "resourcePoolsStatisticWithType"));

// ---------------------------------------------------------------------------------------------
// Queues.

struct ResourceAmount {
  std::string MilliCPUcores;  // numbers, as text
  std::string MemoryGi;
  std::vector<AcceleratorCard> AcceleratorCardList;
};
VOKT_RECORD(ResourceAmount,
    VOKT_FIELD(MilliCPUcores, "milliCPUcores"),
    VOKT_FIELD(MemoryGi, "memoryGi"),
    VOKT_FIELD(AcceleratorCardList, "acceleratorCardList"));

struct BindingNodeInfo {
  std::string MachineSpec;
  std::vector<std::string> NodeNameList;
  int64_t Count = 0;
  std::string AcceleratorType;
};
VOKT_RECORD(BindingNodeInfo,
    VOKT_FIELD(MachineSpec, "machineSpec"),
    VOKT_FIELD(NodeNameList, "nodeNameList"),
    VOKT_FIELD(Count, "count"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"));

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
VOKT_RECORD(QueueSpec,
    VOKT_FIELD(QueueID, "queueId"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(QueueType, "queueType"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"),
    VOKT_FIELD(ParentQueue, "parentQueue"),
    VOKT_FIELD(Children, "children"),
    VOKT_FIELD(Opened, "opened"),
    VOKT_FIELD(Reclaimable, "reclaimable"),
    VOKT_FIELD(Preemptable, "preemptable"),
    VOKT_FIELD(DisableOversell, "disableOversell"),
    VOKT_FIELD(QueueingStrategy, "queueingStrategy"),
    VOKT_FIELD(EnableVGPU, "enableVGPU"),
    VOKT_FIELD(Capability, "capability"),
    VOKT_FIELD(Deserved, "deserved"),
    VOKT_FIELD(Guarantee, "guarantee"),
    VOKT_FIELD(Allocated, "allocated"),
    VOKT_FIELD(RunningJobs, "runningJobs"),
    VOKT_FIELD(InqueueJobs, "inqueueJobs"),
    VOKT_FIELD(PendingJobs, "pendingJobs"),
    VOKT_FIELD(MaxDeservedForSubqueue, "maxDeservedForSubqueue"),
    VOKT_FIELD(MaxGuaranteeForSubqueue, "maxGuaranteeForSubqueue"),
    VOKT_FIELD(BindingNodes, "bindingNodes"));

struct DescribeResourceQueueResponse {
  api::QueueSpec QueueSpec;
};
VOKT_RECORD(DescribeResourceQueueResponse, VOKT_FIELD(QueueSpec, codec::Embedded));

struct DescribeResourceQueuesResponse {
  int64_t PageSize = 0;
  int64_t PageNumber = 0;
  std::string Keyword;
  std::string KeywordType;
  int64_t TotalCount = 0;
  std::vector<QueueSpec> Queues;
};
VOKT_RECORD(DescribeResourceQueuesResponse,
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(Queues, "queues"));

}  // namespace services::vokt::v2::api
