// Field tables of the records of records.hpp.
#include "services/vokt/inference/v2/records.hpp"

namespace services::vokt::inference::v2 {

// clang-format off
VOKT_RECORD_DEF(ResourcePoolConf,
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"));

// No field is left out when empty: an unset MountTargetId is written as null and unset texts as
// "". The table serves both VolumnConf and DataSetConfig, so a changed key affects both places.
VOKT_RECORD_DEF(TZQConfig,
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(InstanceType, "instanceType"),
    VOKT_FIELD(HostMountPath, "hostMountPath"),
    VOKT_FIELD(MountTargetId, "mountTargetId"),
    VOKT_FIELD(ClusterIP, "clusterIP"),
    VOKT_FIELD(ClientID, "clientID"),
    VOKT_FIELD(ClusterPort, "clusterPort"),
    VOKT_FIELD(SourcePath, "sourcePath"));
// clang-format on

VOKT_RECORD_DEF(HostPathConfig, VOKT_FIELD(SourcePath, "sourcePath"));

// clang-format off
VOKT_RECORD_DEF(NWDConfig,
    VOKT_FIELD(InstanceId, "instanceId", codec::OmitEmpty),
    VOKT_FIELD(SourcePath, "sourcePath", codec::OmitEmpty),
    VOKT_FIELD(MountPoint, "mountPoint", codec::OmitEmpty));

// With OmitEmpty on every field, a default record is written as {}. A Tzq that is present but
// blank still appears, with all eight of its keys.
VOKT_RECORD_DEF(DataSetConfig,
    VOKT_FIELD(DatasetId, "datasetId", codec::OmitEmpty),
    VOKT_FIELD(VersionId, "versionId", codec::OmitEmpty),
    VOKT_FIELD(Source, "source", codec::OmitEmpty),
    VOKT_FIELD(StorageType, "storageType", codec::OmitEmpty),
    VOKT_FIELD(Tzq, "tzq", codec::OmitEmpty));

// Capacity has no OmitEmpty, so 0 is written as 0 and does not disappear.
VOKT_RECORD_DEF(JMRConfig,
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(Capacity, "capacity"),
    VOKT_FIELD(SourcePath, "sourcePath"));

VOKT_RECORD_DEF(SecretRef,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Namespace, "namespace"));

// Secret is a plain nested record and cannot be absent, so a default record gives
// {"secret":{"name":"","namespace":""}} without a sourcePath.
VOKT_RECORD_DEF(KVQConfig,
    VOKT_FIELD(Secret, "secret"),
    VOKT_FIELD(SourcePath, "sourcePath", codec::OmitEmpty));

// Absent sub-records are treated in two ways: tzq and hostpath are written as null, while nwd,
// dataset, jmr and kvq are left out. A volume with only Nwd filled therefore carries
// "tzq":null,"hostpath":null and then nwd. VolumeType is plain text here and is not derived from
// the sub-record that is filled.
VOKT_RECORD_DEF(VolumnConf,
    VOKT_FIELD(VolumeType, "volumeType"),
    VOKT_FIELD(VolumnName, "volumnName"),
    VOKT_FIELD(Dynamic, "dynamic", codec::OmitEmpty),
    VOKT_FIELD(Tzq, "tzq"),
    VOKT_FIELD(Hostpath, "hostpath"),
    VOKT_FIELD(Nwd, "nwd", codec::OmitEmpty),
    VOKT_FIELD(Dataset, "dataset", codec::OmitEmpty),
    VOKT_FIELD(Jmr, "jmr", codec::OmitEmpty),
    VOKT_FIELD(Kvq, "kvq", codec::OmitEmpty));

VOKT_RECORD_DEF(StorageConf,
    VOKT_FIELD(ShmSize, "shmSize"),
    VOKT_FIELD(Volumns, "volumns"));

// Only name and port are certain to appear: Name = "http" with Port = 8080 gives
// {"name":"http","port":8080}. A Protocol, when set, comes before both.
VOKT_RECORD_DEF(PortConf,
    VOKT_FIELD(Protocol, "protocol", codec::OmitEmpty),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Port, "port"),
    VOKT_FIELD(Prefix, "prefix", codec::OmitEmpty),
    VOKT_FIELD(Rewrite, "rewrite", codec::OmitEmpty));

// An image without a login still carries "username":"" and "password":"", as neither field is left
// out when empty.
VOKT_RECORD_DEF(ImageConf,
    VOKT_FIELD(ImageType, "imageType"),
    VOKT_FIELD(ImageUrl, "imageUrl"),
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"));

// A mount finds its volume by the text of volumnName alone, and this table does not check that
// StorageConf holds such a volume. Renaming a volume means changing its mounts too.
VOKT_RECORD_DEF(VolumnMountConf,
    VOKT_FIELD(VolumnName, "volumnName"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(ReadOnly, "readOnly"));
// clang-format on

VOKT_RECORD_DEF(ExecAction, VOKT_FIELD(Command, "command"));

// clang-format off
VOKT_RECORD_DEF(HTTPGetAction,
    VOKT_FIELD(Path, "path"),
    VOKT_FIELD(Port, "port"));
// clang-format on

VOKT_RECORD_DEF(TCPSocketAction, VOKT_FIELD(Port, "port"));

// clang-format off
VOKT_RECORD_DEF(ProbeHandlerConf,
    VOKT_FIELD(Exec, "exec"),
    VOKT_FIELD(HttpGet, "httpGet"),
    VOKT_FIELD(TcpSocketAction, "tcpSocketAction"));

// Unset numbers are written as 0, not left for the platform to fill in. Handler is not optional,
// so a probe without an action still carries {"exec":null,"httpGet":null,"tcpSocketAction":null}.
VOKT_RECORD_DEF(ProbeConf,
    VOKT_FIELD(InitialDelaySeconds, "initialDelaySeconds"),
    VOKT_FIELD(TimeoutSeconds, "timeoutSeconds"),
    VOKT_FIELD(PeriodSeconds, "periodSeconds"),
    VOKT_FIELD(SuccessThreshold, "successThreshold"),
    VOKT_FIELD(FailureThreshold, "failureThreshold"),
    VOKT_FIELD(Handler, "handler"));

// This cannot share the table of ProbeHandlerConf: the TCP key differs, and sleepSec exists only
// here. sleepSec is written even at 0.
VOKT_RECORD_DEF(LifecycleHandlerConf,
    VOKT_FIELD(Exec, "exec"),
    VOKT_FIELD(HttpGet, "httpGet"),
    VOKT_FIELD(TcpSocket, "tcpSocket"),
    VOKT_FIELD(SleepSec, "sleepSec"));

// The three probes are written as null when absent, but postStart and preStop are left out.
// isInitContainer appears only when true, so an ordinary container has no such key. image is a
// plain nested record and appears even when blank.
VOKT_RECORD_DEF(ContainerConf,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Cpus, "cpus"),
    VOKT_FIELD(Memory, "memory"),
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(Command, "command"),
    VOKT_FIELD(RunArgs, "runArgs"),
    VOKT_FIELD(Ports, "ports"),
    VOKT_FIELD(Envs, "envs"),
    VOKT_FIELD(Image, "image"),
    VOKT_FIELD(VolumeMounts, "volumeMounts"),
    VOKT_FIELD(StartupsProbe, "startupsProbe"),
    VOKT_FIELD(ReadinessProbe, "readinessProbe"),
    VOKT_FIELD(LivenessProbe, "livenessProbe"),
    VOKT_FIELD(PostStart, "postStart", codec::OmitEmpty),
    VOKT_FIELD(PreStop, "preStop", codec::OmitEmpty),
    VOKT_FIELD(IsInitContainer, "isInitContainer", codec::OmitEmpty));
// clang-format on

VOKT_RECORD_DEF(AiGatewayConf, VOKT_FIELD(EnableAuth, "enableAuth"));

// clang-format off
VOKT_RECORD_DEF(AccessConf,
    VOKT_FIELD(PublicAccess, "publicAccess"),
    VOKT_FIELD(Eip, "eip"),
    VOKT_FIELD(NetworkType, "networkType"),
    VOKT_FIELD(AiGateway, "aiGateway"),
    VOKT_FIELD(ServiceLabels, "serviceLabels"),
    VOKT_FIELD(ServiceAnnotations, "serviceAnnotations"));
// clang-format on

VOKT_RECORD_DEF(LogConf, VOKT_FIELD(Persistent, "persistent"));

// clang-format off
VOKT_RECORD_DEF(CanaryStrategyConf,
    VOKT_FIELD(MaxSurge, "maxSurge"),
    VOKT_FIELD(MaxUnavailable, "maxUnavailable"));
// clang-format on

VOKT_RECORD_DEF(ScheduleConf, VOKT_FIELD(Priority, "priority"));

// clang-format off
VOKT_RECORD_DEF(DeployConf,
    VOKT_FIELD(CanaryStrategy, "canaryStrategy"),
    VOKT_FIELD(Schedule, "schedule"));

// The two maps differ when never filled: podLabels is written as null, podAnnotations is left out.
VOKT_RECORD_DEF(Misc,
    VOKT_FIELD(PodLabels, "podLabels"),
    VOKT_FIELD(PodAnnotations, "podAnnotations", codec::OmitEmpty),
    VOKT_FIELD(GracePeriodSec, "gracePeriodSec"),
    VOKT_FIELD(FedPodsPerIns, "fedPodsPerIns"),
    VOKT_FIELD(EnableRDMA, "enableRDMA"));

// All eight keys are written whatever Type says. An item that sets only Cron still carries hour,
// minute, second, dayOfWeek and dayOfMonth as 0.
VOKT_RECORD_DEF(TimeBasedScaleInfo,
    VOKT_FIELD(DesiredReplicas, "desiredReplicas"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(Hour, "hour"),
    VOKT_FIELD(Minute, "minute"),
    VOKT_FIELD(Second, "second"),
    VOKT_FIELD(DayOfWeek, "dayOfWeek"),
    VOKT_FIELD(DayOfMonth, "dayOfMonth"),
    VOKT_FIELD(Cron, "cron"));

// Items is written independently of Enable, so a schedule can be switched off and keep its
// entries.
VOKT_RECORD_DEF(TimeBasedScaleConf,
    VOKT_FIELD(Enable, "enable"),
    VOKT_FIELD(Items, "items"));

// The float targets use the shortest form that reads back to the same float32: 0.1f is written as
// 0.1, not as 0.10000000149011612. One NaN or infinite target fails the encoding of the whole
// ServiceConf that contains it.
VOKT_RECORD_DEF(ScaleIndicators,
    VOKT_FIELD(DefaultIndicators, "defaultIndicators"),
    VOKT_FIELD(CustomIndicators, "customIndicators"));

// ScaleIndicators is nested without optional, so it appears even when Enable is false, with two
// nulls if neither map is filled. The order of MinInstances and MaxInstances is not checked here.
VOKT_RECORD_DEF(MetricBasedScaleConf,
    VOKT_FIELD(Enable, "enable"),
    VOKT_FIELD(MinInstances, "minInstances"),
    VOKT_FIELD(MaxInstances, "maxInstances"),
    VOKT_FIELD(ScaleIndicators, "scaleIndicators"),
    VOKT_FIELD(ScaleOutDuration, "scaleOutDuration"),
    VOKT_FIELD(ScaleInDuration, "scaleInDuration"));

// Without automatic scaling this becomes {"timeBased":null,"metricBased":null}, since the records
// that hold it do not make it optional.
VOKT_RECORD_DEF(HPAConf,
    VOKT_FIELD(TimeBased, "timeBased"),
    VOKT_FIELD(MetricBased, "metricBased"));

// With no OmitEmpty at this level, all twelve keys are written for every service, and only
// containers can be null. ServiceDetailsResult reads the same record back, so a key changed here
// affects requests, answers and users' files together.
VOKT_RECORD_DEF(ServiceConf,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"),
    VOKT_FIELD(InstanceCount, "instanceCount"),
    VOKT_FIELD(WorkloadType, "workloadType"),
    VOKT_FIELD(ResourcePool, "resourcePool"),
    VOKT_FIELD(Storage, "storage"),
    VOKT_FIELD(Containers, "containers"),
    VOKT_FIELD(Access, "access"),
    VOKT_FIELD(Log, "log"),
    VOKT_FIELD(Deploy, "deploy"),
    VOKT_FIELD(Misc, "misc"),
    VOKT_FIELD(Hpa, "hpa"));

// source belongs to the record's encoded form, although it is not part of the query.
VOKT_RECORD_DEF(ListServiceArgs,
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(Source, "source"));
// clang-format on

VOKT_RECORD_DEF(ListServiceStatsArgs, VOKT_FIELD(ServiceId, "serviceId"));

VOKT_RECORD_DEF(ServiceDetailsArgs, VOKT_FIELD(ServiceId, "serviceId"));

VOKT_RECORD_DEF(DeleteServiceArgs, VOKT_FIELD(ServiceId, "serviceId"));

// ListPod names its "serviceId" query parameter itself, so changing the key here does not change
// the request. The same holds for ListPodGroupsArgs, BlockPodArgs and DeletePodArgs.
VOKT_RECORD_DEF(ListPodArgs, VOKT_FIELD(ServiceId, "serviceId"));

VOKT_RECORD_DEF(ListPodGroupsArgs, VOKT_FIELD(ServiceId, "serviceId"));

// clang-format off
VOKT_RECORD_DEF(UpdateServiceArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(ServiceConf, "serviceConf"),
    VOKT_FIELD(Description, "description"));

// A count of 0 is written as 0, which keeps it distinct from a missing key.
VOKT_RECORD_DEF(ScaleServiceArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(InstanceCount, "instanceCount"));

VOKT_RECORD_DEF(PubAccessArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(PublicAccess, "publicAccess"),
    VOKT_FIELD(Eip, "eip"));

// changeType must not be given OmitEmpty: 0 is the kind for creation and would vanish from the
// encoded record.
VOKT_RECORD_DEF(ListChangeArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(ChangeType, "changeType"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"));
// clang-format on

VOKT_RECORD_DEF(ChangeDetailArgs, VOKT_FIELD(ChangeId, "changeId"));

// clang-format off
VOKT_RECORD_DEF(BlockPodArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(Block, "block"));

VOKT_RECORD_DEF(DeletePodArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(InstanceId, "instanceId"));

// Results derive from this record, and VOKT_BASE adds its three keys at the same level as their
// own, not under a nested key.
VOKT_RECORD_DEF(BaseRes,
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(CreateServiceResult,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_BASE(BaseRes));

// The table ties member to key explicitly, so the member's spelling does not reach the wire.
VOKT_RECORD_DEF(UpdateServiceResult,
    VOKT_FIELD(ServiecId, "serviceId"),
    VOKT_BASE(BaseRes));
// clang-format on

VOKT_RECORD_DEF(ScaleServiceResult, VOKT_BASE(BaseRes));

// With no fields of its own, the record carries just code, message and requestId. An empty Code is
// the sign that no failure was reported.
VOKT_RECORD_DEF(PubAccessResult, VOKT_BASE(BaseRes));

VOKT_RECORD_DEF(DeleteServiceResult, VOKT_BASE(BaseRes));

VOKT_RECORD_DEF(BlockPodResult, VOKT_BASE(BaseRes));

VOKT_RECORD_DEF(DeletePodResult, VOKT_BASE(BaseRes));

// clang-format off
VOKT_RECORD_DEF(ResourceSpec,
    VOKT_FIELD(Cpus, "cpus"),
    VOKT_FIELD(Memory, "memory"),
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"));

// The service's id has the key "id" here, whereas argument records use "serviceId". NetType maps
// to "networkType", the key AccessConf also uses.
VOKT_RECORD_DEF(ServiceBriefInfo,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(PublicAccess, "publicAccess"),
    VOKT_FIELD(NetType, "networkType"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"),
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"),
    VOKT_FIELD(Hpa, "hpa"),
    VOKT_FIELD(ResourceSpec, "resourceSpec"),
    VOKT_FIELD(WorkloadType, "workloadType"));

// Services is optional and has to be tested before it is read. The paging and ordering keys match
// those of ListServiceArgs.
VOKT_RECORD_DEF(ListServiceResult,
    VOKT_FIELD(Services, "services"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_BASE(BaseRes));

// status is written even at 0, because 0 means creating. hazard appears only when true.
VOKT_RECORD_DEF(ServiceBriefStat,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(AvailableIns, "availableIns"),
    VOKT_FIELD(TotalIns, "totalIns"),
    VOKT_FIELD(Hazard, "hazard", codec::OmitEmpty),
    VOKT_FIELD(Reason, "reason"));

// The key is singular, but its value is a map with one ServiceBriefStat per entry.
VOKT_RECORD_DEF(ListServiceStatsResult,
    VOKT_FIELD(Service, "service"),
    VOKT_BASE(BaseRes));

VOKT_RECORD_DEF(AccessIPConf,
    VOKT_FIELD(Internal, "internal"),
    VOKT_FIELD(External, "external"));

VOKT_RECORD_DEF(AccessPortConf,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ContainerPort, "containerPort"),
    VOKT_FIELD(ServicePort, "servicePort"));

VOKT_RECORD_DEF(ServiceStatus,
    VOKT_FIELD(AccessIPs, "accessIPs"),
    VOKT_FIELD(AccessPorts, "accessPorts"),
    VOKT_FIELD(WuqShortId, "wuqShortId"),
    VOKT_FIELD(BriefStat, "briefStat"));

// The struct has a member of its own name, which C++ permits only while the struct declares no
// constructor. Adding one would stop it compiling.
VOKT_RECORD_DEF(ContainerStatus,
    VOKT_FIELD(ContainerStatus, "containerStatus"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(Reason, "reason"));

// The container's configuration and its state stay apart under "container" and "status". The first
// is a full ContainerConf, so its key changes reach these answers as well.
VOKT_RECORD_DEF(ContainerInfo,
    VOKT_FIELD(ContainerId, "containerId"),
    VOKT_FIELD(Container, "container"),
    VOKT_FIELD(Status, "status"));

VOKT_RECORD_DEF(InsStatus,
    VOKT_FIELD(Blocked, "blocked"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(AvailableContainers, "availableContainers"),
    VOKT_FIELD(TotalContainers, "totalContainers"),
    VOKT_FIELD(PodIP, "podIP"),
    VOKT_FIELD(NodeIP, "nodeIP"),
    VOKT_FIELD(Reason, "reason"));

// Service details, pod lists and the masters and workers of pod groups share this table, so a
// changed key affects all of them.
VOKT_RECORD_DEF(InsInfo,
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(Containers, "containers"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Hazard, "hazard", codec::OmitEmpty));

VOKT_RECORD_DEF(ServiceDetailsResult,
    VOKT_FIELD(Service, "service"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Instances, "instances"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"),
    VOKT_BASE(BaseRes));

// prev is a string, not a nested object, so a caller who needs its fields has to parse it
// separately.
VOKT_RECORD_DEF(ServiceChangeRecord,
    VOKT_FIELD(ChangeId, "changeId"),
    VOKT_FIELD(Prev, "prev"),
    VOKT_FIELD(ChangeType, "changeType"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"));

// totalCount comes before the list here, while ListServiceResult puts its list first; fields are
// written in table order.
VOKT_RECORD_DEF(ListChangeResult,
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(ChangeLogs, "changeLogs"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_BASE(BaseRes));

// These fields stand at the top level instead of in a nested ServiceChangeRecord, so a key changed
// in one table has to be changed in the other.
VOKT_RECORD_DEF(ChangeDetailResult,
    VOKT_FIELD(ChangeId, "changeId"),
    VOKT_FIELD(Prev, "prev"),
    VOKT_FIELD(ChangeType, "changeType"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_BASE(BaseRes));

VOKT_RECORD_DEF(ListPodResult,
    VOKT_FIELD(Pods, "pods"),
    VOKT_BASE(BaseRes));

// masters and workers are separate optional lists, each written as null when absent, so test each
// one before reading it.
VOKT_RECORD_DEF(InsGroupStatus,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Masters, "masters"),
    VOKT_FIELD(Workers, "workers"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Blocked, "blocked"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(AvailablePods, "availablePods"),
    VOKT_FIELD(TotalPods, "totalPods"));

// The pool's id, name and queue stand once beside the groups, with the same keys as in
// ResourcePoolConf but without resourcePoolType.
VOKT_RECORD_DEF(ListPodGroupsResult,
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(ServicePodGroups, "servicePodGroups"),
    VOKT_BASE(BaseRes));
// clang-format on

}  // namespace services::vokt::inference::v2
