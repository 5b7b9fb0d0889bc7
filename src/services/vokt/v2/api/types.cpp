// Field tables of the records of types.hpp.
#include "services/vokt/v2/api/types.hpp"

namespace services::vokt::v2::api {

// clang-format off
VOKT_RECORD_DEF(DescribeResourcePoolsRequest,
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"));

// The second argument of each entry is the JSON key; the YAML name comes from the member instead.
// ResourcePoolID is thus "resourcePoolId" in JSON and "resourcepoolid" in YAML.
VOKT_RECORD_DEF(DescribeResourceQueuesRequest,
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"));

// Every switch is an optional bool, so a setting the answer leaves out stays distinct from one
// sent as false. The last key ends in "Enable", not "Enabled"; matching forgives case but not a
// missing letter, so the spelling matters.
VOKT_RECORD_DEF(Configuration,
    VOKT_FIELD(ExposedPublic, "exposedPublic"),
    VOKT_FIELD(ForbidDelete, "forbidDelete"),
    VOKT_FIELD(DeschedulerEnabled, "deschedulerEnabled"),
    VOKT_FIELD(UnifiedSchedulerEnabled, "unifiedSchedulerEnabled"),
    VOKT_FIELD(DatasetPermissionEnabled, "datasetPermissionEnabled"),
    VOKT_FIELD(VolumePermissionEnabled, "volumePermissionEnabled"),
    VOKT_FIELD(ImageNoAuthPullEnabled, "imageNoAuthPullEnabled"),
    VOKT_FIELD(PublicNetInferenceServiceEnable, "publicNetInferenceServiceEnable"));

// All members are plain text, which cannot tell an absent value from an empty one.
VOKT_RECORD_DEF(AssociateResource,
    VOKT_FIELD(Provider, "provider"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(UUID, "uuid"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Zone, "zone"));

// This key ends in "CIDR" while NetworkInfo has "subnetCidr". The reader falls back to matching
// without regard to case, but an exact key is tried first.
VOKT_RECORD_DEF(Subnet,
    VOKT_FIELD(SubnetID, "subnetId"),
    VOKT_FIELD(SubnetCIDR, "subnetCIDR"),
    VOKT_FIELD(Zone, "zone"));

VOKT_RECORD_DEF(SecurityGroup,
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Name, "name"));

// "subnetIds", "subnets" and "subnetCidr" are separate keys that differ in more than case, so the
// case-blind fallback keeps them apart. Nothing here derives one from another or checks that they
// agree.
VOKT_RECORD_DEF(NetworkInfo,
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(VPCID, "vpcId"),
    VOKT_FIELD(VPCUUID, "vpcUuid"),
    VOKT_FIELD(VPCCIDR, "vpcCidr"),
    VOKT_FIELD(SubnetIDs, "subnetIds"),
    VOKT_FIELD(Subnets, "subnets"),
    VOKT_FIELD(SubnetCidr, "subnetCidr"),
    VOKT_FIELD(SecurityGroups, "securityGroups"));

// Master, Nodes, Pods and LoadBalanceService share the NetworkInfo layout and are optional, so
// test each before reading it. MaxPodsPerNode is a plain integer that starts at 0, so 0 may also
// mean that no value came.
VOKT_RECORD_DEF(Network,
    VOKT_FIELD(Mode, "mode"),
    VOKT_FIELD(Master, "master"),
    VOKT_FIELD(Nodes, "nodes"),
    VOKT_FIELD(Pods, "pods"),
    VOKT_FIELD(ClusterIPCIDR, "clusterIPCidr"),
    VOKT_FIELD(LoadBalanceService, "loadBalanceService"),
    VOKT_FIELD(MaxPodsPerNode, "maxPodsPerNode"));

// One layout serves both BindingStorages and BindingMonitor of ResourcePool. Options is a
// std::map, so its entries are walked in key order, not in the order they were sent.
VOKT_RECORD_DEF(ProviderInfo,
    VOKT_FIELD(Provider, "provider"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Options, "options"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Zone, "zone"));

// NoJson keeps AccountID and UserID out of the JSON mapping, so decoding an answer leaves them
// empty. CreateBy shows why keys are written out: its JSON key is "createdBy", but YAML prints
// "createby". UpgradeWorkflowID keeps a capital "ID" in its key, unlike "resourcePoolId".
VOKT_RECORD_DEF(ResourcePool,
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
// clang-format on

VOKT_RECORD_DEF(DescribeResourcePoolResponse, VOKT_FIELD(ResourcePool, codec::Embedded));

// clang-format off
VOKT_RECORD_DEF(DescribeResourcePoolsResponse,
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(ResourcePools, "resourcePools"));

// The count stays text, as in "8", so code that adds counts up must convert it first. Node amounts
// and queue amounts both list these cards.
VOKT_RECORD_DEF(AcceleratorCard,
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"));
// clang-format on

VOKT_RECORD_DEF(TaskPod, VOKT_FIELD(PodName, "podName"), VOKT_FIELD(Namespace, "namespace"));

// clang-format off
VOKT_RECORD_DEF(NodeResourceAmount,
    VOKT_FIELD(MilliCPUcores, "milliCPUcores"),
    VOKT_FIELD(MemoryBytes, "memoryBytes"),
    VOKT_FIELD(GPUNum, "gpuNum"),
    VOKT_FIELD(GPUMemoryGi, "gpuMemoryGi"),
    VOKT_FIELD(AcceleratorCardList, "acceleratorCardList"));

// The first three keys are spelled "Acclerator" or "acclerator", unlike "acceleratorType"
// elsewhere. A key with one more letter would not match and would be skipped, so keep these in
// step with the wire.
VOKT_RECORD_DEF(NodeResource,
    VOKT_FIELD(IsAcclerator, "isAcclerator"),
    VOKT_FIELD(AccleratorType, "accleratorType"),
    VOKT_FIELD(AccleratorDescriptor, "accleratorDescriptor"),
    VOKT_FIELD(Capacity, "capacity"),
    VOKT_FIELD(Allocatable, "allocatable"),
    VOKT_FIELD(Allocated, "allocated"),
    VOKT_FIELD(TaskPodList, "taskPodList"),
    VOKT_FIELD(ResourceConfig, "resourceConfig"));

// The rates are read as sent; nothing here computes them from Capacity, Allocated or Idle, so they
// need not agree exactly with a ratio worked out locally.
VOKT_RECORD_DEF(ResourceStatistic,
    VOKT_FIELD(ResourceType, "resourceType"),
    VOKT_FIELD(Capacity, "capacity"),
    VOKT_FIELD(Allocated, "allocated"),
    VOKT_FIELD(Idle, "idle"),
    VOKT_FIELD(AllocationRate, "allocationRate"),
    VOKT_FIELD(UtilizationRate, "utilizationRate"));

// Embedded puts the statistic's keys on the same JSON level as "acceleratorType". From
// {"acceleratorType":"x","capacity":8,"allocated":6}, ResourceStatistic gets Capacity 8 and
// Allocated 6, while YAML nests both under "resourcestatistic".
VOKT_RECORD_DEF(AcceleratorStatistic,
    VOKT_FIELD(AcceleratorType, "acceleratorType"),
    VOKT_FIELD(ResourceStatistic, codec::Embedded));

// The same keys occur at two depths: a "capacity" beside "acceleratorStatistics" fills the
// embedded record, and one inside a list element fills that element's own statistic.
VOKT_RECORD_DEF(AcceleratorsStatistic,
    VOKT_FIELD(ResourceStatistic, codec::Embedded),
    VOKT_FIELD(AcceleratorStatistics, "acceleratorStatistics"));
// clang-format on

VOKT_RECORD_DEF(NodesStatistic, VOKT_FIELD(TotalCount, "totalCount"));

// clang-format off
VOKT_RECORD_DEF(ResourcePoolStatistic,
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(NodesStatistic, "nodesStatistic"),
    VOKT_FIELD(ResourcesStatistic, "resourcesStatistic"),
    VOKT_FIELD(AcceleratorsStatistic, "acceleratorsStatistic"),
    VOKT_FIELD(NodeResourceStatistic, "nodeResourceStatistic"));

// "resourcesStatistic" is a list, but "acceleratorsStatistic" is a single optional record, despite
// the similar keys. The per-pool figures sit in "resourcePoolStatistics" and are not summed here
// into the figures beside them.
VOKT_RECORD_DEF(ResourcePoolsStatisticWithType,
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(NodesStatistic, "nodesStatistic"),
    VOKT_FIELD(AcceleratorsStatistic, "acceleratorsStatistic"),
    VOKT_FIELD(ResourcesStatistic, "resourcesStatistic"),
    VOKT_FIELD(ResourcePoolStatistics, "resourcePoolStatistics"));

// The key reads like a single record but holds a list, and an answer without it decodes to an
// empty one.
VOKT_RECORD_DEF(DescribeResourcePoolOverviewResponse,
    VOKT_FIELD(ResourcePoolsStatisticWithType, "resourcePoolsStatisticWithType"));

// Cores and memory are text here and memory uses "memoryGi", whereas NodeResourceAmount holds
// integers and "memoryBytes". Convert before comparing a queue's amounts with a node's.
VOKT_RECORD_DEF(ResourceAmount,
    VOKT_FIELD(MilliCPUcores, "milliCPUcores"),
    VOKT_FIELD(MemoryGi, "memoryGi"),
    VOKT_FIELD(AcceleratorCardList, "acceleratorCardList"));

// Count is read on its own and is not checked against the length of NodeNameList.
VOKT_RECORD_DEF(BindingNodeInfo,
    VOKT_FIELD(MachineSpec, "machineSpec"),
    VOKT_FIELD(NodeNameList, "nodeNameList"),
    VOKT_FIELD(Count, "count"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"));

// The record contains itself through Children, so a queue tree decodes to nested QueueSpec values.
// With {"queueName":"a","children":[{"queueName":"b"}]}, "a" has a list of one, while "b" has no
// list at all; "children":[] would give it an empty one. The six ResourceAmount members are
// optional too, so a limit that was not sent must be tested for before it is read.
VOKT_RECORD_DEF(QueueSpec,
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
// clang-format on

VOKT_RECORD_DEF(DescribeResourceQueueResponse, VOKT_FIELD(QueueSpec, codec::Embedded));

// clang-format off
VOKT_RECORD_DEF(DescribeResourceQueuesResponse,
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(Queues, "queues"));
// clang-format on

}  // namespace services::vokt::v2::api
