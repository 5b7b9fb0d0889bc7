// Field tables of the records of records.hpp.
#include "services/vokt/dev/records.hpp"

namespace services::vokt::dev {

// clang-format off
VOKT_RECORD_DEF(ResourcePool,
    VOKT_FIELD(ResourcePoolType, "resourcePoolType"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"));

// The numbers are plain integers, so one that was never set is written as 0 and cannot be told
// from a chosen 0.
VOKT_RECORD_DEF(Resources,
    VOKT_FIELD(AcceleratorType, "acceleratorType"),
    VOKT_FIELD(AcceleratorCount, "acceleratorCount"),
    VOKT_FIELD(CPUs, "cpus"),
    VOKT_FIELD(Memory, "memory"),
    VOKT_FIELD(ShmSize, "shmSize"));

// The key is "imageUrl" although the field is ImageURL. Keys are case-specific strings, so they
// should be copied from this table and not derived from the field names.
VOKT_RECORD_DEF(Image,
    VOKT_FIELD(ImageType, "imageType"),
    VOKT_FIELD(ImageURL, "imageUrl"),
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"));

VOKT_RECORD_DEF(PortInfo,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Port, "port"),
    VOKT_FIELD(AccessPort, "accessPort"));

// The key of SSHRSAKey is "sshRSAPubKey", which differs from the field name by more than case.
// "portInfo" is singular but holds a list: null when never filled, [] when filled with nothing.
VOKT_RECORD_DEF(Access,
    VOKT_FIELD(WUQID, "wuqId"),
    VOKT_FIELD(SSHEnable, "sshEnable"),
    VOKT_FIELD(SSHRSAKey, "sshRSAPubKey"),
    VOKT_FIELD(PortInfo, "portInfo"));

VOKT_RECORD_DEF(ScheduleConf,
    VOKT_FIELD(CPUNodeAffinity, "cpuNodeAffinity"),
    VOKT_FIELD(Priority, "priority"));
// clang-format on

VOKT_RECORD_DEF(VisibleScope, VOKT_FIELD(Type, "type"));

// clang-format off
VOKT_RECORD_DEF(Notify,
    VOKT_FIELD(NotifyRuleID, "notifyRuleId"),
    VOKT_FIELD(IsOpen, "isOpen"));

// The source record for a volume mounted directly. A dataset's "tzq" is a different record,
// DatasetTZQ, whose path key is "srcPath" and not "sourcePath".
VOKT_RECORD_DEF(TZQ,
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(SourcePath, "sourcePath"));

// "mountPoint" belongs to the source; where the volume appears in the instance is the "mountPath"
// of the enclosing VolumnConf.
VOKT_RECORD_DEF(NWD,
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(SourcePath, "sourcePath"),
    VOKT_FIELD(MountPoint, "mountPoint"));
// clang-format on

VOKT_RECORD_DEF(JMR, VOKT_FIELD(Capacity, "capacity"));

VOKT_RECORD_DEF(KVQ, VOKT_FIELD(SourcePath, "sourcePath"));

// clang-format off
VOKT_RECORD_DEF(DatasetTZQ,
    VOKT_FIELD(ClientID, "clientID"),
    VOKT_FIELD(InstanceType, "instanceType"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(ClusterIP, "clusterIP"),
    VOKT_FIELD(MountTargetID, "mountTargetId"),
    VOKT_FIELD(HostMountPath, "hostMountPath"),
    VOKT_FIELD(SrcPath, "srcPath"));

// The "tzq" here holds a DatasetTZQ, although VolumnConf uses the same key for a plain TZQ. The
// two are not interchangeable.
VOKT_RECORD_DEF(Dataset,
    VOKT_FIELD(DatasetID, "datasetId"),
    VOKT_FIELD(VersionID, "versionId"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(TZQ, "tzq"),
    VOKT_FIELD(DefaultMountPath, "defaultMountPath"));

// The five source records are independent optionals, and nothing here ties them to "volumnType".
// With VolumnType "jmr" and a JMR of Capacity 20, "jmr" is written as an object with "capacity"
// 20, while "tzq", "dataset", "nwd" and "kvq" go out as null. The spelling "volumn" is part of the
// keys, so correcting it would stop matching users' documents and the wire.
VOKT_RECORD_DEF(VolumnConf,
    VOKT_FIELD(VolumnType, "volumnType"),
    VOKT_FIELD(TZQ, "tzq"),
    VOKT_FIELD(Dataset, "dataset"),
    VOKT_FIELD(NWD, "nwd"),
    VOKT_FIELD(JMR, "jmr"),
    VOKT_FIELD(KVQ, "kvq"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(ReadOnly, "readOnly"));

// "envs" and "volumnConfs" keep "never filled" apart from "empty": the first goes out as null, the
// second as {} or []. An element of VolumnConfs may itself be null, so it must be tested before it
// is read.
VOKT_RECORD_DEF(DevInstanceConf,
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

// One table serves create and modify. On create the empty Id is still written, as "id" with an
// empty string, and a part left out, such as Conf, is written as null. A modify therefore sends
// its omitted parts as nulls too, not as missing keys.
VOKT_RECORD_DEF(CreateDevInstanceArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Conf, "conf"),
    VOKT_FIELD(VisibleScope, "visibleScope"),
    VOKT_FIELD(Notify, "notify"),
    VOKT_FIELD(IsPublicMgmt, "isPublicMgmt"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatorID, "creatorId"));

// The key "resourcePoolID" ends in capitals here, while the request function sends
// "resourcePoolId". This table is not used for the query, so the two spellings do not affect each
// other.
VOKT_RECORD_DEF(ListDevInstanceArgs,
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

// StartTime and EndTime are text here, whereas the events that come back carry integer timestamps,
// so the two need converting before they are compared.
VOKT_RECORD_DEF(ListDevInstanceEventArgs,
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(EventType, "eventType"),
    VOKT_FIELD(Message, "message"));
// clang-format on

VOKT_RECORD_DEF(QueryDevInstanceDetailArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

VOKT_RECORD_DEF(StartDevInstanceArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

VOKT_RECORD_DEF(StopDevInstanceArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

VOKT_RECORD_DEF(DeleteDevInstanceArgs, VOKT_FIELD(DevInstanceId, "devInstanceId"));

// clang-format off
VOKT_RECORD_DEF(TimedStopDevInstanceArgs,
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(DelaySec, "delaySec"),
    VOKT_FIELD(Enable, "enable"));

// This table is the body of the request, so its keys are what the platform receives. The instance
// field is spelled DevInstanceID in this record but DevInstanceId in the neighbouring ones; the
// key is the same.
VOKT_RECORD_DEF(CreateDevInstanceImagePackJobArgs,
    VOKT_FIELD(ImageName, "imageName"),
    VOKT_FIELD(ImageTag, "imageTag"),
    VOKT_FIELD(Registry, "registry"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"),
    VOKT_FIELD(DevInstanceID, "devInstanceId"));

VOKT_RECORD_DEF(DevInstanceImagePackJobDetailArgs,
    VOKT_FIELD(ImagePackJobId, "imagePackJobId"),
    VOKT_FIELD(DevInstanceId, "devInstanceId"));

// Results take these two keys in through VOKT_BASE, so "code" and "message" sit beside a result's
// own keys and not in a nested object.
VOKT_RECORD_DEF(CommonResp,
    VOKT_FIELD(Code, "code"),
    VOKT_FIELD(Message, "message"));

VOKT_RECORD_DEF(CreateDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

// Has the same keys as the create, stop, delete and timed-stop results, but each has its own
// table: a key added to one does not reach the others.
VOKT_RECORD_DEF(StartDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(StopDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(DeleteDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(TimedStopDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(CreateDevInstanceImagePackJobResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(ImagePackJobId, "imagePackJobId"),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(RequestId, "requestId"));

// The job's id is "id" here, while the result of creating the job calls it "imagePackJobId". That
// value is what the detail operation takes as ImagePackJobId.
VOKT_RECORD_DEF(ImagePackJobDetail,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(DevInstanceId, "devInstanceId"),
    VOKT_FIELD(ImageName, "imageName"),
    VOKT_FIELD(ImageTag, "imageTag"),
    VOKT_FIELD(Registry, "registry"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

// The job arrives under "devInstanceImagePackJob", not under the field's name. The field is a
// plain record and not an optional, so its type cannot show that the job was absent; callers look
// at Code first.
VOKT_RECORD_DEF(DevInstanceImagePackJobDetailResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(ImagePackJobDetail, "devInstanceImagePackJob"),
    VOKT_FIELD(RequestId, "requestId"));

VOKT_RECORD_DEF(ServiceInstanceInfo,
    VOKT_FIELD(NodeIP, "nodeIP"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(ServiceInstanceId, "serviceInstanceId"),
    VOKT_FIELD(InternalIP, "internalIP"),
    VOKT_FIELD(PublicIP, "publicIP"));
// clang-format on

VOKT_RECORD_DEF(Url, VOKT_FIELD(URL, "url"));

// clang-format off
VOKT_RECORD_DEF(LoginInfo,
    VOKT_FIELD(Jupyter, "jupyter"),
    VOKT_FIELD(Vscode, "vscode"));

// No end time is carried; the stop falls at StartTime + DelaySec. For example, 1700000000 and 3600
// give 1700003600.
VOKT_RECORD_DEF(TimedStopDevInstanceDetail,
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(DelaySec, "delaySec"));

// Used as a base by both DevInstanceDetail and DevInstanceBrief, so a change to a key here changes
// the detail and the list rows together.
VOKT_RECORD_DEF(DevInstanceCommon,
    VOKT_FIELD(AccountId, "accountId"),
    VOKT_FIELD(Creator, "creator"),
    VOKT_FIELD(CreatorID, "creatorId"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(Version, "version"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(StatusReason, "statusReason"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

// The base stands last, which puts its keys after "isPublicMgmt" in the JSON; moving it would
// change the key order. "updatedAt" occurs twice at different levels: the one from the base
// belongs to the instance, the one inside "conf" to its configuration.
VOKT_RECORD_DEF(DevInstanceDetail,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Conf, "conf"),
    VOKT_FIELD(ServiceInstanceInfo, "serviceInstanceInfo"),
    VOKT_FIELD(LoginInfo, "loginInfo"),
    VOKT_FIELD(Notify, "notify"),
    VOKT_FIELD(VisibleScope, "visibleScope"),
    VOKT_FIELD(TimedStopDevInstance, "timedStopDevInstance"),
    VOKT_FIELD(IsPublicMgmt, "isPublicMgmt"),
    VOKT_BASE(DevInstanceCommon));

VOKT_RECORD_DEF(QueryDevInstanceDetailResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstance, "devInstance"),
    VOKT_FIELD(RequestId, "requestId"));

// Pool, queue and image are flat keys here, whereas the detail nests them under "conf"; only
// "resources" stays a nested record, and it may be absent.
VOKT_RECORD_DEF(DevInstanceBrief,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(ResourcePoolId, "resourcePoolId"),
    VOKT_FIELD(ResourcePoolName, "resourcePoolName"),
    VOKT_FIELD(QueueName, "queueName"),
    VOKT_FIELD(ImageURL, "imageUrl"),
    VOKT_FIELD(Resources, "resources"),
    VOKT_BASE(DevInstanceCommon));

// TotalCount can exceed the number of elements: with 45 instances and a page size of 20, page 3
// holds 5 rows while TotalCount stays 45. The list may be null, and so may each row, so both need
// a test before use.
VOKT_RECORD_DEF(ListDevInstanceResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(DevInstances, "devInstances"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(RequestId, "requestId"));

// The kind of event is under "type" here, while the filter of the request is called "eventType".
VOKT_RECORD_DEF(Event,
    VOKT_FIELD(Reason, "reason"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(FirstTimestamp, "firstTimestamp"),
    VOKT_FIELD(LastTimestamp, "lastTimestamp"),
    VOKT_FIELD(Count, "count"),
    VOKT_FIELD(Type, "type"));

VOKT_RECORD_DEF(ListDevInstanceEventResult,
    VOKT_BASE(CommonResp),
    VOKT_FIELD(Events, "events"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(RequestId, "requestId"));
// clang-format on

}  // namespace services::vokt::dev
