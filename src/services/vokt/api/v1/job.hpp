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
VOKT_RECORD_DECL(GetAIJobOptions);

struct OpenAPIGetJobResponseResult {
  std::string JobID;
  std::string Name;
  std::string ResourcePoolID;
  std::string Command;
  std::string CreatedAt;  // times: text as the platform sends it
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
VOKT_RECORD_DECL(OpenAPIGetJobResponseResult);

struct OpenAPIPodListMeta {
  int64_t TotalItems = 0;
};
VOKT_RECORD_DECL(OpenAPIPodListMeta);

struct OwnerReference {
  std::string APIVersion;
  std::string Kind;
  std::string Name;
  std::string UID;
  std::optional<bool> Controller;
  std::optional<bool> BlockOwnerDeletion;
};
VOKT_RECORD_DECL(OwnerReference);

struct OpenAPIObjectMeta {
  std::map<std::string, std::string> Annotations;
  std::string CreationTimestamp;
  std::map<std::string, std::string> Labels;
  std::string Name;
  std::string Namespace;
  std::vector<OwnerReference> OwnerReferences;
};
VOKT_RECORD_DECL(OpenAPIObjectMeta);

struct OpenAPIPodStatus {
  v1::PodPhase PodPhase;
  std::string Status;
};
VOKT_RECORD_DECL(OpenAPIPodStatus);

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
VOKT_RECORD_DECL(OpenAPIPod);

struct OpenAPIPodList {
  OpenAPIPodListMeta ListMeta;
  std::vector<OpenAPIPod> Pods;
};
VOKT_RECORD_DECL(OpenAPIPodList);

// The job with its pods and ports: the job's own keys and "podList" and "portConfigs" side by
// side in one object.
struct OpenAPIGetJobDetailResponseResult {
  v1::OpenAPIGetJobResponseResult OpenAPIGetJobResponseResult;
  std::optional<OpenAPIPodList> PodList;
  std::optional<struct PortConfigs> PortConfigs;
};
VOKT_RECORD_DECL(OpenAPIGetJobDetailResponseResult);

struct OpenAPIGetJobResponse {
  OpenAPIGetJobDetailResponseResult Result;
  std::string RequestId;
};
VOKT_RECORD_DECL(OpenAPIGetJobResponse);

// ---- A page of jobs (ListJobs) ----------------------------------------------------------------

struct OpenAPIJobListRequest {
  std::string ResourcePoolID{};  // required
  std::string Queue{};           // sent as "queue" and as "queueID"
  std::string OrderBy{};
  std::string Order{};
  int64_t PageNo = 0;  // sent as given, also 0 or less
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(OpenAPIJobListRequest);

struct OpenAPIJobListResponseResult {
  int64_t Total = 0;
  std::vector<OpenAPIGetJobResponseResult> Jobs;
  std::string OrderBy;
  std::string Order;
  int64_t PageNo = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(OpenAPIJobListResponseResult);

struct OpenAPIJobListResponse {
  std::string RequestId;
  OpenAPIJobListResponseResult Result;
};
VOKT_RECORD_DECL(OpenAPIJobListResponse);

// The same answer as a job list shows it: a projection of OpenAPIJobListResponse
// (codec/record.hpp) that keeps the total and six fields of each job. It is read as the full
// records are, every other field checked and dropped, so a page holds no more than it shows.
struct JobListRow {
  std::string Name;
  std::string JobID;
  std::string JobFramework;
  std::string Status;
  std::string CreatedAt;
  bool IdleTask = false;
};
VOKT_RECORD_DECL(JobListRow);

struct JobListRowsResult {
  int64_t Total = 0;
  std::vector<JobListRow> Jobs;
};
VOKT_RECORD_DECL(JobListRowsResult);

struct JobListRowsResponse {
  JobListRowsResult Result;
};
VOKT_RECORD_DECL(JobListRowsResponse);

// The most jobs a reader of a list answer makes room for before the answer arrives; past it the
// list grows as the jobs arrive.
inline constexpr int64_t kMaxReservedJobs = 10000;

// ---- Delete, update, stop ---------------------------------------------------------------------

struct DeleteAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD_DECL(DeleteAIJobOptions);

struct OpenAPIJobDeleteResponseResult {
  std::string JobID;
  std::string JobName;
};
VOKT_RECORD_DECL(OpenAPIJobDeleteResponseResult);

struct OpenAPIJobDeleteResponse {
  std::string RequestID;
  OpenAPIJobDeleteResponseResult Result;
};
VOKT_RECORD_DECL(OpenAPIJobDeleteResponse);

// The body of UpdateJob.
struct OpenAPIJobUpdateRequest {
  std::string Priority{};  // must be non-empty
};
VOKT_RECORD_DECL(OpenAPIJobUpdateRequest);

struct UpdateAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD_DECL(UpdateAIJobOptions);

struct OpenAPIJobUpdateResponseResult {
  std::string JobID;
};
VOKT_RECORD_DECL(OpenAPIJobUpdateResponseResult);

struct OpenAPIJobUpdateResponse {
  std::string RequestID;
  OpenAPIJobUpdateResponseResult Result;
};
VOKT_RECORD_DECL(OpenAPIJobUpdateResponse);

struct StopAIJobOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string QueueID{};         // query "queueID" when non-empty
};
VOKT_RECORD_DECL(StopAIJobOptions);

struct OpenAPIJobStopResponseResult {
  std::string JobID;
};
VOKT_RECORD_DECL(OpenAPIJobStopResponseResult);

struct OpenAPIJobStopResponse {
  std::string RequestID;
  OpenAPIJobStopResponseResult Result;
};
VOKT_RECORD_DECL(OpenAPIJobStopResponse);

}  // namespace services::vokt::api::v1
