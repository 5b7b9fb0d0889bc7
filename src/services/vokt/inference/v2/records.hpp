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
VOKT_RECORD_DECL(ResourcePoolConf);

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
VOKT_RECORD_DECL(TZQConfig);

struct HostPathConfig {
  std::string SourcePath;
};
VOKT_RECORD_DECL(HostPathConfig);

struct NWDConfig {
  std::string InstanceId;
  std::string SourcePath;
  std::string MountPoint;
};
VOKT_RECORD_DECL(NWDConfig);

struct DataSetConfig {
  std::string DatasetId;
  std::string VersionId;
  std::string Source;
  std::string StorageType;
  std::optional<TZQConfig> Tzq;
};
VOKT_RECORD_DECL(DataSetConfig);

struct JMRConfig {
  std::string InstanceId;
  std::string StorageType;
  int32_t Capacity = 0;
  std::string SourcePath;
};
VOKT_RECORD_DECL(JMRConfig);

// A secret object stored on the platform side, by reference: no credential travels here.
struct SecretRef {
  std::string Name;
  std::string Namespace;
};
VOKT_RECORD_DECL(SecretRef);

struct KVQConfig {
  SecretRef Secret;  // always written, even when empty
  std::string SourcePath;
};
VOKT_RECORD_DECL(KVQConfig);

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
VOKT_RECORD_DECL(VolumnConf);

struct StorageConf {
  int32_t ShmSize = 0;  // GB
  std::optional<std::vector<VolumnConf>> Volumns;
};
VOKT_RECORD_DECL(StorageConf);

struct PortConf {
  std::string Protocol;
  std::string Name;
  int32_t Port = 0;
  std::string Prefix;   // path prefix
  std::string Rewrite;  // path rewrite
};
VOKT_RECORD_DECL(PortConf);

struct ImageConf {
  int32_t ImageType = 0;
  std::string ImageUrl;
  std::string Username;
  std::string Password;  // the user's registry password, passed through as given
};
VOKT_RECORD_DECL(ImageConf);

struct VolumnMountConf {
  std::string VolumnName;  // a volume of StorageConf
  std::string MountPath;
  bool ReadOnly = false;
};
VOKT_RECORD_DECL(VolumnMountConf);

struct ExecAction {
  std::optional<std::vector<std::string>> Command;
};
VOKT_RECORD_DECL(ExecAction);

struct HTTPGetAction {
  std::string Path;
  int32_t Port = 0;
};
VOKT_RECORD_DECL(HTTPGetAction);

struct TCPSocketAction {
  int32_t Port = 0;
};
VOKT_RECORD_DECL(TCPSocketAction);

// The TCP key is "tcpSocketAction" in probes and "tcpSocket" in lifecycle handlers.
struct ProbeHandlerConf {
  std::optional<ExecAction> Exec;
  std::optional<HTTPGetAction> HttpGet;
  std::optional<TCPSocketAction> TcpSocketAction;
};
VOKT_RECORD_DECL(ProbeHandlerConf);

struct ProbeConf {
  int32_t InitialDelaySeconds = 0;
  int32_t TimeoutSeconds = 0;
  int32_t PeriodSeconds = 0;
  int32_t SuccessThreshold = 0;
  int32_t FailureThreshold = 0;
  ProbeHandlerConf Handler;
};
VOKT_RECORD_DECL(ProbeConf);

struct LifecycleHandlerConf {
  std::optional<ExecAction> Exec;
  std::optional<HTTPGetAction> HttpGet;
  std::optional<TCPSocketAction> TcpSocket;
  int32_t SleepSec = 0;
};
VOKT_RECORD_DECL(LifecycleHandlerConf);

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
VOKT_RECORD_DECL(ContainerConf);

struct AiGatewayConf {
  bool EnableAuth = false;
};
VOKT_RECORD_DECL(AiGatewayConf);

struct AccessConf {
  bool PublicAccess = false;
  std::string Eip;          // public (elastic) address to bind
  std::string NetworkType;  // "aiGateway", "wuq", ...
  AiGatewayConf AiGateway;
  std::optional<std::map<std::string, std::string>> ServiceLabels;
  std::optional<std::map<std::string, std::string>> ServiceAnnotations;
};
VOKT_RECORD_DECL(AccessConf);

struct LogConf {
  bool Persistent = false;
};
VOKT_RECORD_DECL(LogConf);

struct CanaryStrategyConf {
  int32_t MaxSurge = 0;
  int32_t MaxUnavailable = 0;
};
VOKT_RECORD_DECL(CanaryStrategyConf);

struct ScheduleConf {
  std::string Priority;  // "low", "normal", "high"
};
VOKT_RECORD_DECL(ScheduleConf);

struct DeployConf {
  std::optional<CanaryStrategyConf> CanaryStrategy;
  ScheduleConf Schedule;
};
VOKT_RECORD_DECL(DeployConf);

struct Misc {
  std::optional<std::map<std::string, std::string>> PodLabels;
  std::optional<std::map<std::string, std::string>> PodAnnotations;
  int32_t GracePeriodSec = 0;
  int32_t FedPodsPerIns = 0;
  bool EnableRDMA = false;
};
VOKT_RECORD_DECL(Misc);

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
VOKT_RECORD_DECL(TimeBasedScaleInfo);

struct TimeBasedScaleConf {
  bool Enable = false;
  std::optional<std::vector<TimeBasedScaleInfo>> Items;
};
VOKT_RECORD_DECL(TimeBasedScaleConf);

struct ScaleIndicators {
  std::optional<std::map<std::string, int32_t>> DefaultIndicators;  // built-in metric -> target
  std::optional<std::map<std::string, float>> CustomIndicators;     // custom metric -> target
};
VOKT_RECORD_DECL(ScaleIndicators);

struct MetricBasedScaleConf {
  bool Enable = false;
  int32_t MinInstances = 0;
  int32_t MaxInstances = 0;
  v2::ScaleIndicators ScaleIndicators;
  int32_t ScaleOutDuration = 0;
  int32_t ScaleInDuration = 0;
};
VOKT_RECORD_DECL(MetricBasedScaleConf);

struct HPAConf {
  std::optional<TimeBasedScaleConf> TimeBased;
  std::optional<MetricBasedScaleConf> MetricBased;
};
VOKT_RECORD_DECL(HPAConf);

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
VOKT_RECORD_DECL(ServiceConf);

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
VOKT_RECORD_DECL(ListServiceArgs);

struct ListServiceStatsArgs {
  std::string ServiceId;
};
VOKT_RECORD_DECL(ListServiceStatsArgs);

struct ServiceDetailsArgs {
  std::string ServiceId;
};
VOKT_RECORD_DECL(ServiceDetailsArgs);

struct DeleteServiceArgs {
  std::string ServiceId;
};
VOKT_RECORD_DECL(DeleteServiceArgs);

struct ListPodArgs {
  std::string ServiceId;
};
VOKT_RECORD_DECL(ListPodArgs);

struct ListPodGroupsArgs {
  std::string ServiceId;
};
VOKT_RECORD_DECL(ListPodGroupsArgs);

struct UpdateServiceArgs {
  std::string ServiceId;
  v2::ServiceConf ServiceConf;
  std::string Description;  // text describing the change
};
VOKT_RECORD_DECL(UpdateServiceArgs);

struct ScaleServiceArgs {
  std::string ServiceId;
  int32_t InstanceCount = 0;
};
VOKT_RECORD_DECL(ScaleServiceArgs);

struct PubAccessArgs {
  std::string ServiceId;
  bool PublicAccess = false;
  std::string Eip;
};
VOKT_RECORD_DECL(PubAccessArgs);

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
VOKT_RECORD_DECL(ListChangeArgs);

struct ChangeDetailArgs {
  std::string ChangeId;
};
VOKT_RECORD_DECL(ChangeDetailArgs);

struct BlockPodArgs {
  std::string ServiceId;
  std::string InstanceId;
  bool Block = false;  // true takes the instance out of traffic, false restores it
};
VOKT_RECORD_DECL(BlockPodArgs);

struct DeletePodArgs {
  std::string ServiceId;
  std::string InstanceId;
};
VOKT_RECORD_DECL(DeletePodArgs);

// ---------------------------------------------------------------------------------------------
// Results. BaseRes comes after each result's own fields; a body that reports a failure fills
// its code and message even on a successful exchange, and judging them is the caller's.

struct BaseRes {
  std::string Code;
  std::string Message;
  std::string RequestId;
};
VOKT_RECORD_DECL(BaseRes);

struct CreateServiceResult : BaseRes {
  std::string ServiceId;
};
VOKT_RECORD_DECL(CreateServiceResult);

struct UpdateServiceResult : BaseRes {
  std::string ServiecId;  // so named by the platform's library; the key is "serviceId"
};
VOKT_RECORD_DECL(UpdateServiceResult);

struct ScaleServiceResult : BaseRes {};
VOKT_RECORD_DECL(ScaleServiceResult);

struct PubAccessResult : BaseRes {};
VOKT_RECORD_DECL(PubAccessResult);

struct DeleteServiceResult : BaseRes {};
VOKT_RECORD_DECL(DeleteServiceResult);

struct BlockPodResult : BaseRes {};
VOKT_RECORD_DECL(BlockPodResult);

struct DeletePodResult : BaseRes {};
VOKT_RECORD_DECL(DeletePodResult);

struct ResourceSpec {
  int32_t Cpus = 0;
  int32_t Memory = 0;  // GB
  int32_t AcceleratorCount = 0;
  std::string AcceleratorType;
};
VOKT_RECORD_DECL(ResourceSpec);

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
VOKT_RECORD_DECL(ServiceBriefInfo);

struct ListServiceResult : BaseRes {
  std::optional<std::vector<ServiceBriefInfo>> Services;
  int32_t TotalCount = 0;
  int32_t PageNumber = 0;
  int32_t PageSize = 0;
  std::string OrderBy;
  std::string Order;
};
VOKT_RECORD_DECL(ListServiceResult);

// Status codes: 0 creating, 1 queued, 2 deploying, 3 running, 4 stopping, 5 stopped,
// 6 updating, 7 scaling up, 8 scaling down, 9 abnormal, 10 deleting.
struct ServiceBriefStat {
  int32_t Status = 0;
  int32_t AvailableIns = 0;
  int32_t TotalIns = 0;
  bool Hazard = false;
  std::string Reason;
};
VOKT_RECORD_DECL(ServiceBriefStat);

struct ListServiceStatsResult : BaseRes {
  std::optional<std::map<std::string, ServiceBriefStat>> Service;  // keyed as the platform answers
};
VOKT_RECORD_DECL(ListServiceStatsResult);

struct AccessIPConf {
  std::string Internal;
  std::string External;
};
VOKT_RECORD_DECL(AccessIPConf);

struct AccessPortConf {
  std::string Name;
  int32_t ContainerPort = 0;
  int32_t ServicePort = 0;
};
VOKT_RECORD_DECL(AccessPortConf);

struct ServiceStatus {
  AccessIPConf AccessIPs;
  std::optional<std::vector<AccessPortConf>> AccessPorts;
  std::string WuqShortId;  // short id of the service's load balancer
  ServiceBriefStat BriefStat;
};
VOKT_RECORD_DECL(ServiceStatus);

struct ContainerStatus {
  std::string ContainerStatus;  // state text
  uint32_t CreatedAt = 0;
  std::string Reason;
};
VOKT_RECORD_DECL(ContainerStatus);

struct ContainerInfo {
  std::string ContainerId;
  ContainerConf Container;
  v2::ContainerStatus Status;
};
VOKT_RECORD_DECL(ContainerInfo);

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
VOKT_RECORD_DECL(InsStatus);

// One instance of a service.
struct InsInfo {
  std::string InstanceId;
  std::optional<std::vector<ContainerInfo>> Containers;
  InsStatus Status;
  bool Hazard = false;
};
VOKT_RECORD_DECL(InsInfo);

struct ServiceDetailsResult : BaseRes {
  ServiceConf Service;
  ServiceStatus Status;
  std::optional<std::vector<InsInfo>> Instances;
  std::string Creator;
  uint32_t CreatedAt = 0;
  uint32_t UpdatedAt = 0;
};
VOKT_RECORD_DECL(ServiceDetailsResult);

struct ServiceChangeRecord {
  std::string ChangeId;
  std::string Prev;  // the configuration before the change, as text
  int32_t ChangeType = 0;
  std::string Description;
  std::string Creator;
  uint32_t CreatedAt = 0;
};
VOKT_RECORD_DECL(ServiceChangeRecord);

struct ListChangeResult : BaseRes {
  int32_t TotalCount = 0;
  std::optional<std::vector<ServiceChangeRecord>> ChangeLogs;
  int32_t PageNumber = 0;
  int32_t PageSize = 0;
  std::string OrderBy;
  std::string Order;
};
VOKT_RECORD_DECL(ListChangeResult);

// The fields of ServiceChangeRecord, with its keys and in its order.
struct ChangeDetailResult : BaseRes {
  std::string ChangeId;
  std::string Prev;
  int32_t ChangeType = 0;
  std::string Description;
  std::string Creator;
  uint32_t CreatedAt = 0;
};
VOKT_RECORD_DECL(ChangeDetailResult);

struct ListPodResult : BaseRes {
  std::optional<std::vector<InsInfo>> Pods;
};
VOKT_RECORD_DECL(ListPodResult);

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
VOKT_RECORD_DECL(InsGroupStatus);

struct ListPodGroupsResult : BaseRes {
  std::string ResourcePoolId;
  std::string ResourcePoolName;
  std::string QueueName;
  std::optional<std::vector<InsGroupStatus>> ServicePodGroups;
};
VOKT_RECORD_DECL(ListPodGroupsResult);

}  // namespace services::vokt::inference::v2
