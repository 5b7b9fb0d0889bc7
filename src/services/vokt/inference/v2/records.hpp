// Wire records of the inference-service API. ServiceConf and its sub-records are also the
// service document that users write in JSON or YAML, so every key here binds their files as
// well as the wire - "volumns", "volumnName" and "startupsProbe" included, as the platform
// spells them.
//
// Fields are written in order; absent optional records and never-filled lists and maps go out
// as null, except where a field is left out when empty (OmitEmpty: "", false, 0, an absent
// record, an absent or empty list or map). A nested record that is not optional is always
// written. float32 values take their shortest exact form; NaN and infinities fail the
// encoding. Times in uint32 fields are Unix seconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace services::vokt::inference::v2 {

// ---------------------------------------------------------------------------------------------
// The service document.

struct ResourcePoolConf {
  std::string ResourcePoolId;
  std::string ResourcePoolName;
  std::string QueueName;
  std::string ResourcePoolType;  // "" for a pool the user runs, "serverless" for a managed one
};
VOKT_RECORD(ResourcePoolConf,
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"));

struct TZQConfig {
  std::string InstanceId;
  std::string InstanceType;
  std::string HostMountPath;
  std::optional<std::vector<std::string>> MountTargetId;
  std::string ClusterIP;
  std::string ClientID;
  std::string ClusterPort;  // as text
  std::string SourcePath;
};
VOKT_RECORD(TZQConfig,
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(InstanceType, "instanceType"),
    VOKT_FIELD(HostMountPath, "hostMountPath"),
    VOKT_FIELD(MountTargetId, "mountTargetId"),
    VOKT_FIELD(ClusterIP, "clusterIP"),
    VOKT_FIELD(ClientID, "clientID"),
    VOKT_FIELD(ClusterPort, "clusterPort"),
    VOKT_FIELD(SourcePath, "sourcePath"));

struct HostPathConfig {
  std::string SourcePath;
};
VOKT_RECORD(HostPathConfig, VOKT_FIELD(SourcePath, "sourcePath"));

struct NWDConfig {
  std::string InstanceId;
  std::string SourcePath;
  std::string MountPoint;
};
VOKT_RECORD(NWDConfig,
    VOKT_FIELD(InstanceId, "instanceId", codec::OmitEmpty),
    VOKT_FIELD(SourcePath, "sourcePath", codec::OmitEmpty),
    VOKT_FIELD(MountPoint, "mountPoint", codec::OmitEmpty));

struct DataSetConfig {
  std::string DatasetId;
  std::string VersionId;
  std::string Source;
  std::string StorageType;
  std::optional<TZQConfig> Tzq;
};
VOKT_RECORD(DataSetConfig,
    VOKT_FIELD(DatasetId, "datasetId", codec::OmitEmpty),
    VOKT_FIELD(VersionId, "versionId", codec::OmitEmpty),
    VOKT_FIELD(Source, "source", codec::OmitEmpty),
    VOKT_FIELD(StorageType, "storageType", codec::OmitEmpty),
    VOKT_FIELD(Tzq, "tzq", codec::OmitEmpty));

struct JMRConfig {
  std::string InstanceId;
  std::string StorageType;
  int32_t Capacity = 0;
  std::string SourcePath;
};
VOKT_RECORD(JMRConfig,
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(Capacity, "capacity"),
    VOKT_FIELD(SourcePath, "sourcePath"));

// A secret object stored on the platform side, by reference: no credential travels here.
struct SecretRef {
  std::string Name;
  std::string Namespace;
};
VOKT_RECORD(SecretRef,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Namespace, "namespace"));

struct KVQConfig {
  SecretRef Secret;  // always written, even when empty
  std::string SourcePath;
};
VOKT_RECORD(KVQConfig,
    VOKT_FIELD(Secret, "secret"),
    VOKT_FIELD(SourcePath, "sourcePath", codec::OmitEmpty));

// One volume; the containers mount it by name.
struct VolumnConf {
  std::string VolumeType;  // "tzq", ...
  std::string VolumnName;
  bool Dynamic = false;
  std::optional<TZQConfig> Tzq;
  std::optional<HostPathConfig> Hostpath;
  std::optional<NWDConfig> Nwd;
  std::optional<DataSetConfig> Dataset;
  std::optional<JMRConfig> Jmr;
  std::optional<KVQConfig> Kvq;
};
VOKT_RECORD(VolumnConf,
    VOKT_FIELD(VolumeType, "volumeType"),
    VOKT_FIELD(VolumnName, "volumnName"),
    VOKT_FIELD(Dynamic, "dynamic", codec::OmitEmpty),
    VOKT_FIELD(Tzq, "tzq"),
    VOKT_FIELD(Hostpath, "hostpath"),
    VOKT_FIELD(Nwd, "nwd", codec::OmitEmpty),
    VOKT_FIELD(Dataset, "dataset", codec::OmitEmpty),
    VOKT_FIELD(Jmr, "jmr", codec::OmitEmpty),
    VOKT_FIELD(Kvq, "kvq", codec::OmitEmpty));

struct StorageConf {
  int32_t ShmSize = 0;  // GB
  std::optional<std::vector<VolumnConf>> Volumns;
};
VOKT_RECORD(StorageConf,
    VOKT_FIELD(ShmSize, "shmSize"),
    VOKT_FIELD(Volumns, "volumns"));

struct PortConf {
  std::string Protocol;
  std::string Name;
  int32_t Port = 0;
  std::string Prefix;   // path prefix
  std::string Rewrite;  // path rewrite
};
VOKT_RECORD(PortConf,
    VOKT_FIELD(Protocol, "protocol", codec::OmitEmpty),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Port, "port"),
    VOKT_FIELD(Prefix, "prefix", codec::OmitEmpty),
    VOKT_FIELD(Rewrite, "rewrite", codec::OmitEmpty));

struct ImageConf {
  int32_t ImageType = 0;
  std::string ImageUrl;
  std::string Username;
  std::string Password;  // the user's registry password, passed through as given
};
VOKT_RECORD(ImageConf,
    VOKT_FIELD(ImageType, "imageType"),
    VOKT_FIELD(ImageUrl, "imageUrl"),
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"));

struct VolumnMountConf {
  std::string VolumnName;  // a volume of StorageConf
  std::string MountPath;
  bool ReadOnly = false;
};
VOKT_RECORD(VolumnMountConf,
    VOKT_FIELD(VolumnName, "volumnName"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(ReadOnly, "readOnly"));

struct ExecAction {
  std::optional<std::vector<std::string>> Command;
};
VOKT_RECORD(ExecAction, VOKT_FIELD(Command, "command"));

struct HTTPGetAction {
  std::string Path;
  int32_t Port = 0;
};
VOKT_RECORD(HTTPGetAction,
    VOKT_FIELD(Path, "path"),
    VOKT_FIELD(Port, "port"));

struct TCPSocketAction {
  int32_t Port = 0;
};
VOKT_RECORD(TCPSocketAction, VOKT_FIELD(Port, "port"));

// The TCP key is "tcpSocketAction" in probes and "tcpSocket" in lifecycle handlers.
struct ProbeHandlerConf {
  std::optional<ExecAction> Exec;
  std::optional<HTTPGetAction> HttpGet;
  std::optional<TCPSocketAction> TcpSocketAction;
};
VOKT_RECORD(ProbeHandlerConf,
    VOKT_FIELD(Exec, "exec"),
    VOKT_FIELD(HttpGet, "httpGet"),
    VOKT_FIELD(TcpSocketAction, "tcpSocketAction"));

struct ProbeConf {
  int32_t InitialDelaySeconds = 0;
  int32_t TimeoutSeconds = 0;
  int32_t PeriodSeconds = 0;
  int32_t SuccessThreshold = 0;
  int32_t FailureThreshold = 0;
  ProbeHandlerConf Handler;
};
VOKT_RECORD(ProbeConf,
    VOKT_FIELD(InitialDelaySeconds, "initialDelaySeconds"),
    VOKT_FIELD(TimeoutSeconds, "timeoutSeconds"),
    VOKT_FIELD(PeriodSeconds, "periodSeconds"),
    VOKT_FIELD(SuccessThreshold, "successThreshold"),
    VOKT_FIELD(FailureThreshold, "failureThreshold"),
    VOKT_FIELD(Handler, "handler"));

struct LifecycleHandlerConf {
  std::optional<ExecAction> Exec;
  std::optional<HTTPGetAction> HttpGet;
  std::optional<TCPSocketAction> TcpSocket;
  int32_t SleepSec = 0;
};
VOKT_RECORD(LifecycleHandlerConf,
    VOKT_FIELD(Exec, "exec"),
    VOKT_FIELD(HttpGet, "httpGet"),
    VOKT_FIELD(TcpSocket, "tcpSocket"),
    VOKT_FIELD(SleepSec, "sleepSec"));

struct ContainerConf {
  std::string Name;
  int32_t Cpus = 0;
  int32_t Memory = 0;  // GB
  int32_t AcceleratorCount = 0;
  std::optional<std::vector<std::string>> Command;
  std::optional<std::vector<std::string>> RunArgs;
  std::optional<std::vector<PortConf>> Ports;
  std::optional<std::map<std::string, std::string>> Envs;
  ImageConf Image;
  std::optional<std::vector<VolumnMountConf>> VolumeMounts;
  std::optional<ProbeConf> StartupsProbe;
  std::optional<ProbeConf> ReadinessProbe;
  std::optional<ProbeConf> LivenessProbe;
  std::optional<LifecycleHandlerConf> PostStart;
  std::optional<LifecycleHandlerConf> PreStop;
  bool IsInitContainer = false;
};
VOKT_RECORD(ContainerConf,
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

struct AiGatewayConf {
  bool EnableAuth = false;
};
VOKT_RECORD(AiGatewayConf, VOKT_FIELD(EnableAuth, "enableAuth"));

struct AccessConf {
  bool PublicAccess = false;
  std::string Eip;          // public (elastic) address to bind
  std::string NetworkType;  // "aiGateway", "wuq", ...
  AiGatewayConf AiGateway;
  std::optional<std::map<std::string, std::string>> ServiceLabels;
  std::optional<std::map<std::string, std::string>> ServiceAnnotations;
};
VOKT_RECORD(AccessConf,
    VOKT_FIELD(PublicAccess, "publicAccess"),
    VOKT_FIELD(Eip, "eip"),
    VOKT_FIELD(NetworkType, "networkType"),
    VOKT_FIELD(AiGateway, "aiGateway"),
    VOKT_FIELD(ServiceLabels, "serviceLabels"),
    VOKT_FIELD(ServiceAnnotations, "serviceAnnotations"));

struct LogConf {
  bool Persistent = false;
};
VOKT_RECORD(LogConf, VOKT_FIELD(Persistent, "persistent"));

struct CanaryStrategyConf {
  int32_t MaxSurge = 0;
  int32_t MaxUnavailable = 0;
};
VOKT_RECORD(CanaryStrategyConf,
    VOKT_FIELD(MaxSurge, "maxSurge"),
    VOKT_FIELD(MaxUnavailable, "maxUnavailable"));

struct ScheduleConf {
  std::string Priority;  // "low", "normal", "high"
};
VOKT_RECORD(ScheduleConf, VOKT_FIELD(Priority, "priority"));

struct DeployConf {
  std::optional<CanaryStrategyConf> CanaryStrategy;
  ScheduleConf Schedule;
};
VOKT_RECORD(DeployConf,
    VOKT_FIELD(CanaryStrategy, "canaryStrategy"),
    VOKT_FIELD(Schedule, "schedule"));

struct Misc {
  std::optional<std::map<std::string, std::string>> PodLabels;
  std::optional<std::map<std::string, std::string>> PodAnnotations;
  int32_t GracePeriodSec = 0;
  int32_t FedPodsPerIns = 0;
  bool EnableRDMA = false;
};
VOKT_RECORD(Misc,
    VOKT_FIELD(PodLabels, "podLabels"),
    VOKT_FIELD(PodAnnotations, "podAnnotations", codec::OmitEmpty),
    VOKT_FIELD(GracePeriodSec, "gracePeriodSec"),
    VOKT_FIELD(FedPodsPerIns, "fedPodsPerIns"),
    VOKT_FIELD(EnableRDMA, "enableRDMA"));

struct TimeBasedScaleInfo {
  int32_t DesiredReplicas = 0;
  std::string Type;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t DayOfWeek = 0;
  int32_t DayOfMonth = 0;
  std::string Cron;
};
VOKT_RECORD(TimeBasedScaleInfo,
    VOKT_FIELD(DesiredReplicas, "desiredReplicas"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(Hour, "hour"),
    VOKT_FIELD(Minute, "minute"),
    VOKT_FIELD(Second, "second"),
    VOKT_FIELD(DayOfWeek, "dayOfWeek"),
    VOKT_FIELD(DayOfMonth, "dayOfMonth"),
    VOKT_FIELD(Cron, "cron"));

struct TimeBasedScaleConf {
  bool Enable = false;
  std::optional<std::vector<TimeBasedScaleInfo>> Items;
};
VOKT_RECORD(TimeBasedScaleConf,
    VOKT_FIELD(Enable, "enable"),
    VOKT_FIELD(Items, "items"));

struct ScaleIndicators {
  std::optional<std::map<std::string, int32_t>> DefaultIndicators;  // built-in metric -> target
  std::optional<std::map<std::string, float>> CustomIndicators;     // custom metric -> target
};
VOKT_RECORD(ScaleIndicators,
    VOKT_FIELD(DefaultIndicators, "defaultIndicators"),
    VOKT_FIELD(CustomIndicators, "customIndicators"));

struct MetricBasedScaleConf {
  bool Enable = false;
  int32_t MinInstances = 0;
  int32_t MaxInstances = 0;
  v2::ScaleIndicators ScaleIndicators;
  int32_t ScaleOutDuration = 0;
  int32_t ScaleInDuration = 0;
};
VOKT_RECORD(MetricBasedScaleConf,
    VOKT_FIELD(Enable, "enable"),
    VOKT_FIELD(MinInstances, "minInstances"),
    VOKT_FIELD(MaxInstances, "maxInstances"),
    VOKT_FIELD(ScaleIndicators, "scaleIndicators"),
    VOKT_FIELD(ScaleOutDuration, "scaleOutDuration"),
    VOKT_FIELD(ScaleInDuration, "scaleInDuration"));

struct HPAConf {
  std::optional<TimeBasedScaleConf> TimeBased;
  std::optional<MetricBasedScaleConf> MetricBased;
};
VOKT_RECORD(HPAConf,
    VOKT_FIELD(TimeBased, "timeBased"),
    VOKT_FIELD(MetricBased, "metricBased"));

// Body of create and modify, and the top level of the service document.
struct ServiceConf {
  std::string Name;
  std::string AcceleratorType;  // "NVIDIA-A100", ...
  int32_t InstanceCount = 0;
  std::string WorkloadType;
  ResourcePoolConf ResourcePool;
  StorageConf Storage;
  std::optional<std::vector<ContainerConf>> Containers;
  AccessConf Access;
  LogConf Log;
  DeployConf Deploy;
  v2::Misc Misc;
  HPAConf Hpa;  // always written, also without automatic scaling
};
VOKT_RECORD(ServiceConf,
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

// ---------------------------------------------------------------------------------------------
// Arguments. Their fields go into the query; UpdateServiceArgs' ServiceConf is what a caller
// of the method sends as the body.

struct ListServiceArgs {
  int32_t PageNumber = 0;
  int32_t PageSize = 0;
  std::string OrderBy;
  std::string Order;
  std::string Source;  // carried along, never sent
};
VOKT_RECORD(ListServiceArgs,
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(Source, "source"));

struct ListServiceStatsArgs {
  std::string ServiceId;
};
VOKT_RECORD(ListServiceStatsArgs, VOKT_FIELD(ServiceId, "serviceId"));

struct ServiceDetailsArgs {
  std::string ServiceId;
};
VOKT_RECORD(ServiceDetailsArgs, VOKT_FIELD(ServiceId, "serviceId"));

struct DeleteServiceArgs {
  std::string ServiceId;
};
VOKT_RECORD(DeleteServiceArgs, VOKT_FIELD(ServiceId, "serviceId"));

struct ListPodArgs {
  std::string ServiceId;
};
VOKT_RECORD(ListPodArgs, VOKT_FIELD(ServiceId, "serviceId"));

struct ListPodGroupsArgs {
  std::string ServiceId;
};
VOKT_RECORD(ListPodGroupsArgs, VOKT_FIELD(ServiceId, "serviceId"));

struct UpdateServiceArgs {
  std::string ServiceId;
  v2::ServiceConf ServiceConf;
  std::string Description;  // text describing the change
};
VOKT_RECORD(UpdateServiceArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(ServiceConf, "serviceConf"),
    VOKT_FIELD(Description, "description"));

struct ScaleServiceArgs {
  std::string ServiceId;
  int32_t InstanceCount = 0;
};
VOKT_RECORD(ScaleServiceArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(InstanceCount, "instanceCount"));

struct PubAccessArgs {
  std::string ServiceId;
  bool PublicAccess = false;
  std::string Eip;
};
VOKT_RECORD(PubAccessArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(PublicAccess, "publicAccess"),
    VOKT_FIELD(Eip, "eip"));

// Change kinds: 0 creation, 1 modification, 2 replica change, 3 network access change,
// 4 deletion.
struct ListChangeArgs {
  std::string ServiceId;
  int32_t ChangeType = 0;
  int32_t PageNumber = 0;
  int32_t PageSize = 0;
  std::string OrderBy;
  std::string Order;
};
VOKT_RECORD(ListChangeArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(ChangeType, "changeType"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"));

struct ChangeDetailArgs {
  std::string ChangeId;
};
VOKT_RECORD(ChangeDetailArgs, VOKT_FIELD(ChangeId, "changeId"));

struct BlockPodArgs {
  std::string ServiceId;
  std::string InstanceId;
  bool Block = false;  // true takes the instance out of traffic, false restores it
};
VOKT_RECORD(BlockPodArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(Block, "block"));

struct DeletePodArgs {
  std::string ServiceId;
  std::string InstanceId;
};
VOKT_RECORD(DeletePodArgs,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_FIELD(InstanceId, "instanceId"));

// ---------------------------------------------------------------------------------------------
// Results. BaseRes comes after each result's own fields; a body that reports a failure fills
// its code and message even on a successful exchange, and judging them is the caller's.

struct BaseRes {
  std::string Code;
  std::string Message;
  std::string RequestId;
};
VOKT_RECORD(BaseRes,
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(RequestId, "requestId"));

struct CreateServiceResult : BaseRes {
  std::string ServiceId;
};
VOKT_RECORD(CreateServiceResult,
    VOKT_FIELD(ServiceId, "serviceId"),
    VOKT_BASE(BaseRes));

struct UpdateServiceResult : BaseRes {
  std::string ServiecId;  // so named by the platform's library; the key is "serviceId"
};
VOKT_RECORD(UpdateServiceResult,
    VOKT_FIELD(ServiecId, "serviceId"),
    VOKT_BASE(BaseRes));

struct ScaleServiceResult : BaseRes {};
VOKT_RECORD(ScaleServiceResult, VOKT_BASE(BaseRes));

struct PubAccessResult : BaseRes {};
VOKT_RECORD(PubAccessResult, VOKT_BASE(BaseRes));

struct DeleteServiceResult : BaseRes {};
VOKT_RECORD(DeleteServiceResult, VOKT_BASE(BaseRes));

struct BlockPodResult : BaseRes {};
VOKT_RECORD(BlockPodResult, VOKT_BASE(BaseRes));

struct DeletePodResult : BaseRes {};
VOKT_RECORD(DeletePodResult, VOKT_BASE(BaseRes));

struct ResourceSpec {
  int32_t Cpus = 0;
  int32_t Memory = 0;  // GB
  int32_t AcceleratorCount = 0;
  std::string AcceleratorType;
};
VOKT_RECORD(ResourceSpec,
    VOKT_FIELD(Cpus, "cpus"),
    VOKT_FIELD(Memory, "memory"),
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(AcceleratorType, "acceleratorType"));

// One row of the service list.
struct ServiceBriefInfo {
  std::string Id;
  std::string Name;
  std::string ResourcePoolId;
  std::string ResourcePoolName;
  std::string QueueName;
  std::string Region;
  bool PublicAccess = false;
  std::string NetType;
  std::string Creator;
  uint32_t CreatedAt = 0;
  uint32_t UpdatedAt = 0;
  std::string ResourcePoolType;
  HPAConf Hpa;  // always written
  v2::ResourceSpec ResourceSpec;
  std::string WorkloadType;
};
VOKT_RECORD(ServiceBriefInfo,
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

struct ListServiceResult : BaseRes {
  std::optional<std::vector<ServiceBriefInfo>> Services;
  int32_t TotalCount = 0;
  int32_t PageNumber = 0;
  int32_t PageSize = 0;
  std::string OrderBy;
  std::string Order;
};
VOKT_RECORD(ListServiceResult,
    VOKT_FIELD(Services, "services"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_BASE(BaseRes));

// Status codes: 0 creating, 1 queued, 2 deploying, 3 running, 4 stopping, 5 stopped,
// 6 updating, 7 scaling up, 8 scaling down, 9 abnormal, 10 deleting.
struct ServiceBriefStat {
  int32_t Status = 0;
  int32_t AvailableIns = 0;
  int32_t TotalIns = 0;
  bool Hazard = false;
  std::string Reason;
};
VOKT_RECORD(ServiceBriefStat,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(AvailableIns, "availableIns"),
    VOKT_FIELD(TotalIns, "totalIns"),
    VOKT_FIELD(Hazard, "hazard", codec::OmitEmpty),
    VOKT_FIELD(Reason, "reason"));

struct ListServiceStatsResult : BaseRes {
  std::optional<std::map<std::string, ServiceBriefStat>> Service;  // keyed as the platform answers
};
VOKT_RECORD(ListServiceStatsResult,
    VOKT_FIELD(Service, "service"),
    VOKT_BASE(BaseRes));

struct AccessIPConf {
  std::string Internal;
  std::string External;
};
VOKT_RECORD(AccessIPConf,
    VOKT_FIELD(Internal, "internal"),
    VOKT_FIELD(External, "external"));

struct AccessPortConf {
  std::string Name;
  int32_t ContainerPort = 0;
  int32_t ServicePort = 0;
};
VOKT_RECORD(AccessPortConf,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ContainerPort, "containerPort"),
    VOKT_FIELD(ServicePort, "servicePort"));

struct ServiceStatus {
  AccessIPConf AccessIPs;
  std::optional<std::vector<AccessPortConf>> AccessPorts;
  std::string WuqShortId;  // short id of the service's load balancer
  ServiceBriefStat BriefStat;
};
VOKT_RECORD(ServiceStatus,
    VOKT_FIELD(AccessIPs, "accessIPs"),
    VOKT_FIELD(AccessPorts, "accessPorts"),
    VOKT_FIELD(WuqShortId, "wuqShortId"),
    VOKT_FIELD(BriefStat, "briefStat"));

struct ContainerStatus {
  std::string ContainerStatus;  // state text
  uint32_t CreatedAt = 0;
  std::string Reason;
};
VOKT_RECORD(ContainerStatus,
    VOKT_FIELD(ContainerStatus, "containerStatus"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(Reason, "reason"));

struct ContainerInfo {
  std::string ContainerId;
  ContainerConf Container;
  v2::ContainerStatus Status;
};
VOKT_RECORD(ContainerInfo,
    VOKT_FIELD(ContainerId, "containerId"),
    VOKT_FIELD(Container, "container"),
    VOKT_FIELD(Status, "status"));

struct InsStatus {
  bool Blocked = false;  // taken out of traffic
  std::string Status;
  uint32_t CreatedAt = 0;
  int32_t AvailableContainers = 0;
  int32_t TotalContainers = 0;
  std::string PodIP;
  std::string NodeIP;
  std::string Reason;
};
VOKT_RECORD(InsStatus,
    VOKT_FIELD(Blocked, "blocked"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(AvailableContainers, "availableContainers"),
    VOKT_FIELD(TotalContainers, "totalContainers"),
    VOKT_FIELD(PodIP, "podIP"),
    VOKT_FIELD(NodeIP, "nodeIP"),
    VOKT_FIELD(Reason, "reason"));

// One instance of a service.
struct InsInfo {
  std::string InstanceId;
  std::optional<std::vector<ContainerInfo>> Containers;
  InsStatus Status;
  bool Hazard = false;
};
VOKT_RECORD(InsInfo,
    VOKT_FIELD(InstanceId, "instanceId"),
    VOKT_FIELD(Containers, "containers"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Hazard, "hazard", codec::OmitEmpty));

struct ServiceDetailsResult : BaseRes {
  ServiceConf Service;
  ServiceStatus Status;
  std::optional<std::vector<InsInfo>> Instances;
  std::string Creator;
  uint32_t CreatedAt = 0;
  uint32_t UpdatedAt = 0;
};
VOKT_RECORD(ServiceDetailsResult,
    VOKT_FIELD(Service, "service"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Instances, "instances"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"),
    VOKT_BASE(BaseRes));

struct ServiceChangeRecord {
  std::string ChangeId;
  std::string Prev;  // the configuration before the change, as text
  int32_t ChangeType = 0;
  std::string Description;
  std::string Creator;
  uint32_t CreatedAt = 0;
};
VOKT_RECORD(ServiceChangeRecord,
    VOKT_FIELD(ChangeId, "changeId"),
    VOKT_FIELD(Prev, "prev"),
    VOKT_FIELD(ChangeType, "changeType"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"));

struct ListChangeResult : BaseRes {
  int32_t TotalCount = 0;
  std::optional<std::vector<ServiceChangeRecord>> ChangeLogs;
  int32_t PageNumber = 0;
  int32_t PageSize = 0;
  std::string OrderBy;
  std::string Order;
};
VOKT_RECORD(ListChangeResult,
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(ChangeLogs, "changeLogs"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_BASE(BaseRes));

// The fields of ServiceChangeRecord, with its keys and in its order.
struct ChangeDetailResult : BaseRes {
  std::string ChangeId;
  std::string Prev;
  int32_t ChangeType = 0;
  std::string Description;
  std::string Creator;
  uint32_t CreatedAt = 0;
};
VOKT_RECORD(ChangeDetailResult,
    VOKT_FIELD(ChangeId, "changeId"),
    VOKT_FIELD(Prev, "prev"),
    VOKT_FIELD(ChangeType, "changeType"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_BASE(BaseRes));

struct ListPodResult : BaseRes {
  std::optional<std::vector<InsInfo>> Pods;
};
VOKT_RECORD(ListPodResult,
    VOKT_FIELD(Pods, "pods"),
    VOKT_BASE(BaseRes));

// An instance group of a multi-node service.
struct InsGroupStatus {
  std::string Id;
  std::optional<std::vector<InsInfo>> Masters;
  std::optional<std::vector<InsInfo>> Workers;
  std::string Status;
  bool Blocked = false;
  uint32_t CreatedAt = 0;
  uint32_t AvailablePods = 0;
  uint32_t TotalPods = 0;
};
VOKT_RECORD(InsGroupStatus,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Masters, "masters"),
    VOKT_FIELD(Workers, "workers"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Blocked, "blocked"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(AvailablePods, "availablePods"),
    VOKT_FIELD(TotalPods, "totalPods"));

struct ListPodGroupsResult : BaseRes {
  std::string ResourcePoolId;
  std::string ResourcePoolName;
  std::string QueueName;
  std::optional<std::vector<InsGroupStatus>> ServicePodGroups;
};
VOKT_RECORD(ListPodGroupsResult,
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(ServicePodGroups, "servicePodGroups"),
    VOKT_BASE(BaseRes));

}  // namespace services::vokt::inference::v2
