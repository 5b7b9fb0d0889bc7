// The job operations of the REST family: create, read, list, update, stop and delete a training
// job, read what hangs off a job (nodes, events, pod events, pod logs, metrics, the web-terminal
// address of a pod) and ask for temporary code-upload credentials.
//
// Each takes the family client it sends through (its DefaultClient, so SetQizClient applies),
// checks its arguments in a fixed order and fails with a plain message before any I/O, then
// sends one request under "/api/v1/aijobs" and returns the decoded answer or the error of the
// exchange unchanged (FileUpload wraps it). A record passed by pointer may be null; that is
// refused as "<record> is nil".
//
//   v1::GetAIJobOptions opts{.JobID = id, .ResourcePoolID = pool, .QueueID = queue};
//   VOKT_ASSIGN_OR_RETURN(auto job, resource::GetJob(*client, &opts), "failed to get job details");
//
// The job id and the pod name go into the path as whole segments; values that would leave
// their segment are refused with CheckPathSegment after the operation's own checks.
//
// Two pool ids are special, "vokt-wexna" (the dedicated cluster type) and "vokt-serverless" (the
// fully managed pool), compared byte for byte: the platform needs the queue for them, so the
// operations that address an existing job refuse to send without one, and CreateJob adds the
// job's queue to the query only for them.
#pragma once

#include <string_view>

#include "services/vokt/api/v1/job.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "services/vokt/api/v1/job_runtime.hpp"
#include "services/vokt/resource/client.hpp"
#include "util/error.hpp"

namespace services::vokt::resource {

// "/api/v1/aijobs"; a job is "/api/v1/aijobs/<jobId>", a pod "<job>/pods/<podName>".
inline constexpr const char* kJobsPath = "/api/v1/aijobs";
inline constexpr const char* kWexnaPool = "vokt-wexna";
inline constexpr const char* kServerlessPool = "vokt-serverless";
inline constexpr const char* kSpecialPoolNeedsQueue =
    "wexna cluster or serverless cluster must be set queueID";

// Whether the pool is one of the two that need a queue (exact match).
bool IsSpecialPool(std::string_view resourcePoolID);

// POST /api/v1/aijobs with the request as body; query "resourcePoolId", "queueID" (the job's
// Queue, for the special pools only, when non-empty), "username" (when non-empty).
// "CreateAIJobOptions is nil", "job is empty", "resourcePoolId is empty", "job name is empty".
util::Result<api::v1::OpenAPIJobCreateResponse> CreateJob(
    const Client& client, const api::v1::OpenAPIJobCreateRequest* job,
    const api::v1::CreateAIJobOptions* options);

// GET <job>; query "resourcePoolId", "queueID" (when non-empty). "GetAIJobOptions is nil",
// "resourcePoolId is empty", "jobID is empty", special pool without QueueID.
util::Result<api::v1::OpenAPIGetJobResponse> GetJob(const Client& client,
                                                    const api::v1::GetAIJobOptions* options);

// DELETE <job>; query as GetJob. "DeleteAIJobOptions is nil", then as GetJob.
util::Result<api::v1::OpenAPIJobDeleteResponse> DeleteJob(
    const Client& client, const api::v1::DeleteAIJobOptions* options);

// PUT <job> with the request as body; query as GetJob. "UpdateJob is nil", "job is empty",
// "resourcePoolId is empty", "jobID is empty", "job priority is empty", special pool without
// QueueID.
util::Result<api::v1::OpenAPIJobUpdateResponse> UpdateJob(
    const Client& client, const api::v1::OpenAPIJobUpdateRequest* job,
    const api::v1::UpdateAIJobOptions* options);

// POST <job>/stop; query as GetJob. "StopAIJobOptions is nil", "jobID is empty" (before the
// pool here), "resourcePoolId is empty", special pool without QueueID.
util::Result<api::v1::OpenAPIJobStopResponse> StopJob(const Client& client,
                                                      const api::v1::StopAIJobOptions* options);

// GET <job>/nodes; query "resourcePoolId", "nameSpace" (when non-empty).
// "GetJobNodesListOptions is nil", "jobID is empty", "resourcePoolId is empty".
util::Result<api::v1::JobNodesListResponse> GetJobNodesList(
    const Client& client, const api::v1::GetJobNodesListOptions* options);

// GET <job>/events; query "resourcePoolId", "startTime", "endTime", "jobFramework",
// "nameSpace", each when non-empty. "GetJobEventsRequest is nil", "jobID is empty",
// "resourcePoolId is empty", "jobFramework is empty".
util::Result<api::v1::GetJobEventsResponse> GetTaskEvent(
    const Client& client, const api::v1::GetJobEventsRequest* request);

// GET <pod>/events; query "resourcePoolId", "nameSpace", "startTime", "endTime",
// "jobFramework", each when non-empty. "GetPodEventsRequest is nil", "jobID is empty",
// "resourcePoolId is empty", "jobFramework is empty", "podName is empty".
util::Result<api::v1::GetPodEventsResponse> GetPodEvents(
    const Client& client, const api::v1::GetPodEventsRequest* request);

// GET <pod>/logs; query "resourcePoolId", "startTime", "endTime", "maxLines", "namespace",
// "chunck", "container", "marker", "filePath", "logSource", "queueID", each when non-empty.
// "GetPodLogsRequest is nil", "jobID is empty", "resourcePoolId is empty", "podName is empty".
util::Result<api::v1::GetPodLogResponse> GetPodLogs(const Client& client,
                                                    const api::v1::GetPodLogsRequest* request);

// GET <job>/metrics; query "resourcePoolId", "startTime", "endTime", "timeStep", "nameSpace",
// "rateInterval", "metricType", each when non-empty. "GetTaskMetricsRequest is nil",
// "jobID is empty", "resourcePoolId is empty".
util::Result<api::v1::GetTaskMetricsResponse> GetTaskMetrics(
    const Client& client, const api::v1::GetTaskMetricsRequest* request);

// GET <pod>/webterminal; query "resourcePoolId", "podName" (the pod again), "nameSpace",
// "pingTimeoutSecond", "handshakeTimeoutSecond", "queueID", each when non-empty.
// "GetWebShellURLRequest is nil", "jobID is empty", "resourcePoolId is empty",
// "podName is empty", special pool without QueueID.
util::Result<api::v1::GetWebShellURLResponse> GetWebSSHUrl(
    const Client& client, const api::v1::GetWebShellURLRequest* request);

// GET /api/v1/aijobs; query "resourcePoolId" (when non-empty), "pageNo" and "pageSize" (always,
// as given: no defaults), "queue" and "queueID" (both the Queue, when non-empty), "order" and
// "orderBy" (when non-empty). "OpenAPIJobListRequest is nil", "resourcePoolId is empty",
// special pool without Queue.
util::Result<api::v1::OpenAPIJobListResponse> ListJobs(
    const Client& client, const api::v1::OpenAPIJobListRequest* request);
// The same request, its answer read as a job list shows it into `page`, afresh: the total and
// the jobs are replaced, and the list keeps the room it has.
util::Status ListJobsInto(const Client& client, const api::v1::OpenAPIJobListRequest* request,
                          api::v1::JobListRowsResponse& page);

// GET /api/v1/aijobs/cluster/ai/uploadCode; query "resourcePoolId", "queueID" (each when
// non-empty); the file paths are not sent. "FileUploadRequest is nil"; a failure of the request
// comes back as "upload file error: <cause>" with the cause kept.
util::Result<api::v1::FileUploaderResponse> FileUpload(const Client& client,
                                                       const api::v1::FileUploadRequest* request);

}  // namespace services::vokt::resource
