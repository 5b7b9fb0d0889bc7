// Field tables of the records of job.hpp.
#include "services/vokt/api/v1/job.hpp"

namespace services::vokt::api::v1 {

// clang-format off
VOKT_RECORD_DEF(GetAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));

// YamlEmptyWhenAbsent sits on Labels, Resources and Envs, the three lists held as std::optional;
// plain vectors such as Datasources cannot tell absent from empty and go without it. The job
// detail record embeds this table, so a key added here also appears beside "podList" and
// "portConfigs" and must not take either name.
VOKT_RECORD_DEF(OpenAPIGetJobResponseResult,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(Command, "command"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(FinishedAt, "finishedAt"),
    VOKT_FIELD(RunningAt, "runningAt"),
    VOKT_FIELD(ScheduledAt, "scheduledAt"),
    VOKT_FIELD(Datasources, "datasources"),
    VOKT_FIELD(EnableFaultTolerance, "enableFaultTolerance"),
    VOKT_FIELD(CustomFaultTolerancePattern, "customFaultTolerancePattern"),
    VOKT_FIELD(Labels, "labels", codec::YamlEmptyWhenAbsent),
    VOKT_FIELD(Priority, "priority"),
    VOKT_FIELD(Queue, "queue"),
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(Image, "image"),
    VOKT_FIELD(Resources, "resources", codec::YamlEmptyWhenAbsent),
    VOKT_FIELD(EnableRDMA, "enableRDMA"),
    VOKT_FIELD(HostNetwork, "hostNetwork"),
    VOKT_FIELD(Privileged, "privileged"),
    VOKT_FIELD(Replicas, "replicas"),
    VOKT_FIELD(Envs, "envs", codec::YamlEmptyWhenAbsent),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(QueueingSequence, "queueingSequence"),
    VOKT_FIELD(EnableHvnq, "enableHvnq"),
    VOKT_FIELD(EnableHvnqStatus, "enableHvnqStatus"),
    VOKT_FIELD(EnableHvnqErrorReason, "enableHvnqErrorReason"),
    VOKT_FIELD(K8sUID, "k8sUID"),
    VOKT_FIELD(K8sNamespace, "k8sNamespace"),
    VOKT_FIELD(FaultToleranceArgs, "faultToleranceArgs"),
    VOKT_FIELD(LogCollectionFilePatterns, "logCollectionFilePatterns"),
    VOKT_FIELD(PreInitCommand, "preInitCommand"),
    VOKT_FIELD(AdvancedSettings, "advancedSettings"),
    VOKT_FIELD(IdleTask, "idleTask"));
// clang-format on

VOKT_RECORD_DEF(OpenAPIPodListMeta, VOKT_FIELD(TotalItems, "totalItems"));

// clang-format off
VOKT_RECORD_DEF(OwnerReference,
    VOKT_FIELD(APIVersion, "apiVersion"),
    VOKT_FIELD(Kind, "kind"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(UID, "uid"),
    VOKT_FIELD(Controller, "controller"),
    VOKT_FIELD(BlockOwnerDeletion, "blockOwnerDeletion"));

// Labels is a map here, so it reads {"app":"x"}, while the job's own Labels is a list of records
// and reads [{"key":"app","value":"x"}]. The two cannot be exchanged without conversion.
VOKT_RECORD_DEF(OpenAPIObjectMeta,
    VOKT_FIELD(Annotations, "annotations"),
    VOKT_FIELD(CreationTimestamp, "creationTimestamp"),
    VOKT_FIELD(Labels, "labels"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(OwnerReferences, "ownerReferences"));
// clang-format on

VOKT_RECORD_DEF(OpenAPIPodStatus, VOKT_FIELD(PodPhase, "podPhase"), VOKT_FIELD(Status, "status"));

// clang-format off
VOKT_RECORD_DEF(OpenAPIPod,
    VOKT_FIELD(PodIP, "PodIP"),
    VOKT_FIELD(NodeName, "nodeName"),
    VOKT_FIELD(ObjectMeta, "objectMeta"),
    VOKT_FIELD(PodStatus, "podStatus"),
    VOKT_FIELD(ReplicaType, "replicaType"),
    VOKT_FIELD(RestartCount, "restartCount"),
    VOKT_FIELD(Envs, "envs"),
    VOKT_FIELD(FinishedAt, "finishedAt"),
    VOKT_FIELD(Reason, "reason"));
// clang-format on

VOKT_RECORD_DEF(OpenAPIPodList, VOKT_FIELD(ListMeta, "listMeta"), VOKT_FIELD(Pods, "pods"));

// clang-format off
VOKT_RECORD_DEF(OpenAPIGetJobDetailResponseResult,
    VOKT_FIELD(OpenAPIGetJobResponseResult, codec::Embedded),
    VOKT_FIELD(PodList, "podList"),
    VOKT_FIELD(PortConfigs, "portConfigs"));

// Result is the detail record with the job embedded, so the job's id is found at result.jobId,
// next to result.podList, with no level of its own in between.
VOKT_RECORD_DEF(OpenAPIGetJobResponse,
    VOKT_FIELD(Result, "result"), VOKT_FIELD(RequestId, "requestId"));

// Each member has one key here, so Queue appears only as "queue"; the second name it is sent
// under, "queueID", does not come from this table.
VOKT_RECORD_DEF(OpenAPIJobListRequest,
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(Queue, "queue"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// Each entry of Jobs is read through the whole job table, the same one that GetJob's answer
// embeds. A change to a job field therefore reaches both operations.
VOKT_RECORD_DEF(OpenAPIJobListResponseResult,
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Jobs, "jobs"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// JobListRowsResponse below projects this record, so renaming "result" here means renaming it
// there as well.
VOKT_RECORD_DEF(OpenAPIJobListResponse,
    VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));

// Each kept key must be one that the full job table also uses, because the row is read against
// that table. For a job with "status" and "command", the status is stored and the command is
// checked, then dropped. The entries follow the order of the full table, not the member order of
// JobListRow.
VOKT_PROJECTION_DEF(JobListRow, OpenAPIGetJobResponseResult,
    VOKT_KEEP(JobID, "jobId"),
    VOKT_KEEP(Name, "name"),
    VOKT_KEEP(CreatedAt, "createdAt"),
    VOKT_KEEP(Status, "status"),
    VOKT_KEEP(JobFramework, "jobFramework"),
    VOKT_KEEP(IdleTask, "idleTask"));

// Projections nest: Jobs holds JobListRow where the full record holds OpenAPIGetJobResponseResult,
// so the element type must itself be a projection of the full element type. The echoed order and
// page fields are left out.
VOKT_PROJECTION_DEF(JobListRowsResult, OpenAPIJobListResponseResult,
    VOKT_KEEP(Total, "total"), VOKT_KEEP(Jobs, "jobs"));

// RequestId is not kept, so a caller that needs to report it has to read the full
// OpenAPIJobListResponse.
VOKT_PROJECTION_DEF(JobListRowsResponse, OpenAPIJobListResponse, VOKT_KEEP(Result, "result"));

// NoJson gives these members no JSON key, since the job id travels in the path and the other two
// in the query.
VOKT_RECORD_DEF(DeleteAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));

// Deleting answers with the job's name as well as its id; the update and stop results hold the id
// alone.
VOKT_RECORD_DEF(OpenAPIJobDeleteResponseResult,
    VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(JobName, "jobName"));

// The member is spelled RequestID here and RequestId in the get and list answers, yet both bind to
// the same key, "requestId".
VOKT_RECORD_DEF(OpenAPIJobDeleteResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));
// clang-format on

VOKT_RECORD_DEF(OpenAPIJobUpdateRequest, VOKT_FIELD(Priority, "priority"));

// clang-format off
VOKT_RECORD_DEF(UpdateAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));
// clang-format on

VOKT_RECORD_DEF(OpenAPIJobUpdateResponseResult, VOKT_FIELD(JobID, "jobId"));

// clang-format off
VOKT_RECORD_DEF(OpenAPIJobUpdateResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// The same three members as the get, delete and update options, but a type of its own, so a member
// added to one of them does not reach the others.
VOKT_RECORD_DEF(StopAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));
// clang-format on

VOKT_RECORD_DEF(OpenAPIJobStopResponseResult, VOKT_FIELD(JobID, "jobId"));

// clang-format off
VOKT_RECORD_DEF(OpenAPIJobStopResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));
// clang-format on

}  // namespace services::vokt::api::v1
