// Wire records of the development-instance API. CreateDevInstanceArgs and its sub-records are
// also the development-instance document that users write in JSON or YAML, so every key here
// binds their files as well as the wire.
//
// Every field is always written: absent optional records, never-filled lists and maps go out as
// null, filled but empty ones as [] and {}. Times in int32 fields are Unix seconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace services::vokt::dev {

// ---------------------------------------------------------------------------------------------
// The document and its parts.

struct ResourcePool {
  std::string ResourcePoolType;  // "common", ...
  std::string ResourcePoolID;
  std::string ResourcePoolName;
  std::string QueueName;
};
VOKT_RECORD(ResourcePool,
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"));

struct Resources {
  std::string AcceleratorType;  // "NVIDIA_A100", ...
  int32_t AcceleratorCount = 0;
  int32_t CPUs = 0;
  int32_t Memory = 0;   // GB
  int32_t ShmSize = 0;  // GB
};
VOKT_RECORD(Resources,
    VOKT_FIELD(AcceleratorType, "acceleratorType"),
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(CPUs, "cpus"),
    VOKT_FIELD(Memory, "memory"),
    VOKT_FIELD(ShmSize, "shmSize"));

struct Image {
  int32_t ImageType = 0;
  std::string ImageURL;
  std::string Username;
  std::string Password;  // the user's registry password, passed through as given
};
VOKT_RECORD(Image,
    VOKT_FIELD(ImageType, "imageType"),
    VOKT_FIELD(ImageURL, "imageUrl"),
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"));

struct PortInfo {
  std::string Name;
  int32_t Port = 0;
  int32_t AccessPort = 0;
};
VOKT_RECORD(PortInfo,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Port, "port"),
    VOKT_FIELD(AccessPort, "accessPort"));

struct Access {
  std::string WUQID;  // load balancer through which the instance is reached
  bool SSHEnable = false;
  std::string SSHRSAKey;
  std::optional<std::vector<dev::PortInfo>> PortInfo;
};
VOKT_RECORD(Access,
    VOKT_FIELD(WUQID, "wuqId"),
    VOKT_FIELD(SSHEnable, "sshEnable"),
    VOKT_FIELD(SSHRSAKey, "sshRSAPubKey"),
    VOKT_FIELD(PortInfo, "portInfo"));

struct ScheduleConf {
  bool CPUNodeAffinity = false;
  std::string Priority;  // "low", "normal", "high"
};
VOKT_RECORD(ScheduleConf,
    VOKT_FIELD(CPUNodeAffinity, "cpuNodeAffinity"),
    VOKT_FIELD(Priority, "priority"));

struct VisibleScope {
  int32_t Type = 0;
};
VOKT_RECORD(VisibleScope, VOKT_FIELD(Type, "type"));

struct Notify {
  std::string NotifyRuleID;
  bool IsOpen = false;
};
VOKT_RECORD(Notify,
    VOKT_FIELD(NotifyRuleID, "notifyRuleId"),
    VOKT_FIELD(IsOpen, "isOpen"));

struct TZQ {
  std::string InstanceID;
  std::string SourcePath;
};
VOKT_RECORD(TZQ,
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(SourcePath, "sourcePath"));

struct NWD {
  std::string InstanceID;
  std::string SourcePath;
  std::string MountPoint;
};
VOKT_RECORD(NWD,
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(SourcePath, "sourcePath"),
    VOKT_FIELD(MountPoint, "mountPoint"));

struct JMR {
  int32_t Capacity = 0;  // GB
};
VOKT_RECORD(JMR, VOKT_FIELD(Capacity, "capacity"));

struct KVQ {
  std::string SourcePath;
};
VOKT_RECORD(KVQ, VOKT_FIELD(SourcePath, "sourcePath"));

struct DatasetTZQ {
  std::string ClientID;
  std::string InstanceType;
  std::string Region;
  std::string InstanceID;
  std::string ClusterIP;
  std::optional<std::vector<std::string>> MountTargetID;
  std::string HostMountPath;
  std::string SrcPath;
};
VOKT_RECORD(DatasetTZQ,
    VOKT_FIELD(ClientID, "clientID"),
    VOKT_FIELD(InstanceType, "instanceType"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(ClusterIP, "clusterIP"),
    VOKT_FIELD(MountTargetID, "mountTargetId"),
    VOKT_FIELD(HostMountPath, "hostMountPath"),
    VOKT_FIELD(SrcPath, "srcPath"));

struct Dataset {
  std::string DatasetID;
  std::string VersionID;
  std::string StorageType;
  std::optional<DatasetTZQ> TZQ;
  std::string DefaultMountPath;
};
VOKT_RECORD(Dataset,
    VOKT_FIELD(DatasetID, "datasetId"),
    VOKT_FIELD(VersionID, "versionId"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(TZQ, "tzq"),
    VOKT_FIELD(DefaultMountPath, "defaultMountPath"));

// One mounted volume; VolumnType ("jmr", "tzq", ...) says which source record applies.
struct VolumnConf {
  std::string VolumnType;
  std::optional<dev::TZQ> TZQ;
  std::optional<dev::Dataset> Dataset;
  std::optional<dev::NWD> NWD;
  std::optional<dev::JMR> JMR;
  std::optional<dev::KVQ> KVQ;
  std::string MountPath;
  bool ReadOnly = false;
};
VOKT_RECORD(VolumnConf,
    VOKT_FIELD(VolumnType, "volumnType"),
    VOKT_FIELD(TZQ, "tzq"),
    VOKT_FIELD(Dataset, "dataset"),
    VOKT_FIELD(NWD, "nwd"),
    VOKT_FIELD(JMR, "jmr"),
    VOKT_FIELD(KVQ, "kvq"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(ReadOnly, "readOnly"));

struct DevInstanceConf {
  std::optional<dev::ResourcePool> ResourcePool;
  std::optional<dev::Resources> Resources;
  std::optional<dev::Image> Image;
  std::optional<dev::Access> Access;
  std::optional<dev::ScheduleConf> ScheduleConf;
  std::string WorkspaceDir;
  std::optional<std::map<std::string, std::string>> Envs;
  std::string StartCmd;
  // Elements may be null on the wire and in documents.
  std::optional<std::vector<std::optional<VolumnConf>>> VolumnConfs;
  int32_t UpdatedAt = 0;
};
VOKT_RECORD(DevInstanceConf,
    VOKT_FIELD(ResourcePool, "resourcePool"),
    VOKT_FIELD(Resources, "resources"),
    VOKT_FIELD(Image, "image"),
    VOKT_FIELD(Access, "access"),
    VOKT_FIELD(ScheduleConf, "scheduleConf"),
    VOKT_FIELD(WorkspaceDir, "workspaceDir"),
    VOKT_FIELD(Envs, "envs"),
    VOKT_FIELD(StartCmd, "startCmd"),
    VOKT_FIELD(VolumnConfs, "volumnConfs"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

// Body of create and modify, and the top level of the document. Id is empty on create and
// names the instance to modify.
struct CreateDevInstanceArgs {
  std::string Name;
  std::string Id;
  std::optional<DevInstanceConf> Conf;
  std::optional<dev::VisibleScope> VisibleScope;
  std::optional<dev::Notify> Notify;
  bool IsPublicMgmt = false;
  std::string Creator;
  std::string CreatorID;
};
VOKT_RECORD(CreateDevInstanceArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Conf, "conf"),
    VOKT_FIELD(VisibleScope, "visibleScope"),
    VOKT_FIELD(Notify, "notify"),
    VOKT_FIELD(IsPublicMgmt, "isPublicMgmt"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatorID, "creatorId"));

// ---------------------------------------------------------------------------------------------
// Arguments of the other operations. Those without a body travel in the query; their JSON keys
// matter only where a caller encodes them itself.

struct ListDevInstanceArgs {
  std::string QueryKey;  // field searched by, such as "devInstanceName"
  std::string QueryVal;
  std::string ResourcePoolId;  // sent as the query parameter "resourcePoolId"
  std::string QueueName;
  bool OnlyMyDevs = false;
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
  std::string Status;
  std::string OrderBy;
  std::string Order;
};
VOKT_RECORD(ListDevInstanceArgs,
    VOKT_FIELD(QueryKey, "queryKey"),
    VOKT_FIELD(QueryVal, "queryVal"),
    VOKT_FIELD(ResourcePoolId, "resourcePoolID"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(OnlyMyDevs, "onlyMyDevs"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"));

struct ListDevInstanceEventArgs {
  std::string DevInstanceId;
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
  std::string StartTime;  // RFC 3339 text
  std::string EndTime;    // RFC 3339 text
  std::string EventType;
  std::string Message;
};
VOKT_RECORD(ListDevInstanceEventArgs,
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(EventType, "eventType"),
    VOKT_FIELD(Message, "message"));

struct QueryDevInstanceDetailArgs {
  std::string DevInstanceId;
};
VOKT_RECORD(QueryDevInstanceDetailArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

struct StartDevInstanceArgs {
  std::string DevInstanceId;
};
VOKT_RECORD(StartDevInstanceArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

struct StopDevInstanceArgs {
  std::string DevInstanceId;
};
VOKT_RECORD(StopDevInstanceArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

struct DeleteDevInstanceArgs {
  std::string DevInstanceId;
};
VOKT_RECORD(DeleteDevInstanceArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

struct TimedStopDevInstanceArgs {
  std::string DevInstanceId;
  int32_t DelaySec = 0;  // seconds until the instance is stopped
  bool Enable = false;
};
VOKT_RECORD(TimedStopDevInstanceArgs,
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(DelaySec, "delaySec"),
    VOKT_FIELD(Enable, "enable"));

// Builds an image from the instance and pushes it to a registry.
struct CreateDevInstanceImagePackJobArgs {
  std::string ImageName;
  std::string ImageTag;
  std::string Registry;
  std::string Namespace;
  std::string Username;
  std::string Password;  // the user's registry password, passed through as given
  std::string DevInstanceID;
};
VOKT_RECORD(CreateDevInstanceImagePackJobArgs,
    VOKT_FIELD(ImageName, "imageName"),
    VOKT_FIELD(ImageTag, "imageTag"),
    VOKT_FIELD(Registry, "registry"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"),
    VOKT_FIELD(DevInstanceID, "devInstanceId"));

struct DevInstanceImagePackJobDetailArgs {
  std::string ImagePackJobId;
  std::string DevInstanceId;
};
VOKT_RECORD(DevInstanceImagePackJobDetailArgs,
    VOKT_FIELD(ImagePackJobId, "imagePackJobId"),
    VOKT_FIELD(DevInstanceId, "devInstanceId"));

// ---------------------------------------------------------------------------------------------
// Results. Each begins with CommonResp: a body that reports a failure fills code and message
// even on a successful exchange, and judging them is the caller's business.

struct CommonResp {
  std::string Code;
  std::string Message;
};
VOKT_RECORD(CommonResp,
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Message, "message"));

// Also the result of UpdateDevInstance.
struct CreateDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD(CreateDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

struct StartDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD(StartDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

struct StopDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD(StopDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

struct DeleteDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD(DeleteDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

struct TimedStopDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD(TimedStopDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

struct CreateDevInstanceImagePackJobResult : CommonResp {
  std::string ImagePackJobId;
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD(CreateDevInstanceImagePackJobResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(ImagePackJobId, "imagePackJobId"),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

// Image-pack job status codes are named by the command layer (0 to 4).
struct ImagePackJobDetail {
  std::string Id;
  std::string DevInstanceId;
  std::string ImageName;
  std::string ImageTag;
  std::string Registry;
  std::string Namespace;
  int32_t Status = 0;
  int32_t CreatedAt = 0;
  int32_t UpdatedAt = 0;
};
VOKT_RECORD(ImagePackJobDetail,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(ImageName, "imageName"),
    VOKT_FIELD(ImageTag, "imageTag"),
    VOKT_FIELD(Registry, "registry"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

struct DevInstanceImagePackJobDetailResult : CommonResp {
  dev::ImagePackJobDetail ImagePackJobDetail;
  std::string RequestId;
};
VOKT_RECORD(DevInstanceImagePackJobDetailResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(ImagePackJobDetail, "devInstanceImagePackJob"),
    VOKT_FIELD(RequestId, "requestId"));

struct ServiceInstanceInfo {
  std::string NodeIP;
  std::string PodName;
  std::string ServiceInstanceId;
  std::string InternalIP;
  std::string PublicIP;
};
VOKT_RECORD(ServiceInstanceInfo,
    VOKT_FIELD(NodeIP, "nodeIP"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(ServiceInstanceId, "serviceInstanceId"),
    VOKT_FIELD(InternalIP, "internalIP"),
    VOKT_FIELD(PublicIP, "publicIP"));

struct Url {
  std::string URL;
};
VOKT_RECORD(Url, VOKT_FIELD(URL, "url"));

struct LoginInfo {
  Url Jupyter;
  Url Vscode;
};
VOKT_RECORD(LoginInfo,
    VOKT_FIELD(Jupyter, "jupyter"),
    VOKT_FIELD(Vscode, "vscode"));

struct TimedStopDevInstanceDetail {
  int32_t StartTime = 0;  // when the countdown began
  int32_t DelaySec = 0;   // seconds from then until the stop
};
VOKT_RECORD(TimedStopDevInstanceDetail,
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(DelaySec, "delaySec"));

// Status codes: 0 creating, 1 queued, 2 deploying, 3 running, 4 powering off, 5 powered off,
// 6 powering on, 7 and 8 updating, 9 scaling, 10 building an image, 11 deleting, 19 abnormal.
struct DevInstanceDetail {
  std::string Name;
  std::string ID;
  std::optional<DevInstanceConf> Conf;
  std::optional<dev::ServiceInstanceInfo> ServiceInstanceInfo;
  std::optional<dev::LoginInfo> LoginInfo;
  std::optional<dev::Notify> Notify;
  std::optional<dev::VisibleScope> VisibleScope;
  std::optional<TimedStopDevInstanceDetail> TimedStopDevInstance;
  bool IsPublicMgmt = false;
  std::string AccountId;
  std::string Creator;
  std::string CreatorID;
  std::string Region;
  std::string Version;
  int32_t Status = 0;
  std::string StatusReason;
  int32_t CreatedAt = 0;
  int32_t UpdatedAt = 0;
};
VOKT_RECORD(DevInstanceDetail,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Conf, "conf"),
    VOKT_FIELD(ServiceInstanceInfo, "serviceInstanceInfo"),
    VOKT_FIELD(LoginInfo, "loginInfo"),
    VOKT_FIELD(Notify, "notify"),
    VOKT_FIELD(VisibleScope, "visibleScope"),
    VOKT_FIELD(TimedStopDevInstance, "timedStopDevInstance"),
    VOKT_FIELD(IsPublicMgmt, "isPublicMgmt"),
    VOKT_FIELD(AccountId, "accountId"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatorID, "creatorId"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Version, "version"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(StatusReason, "statusReason"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

struct QueryDevInstanceDetailResult : CommonResp {
  DevInstanceDetail DevInstance;
  std::string RequestId;
};
VOKT_RECORD(QueryDevInstanceDetailResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstance, "devInstance"),
    VOKT_FIELD(RequestId, "requestId"));

// One row of the instance list.
struct DevInstanceBrief {
  std::string Name;
  std::string ID;
  std::string ResourcePoolId;
  std::string ResourcePoolName;
  std::string QueueName;
  std::string ImageURL;
  std::optional<dev::Resources> Resources;
  std::string AccountId;
  std::string Creator;
  std::string CreatorID;
  std::string Region;
  std::string Version;
  int32_t Status = 0;
  std::string StatusReason;
  int32_t CreatedAt = 0;
  int32_t UpdatedAt = 0;
};
VOKT_RECORD(DevInstanceBrief,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(ImageURL, "imageUrl"),
    VOKT_FIELD(Resources, "resources"),
    VOKT_FIELD(AccountId, "accountId"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatorID, "creatorId"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Version, "version"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(StatusReason, "statusReason"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

struct ListDevInstanceResult : CommonResp {
  // Elements may be null in the answer.
  std::optional<std::vector<std::optional<DevInstanceBrief>>> DevInstances;
  int32_t TotalCount = 0;  // over all pages
  std::string RequestId;
};
VOKT_RECORD(ListDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstances, "devInstances"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(RequestId, "requestId"));

struct Event {
  std::string Reason;
  std::string Message;
  int32_t FirstTimestamp = 0;
  int32_t LastTimestamp = 0;
  int32_t Count = 0;
  std::string Type;
};
VOKT_RECORD(Event,
    VOKT_FIELD(Reason, "reason"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(FirstTimestamp, "firstTimestamp"),
    VOKT_FIELD(LastTimestamp, "lastTimestamp"),
    VOKT_FIELD(Count, "count"),
    VOKT_FIELD(Type, "type"));

struct ListDevInstanceEventResult : CommonResp {
  // Elements may be null in the answer.
  std::optional<std::vector<std::optional<Event>>> Events;
  int32_t TotalCount = 0;
  std::string RequestId;
};
VOKT_RECORD(ListDevInstanceEventResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(Events, "events"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(RequestId, "requestId"));

}  // namespace services::vokt::dev
