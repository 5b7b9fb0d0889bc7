/*
 * Turns each job operation into one REST exchange through the DefaultClient of the client passed
 * in. An operation first refuses null and empty arguments, then checks the ids bound for the path,
 * then fills a builder with query and body and sends it for decoding. The order of the checks
 * decides which message a caller gets when several arguments are bad, so moving one changes
 * behaviour. The two list operations share a single sender and differ in the type they decode into
 * and in how they reserve room. No state is kept here between calls.
 */
#include "services/vokt/resource/job.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "http/response.hpp"
#include "util/path_segment.hpp"

namespace services::vokt::resource {

namespace v1 = services::vokt::api::v1;

namespace {

// Plain concatenation: "job-1" gives "/api/v1/aijobs/job-1". Nothing is escaped or checked, so
// callers must run CheckJobSegment first; an id containing a slash would otherwise name a
// different path.
std::string JobPath(const std::string& jobID) { return std::string(kJobsPath) + "/" + jobID; }

// "job-1" and "worker-0" give "/api/v1/aijobs/job-1/pods/worker-0", to which callers append
// "/events", "/logs" or "/webterminal". Both values must have passed CheckPodSegments.
std::string PodPath(const std::string& jobID, const std::string& podName) {
  return JobPath(jobID) + "/pods/" + podName;
}

// Keeps the label in one place, so the operations check the id under the same name.
util::Status CheckJobSegment(const std::string& jobID) {
  return util::CheckPathSegment("jobID", jobID);
}

// The job id is checked first, so when both values are bad the error is about the job id.
util::Status CheckPodSegments(const std::string& jobID, const std::string& podName) {
  VOKT_TRY(CheckJobSegment(jobID));
  return util::CheckPathSegment("podName", podName);
}

// Fails just for a special pool with an empty queue: "vokt-serverless" with "" is refused and with
// "q1" passes, while an ordinary pool passes with either. Callers pass their QueueID, except the
// job list, which passes its Queue.
util::Status CheckSpecialPool(const std::string& resourcePoolID, const std::string& queue) {
  if (IsSpecialPool(resourcePoolID) && queue.empty()) return util::Fail(kSpecialPoolNeedsQueue);
  return util::Ok();
}

// The checks shared by the operations on one existing job (get, delete, update): pool id, job
// id, then the queue of a special pool.
util::Status CheckJobAddress(const std::string& resourcePoolID, const std::string& jobID,
                             const std::string& queueID) {
  // The emptiness tests come before the queue and segment rules, so a blank id gets its own plain
  // message. With both ids blank the pool is the one reported.
  if (resourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (jobID.empty()) return util::Fail("jobID is empty");
  VOKT_TRY(CheckSpecialPool(resourcePoolID, queueID));
  return CheckJobSegment(jobID);
}

// GET, DELETE, PUT and stop of one job all carry the pool and, when given, the queue.
qiz::RequestBuilder JobRequest(const Client& client, const char* method, std::string path,
                               const std::string& resourcePoolID, const std::string& queueID) {
  auto builder = client::NewRestRequest(client.DefaultClient, method, std::move(path));
  // The pool is added unconditionally because callers have already refused an empty one. The queue
  // goes through the filtering call, which leaves the parameter out when it is empty, as is normal
  // for ordinary pools. The builder is returned unsent so that UpdateJob can still add a body.
  builder.WithQueryParam("resourcePoolId", resourcePoolID).WithQueryParamFilter("queueID", queueID);
  return builder;
}

}  // namespace

// No trimming or case folding takes place: "VOKT-WEXNA" and the empty string both count as
// ordinary pools, and the queue rule is then not applied to them.
bool IsSpecialPool(std::string_view resourcePoolID) {
  return resourcePoolID == kWexnaPool || resourcePoolID == kServerlessPool;
}

// With both pointers null the options are the ones reported. The special-pool rule is not applied
// here: such a pool with an empty Queue is sent without queueID and the platform decides. No
// segment check is needed, since none of the caller's values enter the path.
util::Result<v1::OpenAPIJobCreateResponse> CreateJob(const Client& client,
                                                     const v1::OpenAPIJobCreateRequest* job,
                                                     const v1::CreateAIJobOptions* options) {
  if (options == nullptr) return util::Fail("CreateAIJobOptions is nil");
  if (job == nullptr) return util::Fail("job is empty");
  if (options->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (job->Name.empty()) return util::Fail("job name is empty");

  auto builder = client::NewRestRequest(client.DefaultClient, "POST", kJobsPath);
  builder.WithQueryParam("resourcePoolId", options->ResourcePoolID);
  // Only the special pools take the queue from the query; elsewhere the body's queue counts.
  if (IsSpecialPool(options->ResourcePoolID)) builder.WithQueryParamFilter("queueID", job->Queue);
  // The exchange is finished when this function returns, so job and options need to live no longer
  // than the call.
  builder.WithQueryParamFilter("username", options->Username).WithBody(*job);
  return client::DoRequest<v1::OpenAPIJobCreateResponse>(builder);
}

// For job "job-1" in pool "vokt-serverless" with queue "q1" this sends GET /api/v1/aijobs/job-1
// with resourcePoolId=vokt-serverless and queueID=q1. The checks must precede JobRequest because
// the path is built straight from JobID.
util::Result<v1::OpenAPIGetJobResponse> GetJob(const Client& client,
                                               const v1::GetAIJobOptions* options) {
  if (options == nullptr) return util::Fail("GetAIJobOptions is nil");
  VOKT_TRY(CheckJobAddress(options->ResourcePoolID, options->JobID, options->QueueID));
  return client::DoRequest<v1::OpenAPIGetJobResponse>(JobRequest(
      client, "GET", JobPath(options->JobID), options->ResourcePoolID, options->QueueID));
}

// Addresses the job exactly as GetJob does; the HTTP method and the decoded type are what differ.
util::Result<v1::OpenAPIJobDeleteResponse> DeleteJob(const Client& client,
                                                     const v1::DeleteAIJobOptions* options) {
  if (options == nullptr) return util::Fail("DeleteAIJobOptions is nil");
  VOKT_TRY(CheckJobAddress(options->ResourcePoolID, options->JobID, options->QueueID));
  return client::DoRequest<v1::OpenAPIJobDeleteResponse>(JobRequest(
      client, "DELETE", JobPath(options->JobID), options->ResourcePoolID, options->QueueID));
}

// The argument checks are written out instead of calling CheckJobAddress, because the priority
// test falls between the id tests and the queue test. Using the helper would change which error
// wins when both the priority and a special pool's queue are missing.
util::Result<v1::OpenAPIJobUpdateResponse> UpdateJob(const Client& client,
                                                     const v1::OpenAPIJobUpdateRequest* job,
                                                     const v1::UpdateAIJobOptions* options) {
  if (options == nullptr) return util::Fail("UpdateJob is nil");
  if (job == nullptr) return util::Fail("job is empty");
  if (options->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (options->JobID.empty()) return util::Fail("jobID is empty");
  // The one body field tested here; the rest of the request goes to the platform as given.
  if (job->Priority.empty()) return util::Fail("job priority is empty");
  VOKT_TRY(CheckSpecialPool(options->ResourcePoolID, options->QueueID));
  VOKT_TRY(CheckJobSegment(options->JobID));

  auto builder =
      JobRequest(client, "PUT", JobPath(options->JobID), options->ResourcePoolID, options->QueueID);
  builder.WithBody(*job);
  return client::DoRequest<v1::OpenAPIJobUpdateResponse>(builder);
}

// Sends a POST without a body: the action is the "/stop" suffix, added after the job id has been
// checked as a single segment.
util::Result<v1::OpenAPIJobStopResponse> StopJob(const Client& client,
                                                 const v1::StopAIJobOptions* options) {
  if (options == nullptr) return util::Fail("StopAIJobOptions is nil");
  // Unlike get, delete and update, stop looks at the job id before the pool id.
  if (options->JobID.empty()) return util::Fail("jobID is empty");
  if (options->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  VOKT_TRY(CheckSpecialPool(options->ResourcePoolID, options->QueueID));
  VOKT_TRY(CheckJobSegment(options->JobID));
  return client::DoRequest<v1::OpenAPIJobStopResponse>(
      JobRequest(client, "POST", JobPath(options->JobID) + "/stop", options->ResourcePoolID,
                 options->QueueID));
}

// The special-pool rule is not applied and no queueID is sent, so "vokt-wexna" passes here with
// just the pool and job ids.
util::Result<v1::JobNodesListResponse> GetJobNodesList(const Client& client,
                                                       const v1::GetJobNodesListOptions* options) {
  if (options == nullptr) return util::Fail("GetJobNodesListOptions is nil");
  if (options->JobID.empty()) return util::Fail("jobID is empty");
  if (options->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  VOKT_TRY(CheckJobSegment(options->JobID));

  auto builder =
      client::NewRestRequest(client.DefaultClient, "GET", JobPath(options->JobID) + "/nodes");
  // The pool is known to be non-empty by now, so it needs no filter; an empty namespace is left
  // out of the query.
  builder.WithQueryParam("resourcePoolId", options->ResourcePoolID)
      .WithQueryParamFilter("nameSpace", options->Namespace);
  return client::DoRequest<v1::JobNodesListResponse>(builder);
}

// The framework is mandatory although it travels as a filtered parameter: the check above the
// builder, not the filter, is what guarantees that it is present. The same holds for the pool.
util::Result<v1::GetJobEventsResponse> GetTaskEvent(const Client& client,
                                                    const v1::GetJobEventsRequest* request) {
  if (request == nullptr) return util::Fail("GetJobEventsRequest is nil");
  if (request->JobID.empty()) return util::Fail("jobID is empty");
  if (request->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (request->JobFramework.empty()) return util::Fail("jobFramework is empty");
  VOKT_TRY(CheckJobSegment(request->JobID));

  auto builder =
      client::NewRestRequest(client.DefaultClient, "GET", JobPath(request->JobID) + "/events");
  // An empty start or end time drops out of the query, and the two are not compared with each
  // other here, so the range is sent as given.
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("startTime", request->StartTime)
      .WithQueryParamFilter("endTime", request->EndTime)
      .WithQueryParamFilter("jobFramework", request->JobFramework)
      .WithQueryParamFilter("nameSpace", request->Namespace);
  return client::DoRequest<v1::GetJobEventsResponse>(builder);
}

// The framework is tested before the pod name, so a request lacking both reports the framework.
// Both path values are then checked together, before PodPath joins them.
util::Result<v1::GetPodEventsResponse> GetPodEvents(const Client& client,
                                                    const v1::GetPodEventsRequest* request) {
  if (request == nullptr) return util::Fail("GetPodEventsRequest is nil");
  if (request->JobID.empty()) return util::Fail("jobID is empty");
  if (request->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (request->JobFramework.empty()) return util::Fail("jobFramework is empty");
  if (request->PodName.empty()) return util::Fail("podName is empty");
  VOKT_TRY(CheckPodSegments(request->JobID, request->PodName));

  auto builder = client::NewRestRequest(client.DefaultClient, "GET",
                                        PodPath(request->JobID, request->PodName) + "/events");
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("nameSpace", request->Namespace)
      .WithQueryParamFilter("startTime", request->StartTime)
      .WithQueryParamFilter("endTime", request->EndTime)
      .WithQueryParamFilter("jobFramework", request->JobFramework);
  return client::DoRequest<v1::GetPodEventsResponse>(builder);
}

// Needs no framework, unlike the event reads. The queue is passed on when given but not demanded,
// even for a special pool. The optional fields that are left empty do not appear in the query.
util::Result<v1::GetPodLogResponse> GetPodLogs(const Client& client,
                                               const v1::GetPodLogsRequest* request) {
  if (request == nullptr) return util::Fail("GetPodLogsRequest is nil");
  if (request->JobID.empty()) return util::Fail("jobID is empty");
  if (request->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (request->PodName.empty()) return util::Fail("podName is empty");
  VOKT_TRY(CheckPodSegments(request->JobID, request->PodName));

  auto builder = client::NewRestRequest(client.DefaultClient, "GET",
                                        PodPath(request->JobID, request->PodName) + "/logs");
  // The pod logs spell the namespace "namespace" and the chunk size "chunck".
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("startTime", request->StartTime)
      .WithQueryParamFilter("endTime", request->EndTime)
      .WithQueryParamFilter("maxLines", request->MaxLines)
      .WithQueryParamFilter("namespace", request->Namespace)
      .WithQueryParamFilter("chunck", request->Chunk)
      .WithQueryParamFilter("container", request->Container)
      .WithQueryParamFilter("marker", request->Marker)
      .WithQueryParamFilter("filePath", request->FilePath)
      .WithQueryParamFilter("logSource", request->LogSource)
      .WithQueryParamFilter("queueID", request->QueueID);
  return client::DoRequest<v1::GetPodLogResponse>(builder);
}

// Job, pool and null record are the only things checked; the time range, step, rate interval and
// metric type are forwarded unexamined, and empty ones are left out.
util::Result<v1::GetTaskMetricsResponse> GetTaskMetrics(const Client& client,
                                                        const v1::GetTaskMetricsRequest* request) {
  if (request == nullptr) return util::Fail("GetTaskMetricsRequest is nil");
  if (request->JobID.empty()) return util::Fail("jobID is empty");
  if (request->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  VOKT_TRY(CheckJobSegment(request->JobID));

  auto builder =
      client::NewRestRequest(client.DefaultClient, "GET", JobPath(request->JobID) + "/metrics");
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("startTime", request->StartTime)
      .WithQueryParamFilter("endTime", request->EndTime)
      .WithQueryParamFilter("timeStep", request->TimeStep)
      .WithQueryParamFilter("nameSpace", request->Namespace)
      .WithQueryParamFilter("rateInterval", request->RateInterval)
      .WithQueryParamFilter("metricType", request->MetricType);
  return client::DoRequest<v1::GetTaskMetricsResponse>(builder);
}

// The queue rule applies here, unlike in the event, log and metric reads, and runs before the path
// checks: a special pool without a queue is reported even if the pod name is also malformed.
util::Result<v1::GetWebShellURLResponse> GetWebSSHUrl(const Client& client,
                                                      const v1::GetWebShellURLRequest* request) {
  if (request == nullptr) return util::Fail("GetWebShellURLRequest is nil");
  if (request->JobID.empty()) return util::Fail("jobID is empty");
  if (request->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  if (request->PodName.empty()) return util::Fail("podName is empty");
  VOKT_TRY(CheckSpecialPool(request->ResourcePoolID, request->QueueID));
  VOKT_TRY(CheckPodSegments(request->JobID, request->PodName));

  auto builder = client::NewRestRequest(client.DefaultClient, "GET",
                                        PodPath(request->JobID, request->PodName) + "/webterminal");
  // The pod name is sent twice, as a path segment and again as a query parameter, so both must
  // come from the same field.
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("podName", request->PodName)
      .WithQueryParamFilter("nameSpace", request->Namespace)
      .WithQueryParamFilter("pingTimeoutSecond", request->PingTimeoutSecond)
      .WithQueryParamFilter("handshakeTimeoutSecond", request->HandshakeTimeoutSecond)
      .WithQueryParamFilter("queueID", request->QueueID);
  return client::DoRequest<v1::GetWebShellURLResponse>(builder);
}

namespace {

// GET /api/v1/aijobs, the answer read into `page`: OpenAPIJobListResponse or a projection of it.
template <class Page>
util::Status SendListJobs(const Client& client, const v1::OpenAPIJobListRequest* request,
                          Page& page) {
  // Both list operations hand their pointer on unchecked and rely on this test; whatever they read
  // from the request before calling must be guarded separately.
  if (request == nullptr) return util::Fail("OpenAPIJobListRequest is nil");
  if (request->ResourcePoolID.empty()) return util::Fail("resourcePoolId is empty");
  VOKT_TRY(CheckSpecialPool(request->ResourcePoolID, request->Queue));

  // The page is sent as asked, 0 or negative included: the caller owns the paging. The one
  // queue goes out under both keys the platform reads.
  auto builder = client::NewRestRequest(client.DefaultClient, "GET", kJobsPath);
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParam("pageNo", std::to_string(request->PageNo))
      .WithQueryParam("pageSize", std::to_string(request->PageSize))
      .WithQueryParamFilter("queue", request->Queue)
      .WithQueryParamFilter("queueID", request->Queue)
      .WithQueryParamFilter("order", request->Order)
      .WithQueryParamFilter("orderBy", request->OrderBy);
  // The answer is decoded straight into the caller's object, which must stay alive until Do
  // returns. That is why this goes through Do and a Status rather than DoRequest, which returns a
  // new value. Nothing here restores page after a failure.
  builder.WithResult(&page);
  return builder.Do();
}

}  // namespace

util::Result<v1::OpenAPIJobListResponse> ListJobs(const Client& client,
                                                  const v1::OpenAPIJobListRequest* request) {
  // The answer holds at most a page: room for it is made once (up to a bound, beyond which the
  // list grows as the jobs arrive) rather than regrown and moved job by job.
  v1::OpenAPIJobListResponse result{};
  // Just guards the read of PageSize; a null request still reaches SendListJobs, which refuses it.
  if (request != nullptr) {
    // The clamp has to come before the cast: a PageSize of -1 becomes 0, whereas cast directly it
    // would turn into a huge unsigned number and make reserve throw. A size of 20 reserves 20 if
    // the bound allows it. This affects capacity alone; the size sent to the platform is
    // unchanged.
    result.Result.Jobs.reserve(
        static_cast<size_t>(std::clamp<int64_t>(request->PageSize, 0, v1::kMaxReservedJobs)));
  }
  VOKT_TRY(SendListJobs(client, request, result));
  return result;
}

util::Status ListJobsInto(const Client& client, const v1::OpenAPIJobListRequest* request,
                          v1::JobListRowsResponse& page) {
  // The reset comes before any check, so a refused or failed call does not leave the previous
  // page's total and jobs behind for the caller to mistake for new ones.
  page.Result.Total = 0;
  page.Result.Jobs.clear();
  // The rows keep their room from page to page, and it is made once, for the page asked for,
  // rather than regrown and moved row by row as a large page arrives: as many rows as take no
  // more memory than the largest answer read whole, and room the answer leaves unused is never
  // touched. Room is a help, not a need: where the memory cannot be had (under a limit on the
  // address space) the rows grow as they arrive.
  constexpr size_t kMaxReservedRows =
      static_cast<size_t>(qiz::http::kMaxWholeBody) / sizeof(v1::JobListRow);
  if (request != nullptr) {
    // Clamped while still signed, then cast: -1 gives 0, a size under the bound stays as it is,
    // and a larger one is cut to the bound. The bound comes from an integer division, so it rounds
    // down to whole rows.
    const auto want = static_cast<size_t>(
        std::clamp<int64_t>(request->PageSize, 0, static_cast<int64_t>(kMaxReservedRows)));
    try {
      // When an earlier page already left enough room this allocates nothing. If the allocation
      // fails, the exception is dropped and the request still goes out, with the list empty from
      // the reset above.
      page.Result.Jobs.reserve(want);
    } catch (const std::bad_alloc&) {
    }
  }
  return SendListJobs(client, request, page);
}

// The pool and queue are not checked: an empty one is simply left out of the query, so a record
// with neither still produces a request. The path is fixed, so no segment check is needed.
util::Result<v1::FileUploaderResponse> FileUpload(const Client& client,
                                                  const v1::FileUploadRequest* request) {
  if (request == nullptr) return util::Fail("FileUploadRequest is nil");

  auto builder = client::NewRestRequest(client.DefaultClient, "GET",
                                        std::string(kJobsPath) + "/cluster/ai/uploadCode");
  builder.WithQueryParamFilter("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("queueID", request->QueueID);
  // The one operation here that adds its own text to an error, which is why the answer is unpacked
  // and returned again instead of passing the DoRequest result straight through.
  VOKT_ASSIGN_OR_RETURN(auto answer, client::DoRequest<v1::FileUploaderResponse>(builder),
                        "upload file error");
  return answer;
}

}  // namespace services::vokt::resource
