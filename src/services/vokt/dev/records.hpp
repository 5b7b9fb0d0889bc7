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
VOKT_RECORD_DECL(ResourcePool);

struct Resources {
  std::string AcceleratorType;  // "NVIDIA_A100", ...
  int32_t AcceleratorCount = 0;
  int32_t CPUs = 0;
  int32_t Memory = 0;   // GB
  int32_t ShmSize = 0;  // GB
};
VOKT_RECORD_DECL(Resources);

struct Image {
  int32_t ImageType = 0;
  std::string ImageURL;
  std::string Username;
  std::string Password;  // the user's registry password, passed through as given
};
VOKT_RECORD_DECL(Image);

struct PortInfo {
  std::string Name;
  int32_t Port = 0;
  int32_t AccessPort = 0;
};
VOKT_RECORD_DECL(PortInfo);

struct Access {
  std::string WUQID;  // load balancer through which the instance is reached
  bool SSHEnable = false;
  std::string SSHRSAKey;
  std::optional<std::vector<dev::PortInfo>> PortInfo;
};
VOKT_RECORD_DECL(Access);

struct ScheduleConf {
  bool CPUNodeAffinity = false;
  std::string Priority;  // "low", "normal", "high"
};
VOKT_RECORD_DECL(ScheduleConf);

struct VisibleScope {
  int32_t Type = 0;
};
VOKT_RECORD_DECL(VisibleScope);

struct Notify {
  std::string NotifyRuleID;
  bool IsOpen = false;
};
VOKT_RECORD_DECL(Notify);

struct TZQ {
  std::string InstanceID;
  std::string SourcePath;
};
VOKT_RECORD_DECL(TZQ);

struct NWD {
  std::string InstanceID;
  std::string SourcePath;
  std::string MountPoint;
};
VOKT_RECORD_DECL(NWD);

struct JMR {
  int32_t Capacity = 0;  // GB
};
VOKT_RECORD_DECL(JMR);

struct KVQ {
  std::string SourcePath;
};
VOKT_RECORD_DECL(KVQ);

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
VOKT_RECORD_DECL(DatasetTZQ);

struct Dataset {
  std::string DatasetID;
  std::string VersionID;
  std::string StorageType;
  std::optional<DatasetTZQ> TZQ;
  std::string DefaultMountPath;
};
VOKT_RECORD_DECL(Dataset);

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
VOKT_RECORD_DECL(VolumnConf);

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
VOKT_RECORD_DECL(DevInstanceConf);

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
VOKT_RECORD_DECL(CreateDevInstanceArgs);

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
VOKT_RECORD_DECL(ListDevInstanceArgs);

struct ListDevInstanceEventArgs {
  std::string DevInstanceId;
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
  std::string StartTime;  // RFC 3339 text
  std::string EndTime;    // RFC 3339 text
  std::string EventType;
  std::string Message;
};
VOKT_RECORD_DECL(ListDevInstanceEventArgs);

struct QueryDevInstanceDetailArgs {
  std::string DevInstanceId;
};
VOKT_RECORD_DECL(QueryDevInstanceDetailArgs);

struct StartDevInstanceArgs {
  std::string DevInstanceId;
};
VOKT_RECORD_DECL(StartDevInstanceArgs);

struct StopDevInstanceArgs {
  std::string DevInstanceId;
};
VOKT_RECORD_DECL(StopDevInstanceArgs);

struct DeleteDevInstanceArgs {
  std::string DevInstanceId;
};
VOKT_RECORD_DECL(DeleteDevInstanceArgs);

struct TimedStopDevInstanceArgs {
  std::string DevInstanceId;
  int32_t DelaySec = 0;  // seconds until the instance is stopped
  bool Enable = false;
};
VOKT_RECORD_DECL(TimedStopDevInstanceArgs);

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
VOKT_RECORD_DECL(CreateDevInstanceImagePackJobArgs);

struct DevInstanceImagePackJobDetailArgs {
  std::string ImagePackJobId;
  std::string DevInstanceId;
};
VOKT_RECORD_DECL(DevInstanceImagePackJobDetailArgs);

// ---------------------------------------------------------------------------------------------
// Results. Each begins with CommonResp: a body that reports a failure fills code and message
// even on a successful exchange, and judging them is the caller's business.

struct CommonResp {
  std::string Code;
  std::string Message;
};
VOKT_RECORD_DECL(CommonResp);

// Also the result of UpdateDevInstance.
struct CreateDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD_DECL(CreateDevInstanceResult);

struct StartDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD_DECL(StartDevInstanceResult);

struct StopDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD_DECL(StopDevInstanceResult);

struct DeleteDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD_DECL(DeleteDevInstanceResult);

struct TimedStopDevInstanceResult : CommonResp {
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD_DECL(TimedStopDevInstanceResult);

struct CreateDevInstanceImagePackJobResult : CommonResp {
  std::string ImagePackJobId;
  std::string DevInstanceId;
  std::string RequestId;
};
VOKT_RECORD_DECL(CreateDevInstanceImagePackJobResult);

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
VOKT_RECORD_DECL(ImagePackJobDetail);

struct DevInstanceImagePackJobDetailResult : CommonResp {
  dev::ImagePackJobDetail ImagePackJobDetail;
  std::string RequestId;
};
VOKT_RECORD_DECL(DevInstanceImagePackJobDetailResult);

struct ServiceInstanceInfo {
  std::string NodeIP;
  std::string PodName;
  std::string ServiceInstanceId;
  std::string InternalIP;
  std::string PublicIP;
};
VOKT_RECORD_DECL(ServiceInstanceInfo);

struct Url {
  std::string URL;
};
VOKT_RECORD_DECL(Url);

struct LoginInfo {
  Url Jupyter;
  Url Vscode;
};
VOKT_RECORD_DECL(LoginInfo);

struct TimedStopDevInstanceDetail {
  int32_t StartTime = 0;  // when the countdown began
  int32_t DelaySec = 0;   // seconds from then until the stop
};
VOKT_RECORD_DECL(TimedStopDevInstanceDetail);

// What the detail of an instance and its row in the list both end with: its owner, its region and
// version, its state and its times. Their JSON carries these keys at its own level, after its
// own keys; their record YAML and verbose forms, which no command prints, nest them under
// "devinstancecommon".
// Status codes: 0 creating, 1 queued, 2 deploying, 3 running, 4 powering off, 5 powered off,
// 6 powering on, 7 and 8 updating, 9 scaling, 10 building an image, 11 deleting, 19 abnormal.
struct DevInstanceCommon {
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
VOKT_RECORD_DECL(DevInstanceCommon);

struct DevInstanceDetail : DevInstanceCommon {
  std::string Name;
  std::string ID;
  std::optional<DevInstanceConf> Conf;
  std::optional<dev::ServiceInstanceInfo> ServiceInstanceInfo;
  std::optional<dev::LoginInfo> LoginInfo;
  std::optional<dev::Notify> Notify;
  std::optional<dev::VisibleScope> VisibleScope;
  std::optional<TimedStopDevInstanceDetail> TimedStopDevInstance;
  bool IsPublicMgmt = false;
};
VOKT_RECORD_DECL(DevInstanceDetail);

struct QueryDevInstanceDetailResult : CommonResp {
  DevInstanceDetail DevInstance;
  std::string RequestId;
};
VOKT_RECORD_DECL(QueryDevInstanceDetailResult);

// One row of the instance list.
struct DevInstanceBrief : DevInstanceCommon {
  std::string Name;
  std::string ID;
  std::string ResourcePoolId;
  std::string ResourcePoolName;
  std::string QueueName;
  std::string ImageURL;
  std::optional<dev::Resources> Resources;
};
VOKT_RECORD_DECL(DevInstanceBrief);

struct ListDevInstanceResult : CommonResp {
  // Elements may be null in the answer.
  std::optional<std::vector<std::optional<DevInstanceBrief>>> DevInstances;
  int32_t TotalCount = 0;  // over all pages
  std::string RequestId;
};
VOKT_RECORD_DECL(ListDevInstanceResult);

struct Event {
  std::string Reason;
  std::string Message;
  int32_t FirstTimestamp = 0;
  int32_t LastTimestamp = 0;
  int32_t Count = 0;
  std::string Type;
};
VOKT_RECORD_DECL(Event);

struct ListDevInstanceEventResult : CommonResp {
  // Elements may be null in the answer.
  std::optional<std::vector<std::optional<Event>>> Events;
  int32_t TotalCount = 0;
  std::string RequestId;
};
VOKT_RECORD_DECL(ListDevInstanceEventResult);

}  // namespace services::vokt::dev
