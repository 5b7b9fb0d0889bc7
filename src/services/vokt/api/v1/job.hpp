// A training job as the platform reports it, pages of jobs, and the records of deleting,
// updating and stopping a job.
//
// These records are read from answers (and the job detail printed as YAML), so most of their
// lists are plain. The job's labels, resources and environment variables are written again
// when the job is copied (job export), so they keep apart a list the platform did not send
// (absent, written as null) from one it sent empty ([]); printed as YAML, both are [].
//
// The records a caller fills (options and requests) give every member an initialiser, so a
// designated initialiser may leave members out: v1::GetAIJobOptions{.JobID = id, ...}.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "services/vokt/api/v1/job_create.hpp"

namespace services::vokt::api::v1 {

// Text whose values the platform defines.
using PodPhase = std::string;

// ---- The job (GetJob; each entry of a job list) ---------------------------------------------

struct GetAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD(GetAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));

struct OpenAPIGetJobResponseResult {
  std::string JobID;
  std::string Name;
  std::string ResourcePoolID;
  std::string Command;
  std::string CreatedAt;    // times: text as the platform sends it
  std::string FinishedAt;
  std::string RunningAt;
  std::string ScheduledAt;
  std::vector<OpenAPIDatasource> Datasources;
  bool EnableFaultTolerance = false;
  std::vector<std::string> CustomFaultTolerancePattern;
  std::optional<std::vector<OpenAPILabel>> Labels;
  std::string Priority;
  std::string Queue;
  std::string Status;
  std::string Image;
  std::optional<std::vector<OpenAPIResource>> Resources;
  bool EnableRDMA = false;
  bool HostNetwork = false;
  std::optional<bool> Privileged;
  int32_t Replicas = 0;
  std::optional<std::vector<OpenAPIEnv>> Envs;
  std::string JobFramework;
  std::optional<int64_t> QueueingSequence;
  bool EnableHvnq = false;
  std::string EnableHvnqStatus;
  std::string EnableHvnqErrorReason;
  std::string K8sUID;
  std::string K8sNamespace;
  std::string FaultToleranceArgs;
  std::vector<std::string> LogCollectionFilePatterns;
  std::string PreInitCommand;
  std::optional<struct AdvancedSettings> AdvancedSettings;
  bool IdleTask = false;
};
VOKT_RECORD(OpenAPIGetJobResponseResult,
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

struct OpenAPIPodListMeta {
  int64_t TotalItems = 0;
};
VOKT_RECORD(OpenAPIPodListMeta, VOKT_FIELD(TotalItems, "totalItems"));

struct OwnerReference {
  std::string APIVersion;
  std::string Kind;
  std::string Name;
  std::string UID;
  std::optional<bool> Controller;
  std::optional<bool> BlockOwnerDeletion;
};
VOKT_RECORD(OwnerReference,
    VOKT_FIELD(APIVersion, "apiVersion"),
    VOKT_FIELD(Kind, "kind"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(UID, "uid"),
    VOKT_FIELD(Controller, "controller"),
    VOKT_FIELD(BlockOwnerDeletion, "blockOwnerDeletion"));

struct OpenAPIObjectMeta {
  std::map<std::string, std::string> Annotations;
  std::string CreationTimestamp;
  std::map<std::string, std::string> Labels;
  std::string Name;
  std::string Namespace;
  std::vector<OwnerReference> OwnerReferences;
};
VOKT_RECORD(OpenAPIObjectMeta,
    VOKT_FIELD(Annotations, "annotations"),
    VOKT_FIELD(CreationTimestamp, "creationTimestamp"),
    VOKT_FIELD(Labels, "labels"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(OwnerReferences, "ownerReferences"));

struct OpenAPIPodStatus {
  v1::PodPhase PodPhase;
  std::string Status;
};
VOKT_RECORD(OpenAPIPodStatus, VOKT_FIELD(PodPhase, "podPhase"), VOKT_FIELD(Status, "status"));

struct OpenAPIPod {
  std::string PodIP;
  std::string NodeName;
  OpenAPIObjectMeta ObjectMeta;
  OpenAPIPodStatus PodStatus;
  std::string ReplicaType;
  int32_t RestartCount = 0;
  std::vector<OpenAPIEnv> Envs;
  std::string FinishedAt;
  std::string Reason;
};
VOKT_RECORD(OpenAPIPod,
    VOKT_FIELD(PodIP, "PodIP"),
    VOKT_FIELD(NodeName, "nodeName"),
    VOKT_FIELD(ObjectMeta, "objectMeta"),
    VOKT_FIELD(PodStatus, "podStatus"),
    VOKT_FIELD(ReplicaType, "replicaType"),
    VOKT_FIELD(RestartCount, "restartCount"),
    VOKT_FIELD(Envs, "envs"),
    VOKT_FIELD(FinishedAt, "finishedAt"),
    VOKT_FIELD(Reason, "reason"));

struct OpenAPIPodList {
  OpenAPIPodListMeta ListMeta;
  std::vector<OpenAPIPod> Pods;
};
VOKT_RECORD(OpenAPIPodList, VOKT_FIELD(ListMeta, "listMeta"), VOKT_FIELD(Pods, "pods"));

// The job with its pods and ports: the job's own keys and "podList" and "portConfigs" side by
// side in one object.
struct OpenAPIGetJobDetailResponseResult {
  v1::OpenAPIGetJobResponseResult OpenAPIGetJobResponseResult;
  std::optional<OpenAPIPodList> PodList;
  std::optional<struct PortConfigs> PortConfigs;
};
VOKT_RECORD(OpenAPIGetJobDetailResponseResult,
    VOKT_FIELD(OpenAPIGetJobResponseResult, codec::Embedded),
    VOKT_FIELD(PodList, "podList"),
    VOKT_FIELD(PortConfigs, "portConfigs"));

struct OpenAPIGetJobResponse {
  OpenAPIGetJobDetailResponseResult Result;
  std::string RequestId;
};
VOKT_RECORD(OpenAPIGetJobResponse,
    VOKT_FIELD(Result, "result"), VOKT_FIELD(RequestId, "requestId"));

// ---- A page of jobs (ListJobs) ----------------------------------------------------------------

struct OpenAPIJobListRequest {
  std::string ResourcePoolID{};  // required
  std::string Queue{};           // sent as "queue" and as "queueID"
  std::string OrderBy{};
  std::string Order{};
  int64_t PageNo = 0;          // sent as given, also 0 or less
  int64_t PageSize = 0;
};
VOKT_RECORD(OpenAPIJobListRequest,
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(Queue, "queue"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

struct OpenAPIJobListResponseResult {
  int64_t Total = 0;
  std::vector<OpenAPIGetJobResponseResult> Jobs;
  std::string OrderBy;
  std::string Order;
  int64_t PageNo = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD(OpenAPIJobListResponseResult,
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Jobs, "jobs"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

struct OpenAPIJobListResponse {
  std::string RequestId;
  OpenAPIJobListResponseResult Result;
};
VOKT_RECORD(OpenAPIJobListResponse,
    VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));

// ---- Delete, update, stop ---------------------------------------------------------------------

struct DeleteAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD(DeleteAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));

struct OpenAPIJobDeleteResponseResult {
  std::string JobID;
  std::string JobName;
};
VOKT_RECORD(OpenAPIJobDeleteResponseResult,
    VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(JobName, "jobName"));

struct OpenAPIJobDeleteResponse {
  std::string RequestID;
  OpenAPIJobDeleteResponseResult Result;
};
VOKT_RECORD(OpenAPIJobDeleteResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// The body of UpdateJob.
struct OpenAPIJobUpdateRequest {
  std::string Priority{};  // must be non-empty
};
VOKT_RECORD(OpenAPIJobUpdateRequest, VOKT_FIELD(Priority, "priority"));

struct UpdateAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD(UpdateAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));

struct OpenAPIJobUpdateResponseResult {
  std::string JobID;
};
VOKT_RECORD(OpenAPIJobUpdateResponseResult, VOKT_FIELD(JobID, "jobId"));

struct OpenAPIJobUpdateResponse {
  std::string RequestID;
  OpenAPIJobUpdateResponseResult Result;
};
VOKT_RECORD(OpenAPIJobUpdateResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

struct StopAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD(StopAIJobOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(QueueID, codec::NoJson));

struct OpenAPIJobStopResponseResult {
  std::string JobID;
};
VOKT_RECORD(OpenAPIJobStopResponseResult, VOKT_FIELD(JobID, "jobId"));

struct OpenAPIJobStopResponse {
  std::string RequestID;
  OpenAPIJobStopResponseResult Result;
};
VOKT_RECORD(OpenAPIJobStopResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

}  // namespace services::vokt::api::v1
