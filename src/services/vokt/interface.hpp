// The platform facade: one interface over jobs and resources, inference services, development
// instances and datasets. Every operation forwards to the family client that owns it and returns
// exactly what that operation returned. Safe to share between threads: the family clients keep
// no per-call state.
#pragma once

#include <memory>
#include <string>

#include "services/vokt/api/v1/job.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "services/vokt/api/v1/job_runtime.hpp"
#include "services/vokt/api/v1/node.hpp"
#include "services/vokt/api/v1/queue.hpp"
#include "services/vokt/api/v1/resource_pool.hpp"
#include "services/vokt/api/v2/dataset.hpp"
#include "services/vokt/dev/records.hpp"
#include "services/vokt/endpoints.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/error.hpp"

namespace services::vokt {

namespace v1 = api::v1;
namespace ds = api::v2;
namespace inf = inference::v2;

// R<X> is util::Result<X>, so each operation declared with it hands back either the decoded answer
// or the error. The alias sits in the namespace itself, so code in services::vokt that includes
// this header sees the short name too.
template <class T>
using R = util::Result<T>;

// A purely abstract class: an implementation has to override each operation, so a new one added
// here breaks every implementer until it is supplied. Records are taken by reference, not by
// pointer as in the resource family, so a caller of this interface has no null record to pass.
class Interface {
 public:
  // Virtual because implementations are held as Interface; deleting one through a base pointer
  // would otherwise be undefined.
  virtual ~Interface() = default;
  virtual R<inf::BlockPodResult> BlockPod(const inf::BlockPodArgs& a) const = 0;
  virtual R<inf::ChangeDetailResult> ChangeDetail(const inf::ChangeDetailArgs& a) const = 0;
  virtual R<ds::CreateDatasetResponse> CreateDataset(const ds::CreateDatasetRequest& a) const = 0;
  virtual R<ds::CreateDatasetVersionResponse> CreateDatasetVersion(
      const std::string& datasetID, const ds::CreateDatasetVersionRequest& a) const = 0;
  virtual R<dev::CreateDevInstanceResult> CreateDevInstance(
      const dev::CreateDevInstanceArgs& a) const = 0;
  virtual R<dev::CreateDevInstanceImagePackJobResult> CreateDevInstanceImagePackJob(
      const dev::CreateDevInstanceImagePackJobArgs& a) const = 0;
  // The job becomes the request body and the options go into the query. With pool
  // "vokt-serverless" and Queue "q1" the query also carries queueID=q1; with an ordinary pool the
  // queue stays in the body alone.
  virtual R<v1::OpenAPIJobCreateResponse> CreateJob(const v1::OpenAPIJobCreateRequest& job,
                                                    const v1::CreateAIJobOptions& o) const = 0;
  virtual R<inf::CreateServiceResult> CreateService(const inf::ServiceConf& conf,
                                                    const std::string& clientToken) const = 0;
  virtual R<ds::DeleteDatasetResponse> DeleteDataset(const std::string& datasetID) const = 0;
  // Both ids are plain strings, so swapping them compiles: the dataset comes first, the version
  // second.
  virtual R<ds::DeleteDatasetVersionResponse> DeleteDatasetVersion(
      const std::string& datasetID, const std::string& versionID) const = 0;
  virtual R<dev::DeleteDevInstanceResult> DeleteDevInstance(
      const dev::DeleteDevInstanceArgs& a) const = 0;
  // The options must name the pool as well as the job, and for the two special pools the queue
  // too; otherwise the call fails before anything is sent.
  virtual R<v1::OpenAPIJobDeleteResponse> DeleteJob(const v1::DeleteAIJobOptions& o) const = 0;
  virtual R<inf::DeletePodResult> DeletePod(const inf::DeletePodArgs& a) const = 0;
  virtual R<inf::DeleteServiceResult> DeleteService(const inf::DeleteServiceArgs& a) const = 0;
  virtual R<ds::DescribeDatasetResponse> DescribeDataset(const std::string& datasetID) const = 0;
  virtual R<ds::DescribeDatasetVersionResponse> DescribeDatasetVersion(
      const std::string& datasetID, const std::string& versionID) const = 0;
  virtual R<ds::DescribeDatasetVersionsResponse> DescribeDatasetVersions(
      const std::string& datasetID, const ds::DescribeDatasetVersionsOptions& o) const = 0;
  virtual R<ds::DescribeDatasetsResponse> DescribeDatasets(
      const ds::DescribeDatasetsOptions& o) const = 0;
  virtual R<dev::DevInstanceImagePackJobDetailResult> DevInstanceImagePackJobDetail(
      const dev::DevInstanceImagePackJobDetailArgs& a) const = 0;
  // No file content travels through this call. It is a GET carrying the pool and queue, and the
  // file paths in r stay behind.
  virtual R<v1::FileUploaderResponse> FileUpload(const v1::FileUploadRequest& r) const = 0;
  virtual R<v1::OpenAPIGetJobResponse> GetJob(const v1::GetAIJobOptions& o) const = 0;
  virtual R<v1::JobNodesListResponse> GetJobNodesList(
      const v1::GetJobNodesListOptions& o) const = 0;
  // Events of one pod. The job framework is required here as in GetTaskEvent, although the pod is
  // already named.
  virtual R<v1::GetPodEventsResponse> GetPodEvents(const v1::GetPodEventsRequest& r) const = 0;
  virtual R<v1::GetPodLogResponse> GetPodLogs(const v1::GetPodLogsRequest& r) const = 0;
  // Pool first, then queue: both are strings, so the compiler cannot catch a swap.
  virtual R<v1::GetQueuesResponse> GetQueue(const std::string& poolID,
                                            const std::string& queueName) const = 0;
  virtual R<v1::GetResourcePoolResponse> GetResourcePool(const std::string& poolID) const = 0;
  // Events of the job as a whole; use GetPodEvents to narrow them to one pod.
  virtual R<v1::GetJobEventsResponse> GetTaskEvent(const v1::GetJobEventsRequest& r) const = 0;
  virtual R<v1::GetTaskMetricsResponse> GetTaskMetrics(
      const v1::GetTaskMetricsRequest& r) const = 0;
  // Unlike the other reads of a pod, this one refuses a special pool when the queue is missing.
  virtual R<v1::GetWebShellURLResponse> GetWebSSHUrl(const v1::GetWebShellURLRequest& r) const = 0;
  virtual R<inf::ListChangeResult> ListChange(const inf::ListChangeArgs& a) const = 0;
  virtual R<dev::ListDevInstanceResult> ListDevInstance(
      const dev::ListDevInstanceArgs& a) const = 0;
  virtual R<dev::ListDevInstanceEventResult> ListDevInstanceEvent(
      const dev::ListDevInstanceEventArgs& a) const = 0;
  // Returns a fresh response on each call. A caller that walks many pages and needs just the list
  // rows can reuse one page object with ListJobsInto instead.
  virtual R<v1::OpenAPIJobListResponse> ListJobs(const v1::OpenAPIJobListRequest& r) const = 0;
  // ListJobs as a job list shows it (JobListRowsResponse), read into `page` afresh: the total
  // and the jobs are replaced, and the list keeps the room it has.
  virtual util::Status ListJobsInto(const v1::OpenAPIJobListRequest& r,
                                    v1::JobListRowsResponse& page) const = 0;
  // r is const here, unlike in ListQueue and ListResourcePool, so the caller's record is not
  // changed by the call.
  virtual R<v1::ListNodeByResourcePoolResponse> ListNodeByResourcePoolID(
      const std::string& poolID, const v1::ListResourcePoolNodeRequest& r) const = 0;
  virtual R<inf::ListPodResult> ListPod(const inf::ListPodArgs& a) const = 0;
  virtual R<inf::ListPodGroupsResult> ListPodGroups(const inf::ListPodGroupsArgs& a) const = 0;
  // Paging defaults are written back into r.
  virtual R<v1::ListQueuesResponse> ListQueue(const std::string& poolID,
                                              v1::ListQueueRequest& r) const = 0;
  // r is a non-const reference, so the call may write to it. Pass a named record, not a temporary,
  // and do not use one record in overlapping calls, even though the client itself may be shared.
  virtual R<v1::ListResourcePoolResponse> ListResourcePool(
      v1::ListResourcePoolRequest& r) const = 0;
  virtual R<inf::ListServiceResult> ListService(const inf::ListServiceArgs& a) const = 0;
  virtual R<inf::ListServiceStatsResult> ListServiceStats(
      const inf::ListServiceStatsArgs& a) const = 0;
  virtual R<ds::ModifyDatasetResponse> ModifyDataset(const std::string& datasetID,
                                                     const ds::ModifyDatasetRequest& r) const = 0;
  virtual R<inf::PubAccessResult> PubAccess(const inf::PubAccessArgs& a) const = 0;
  virtual R<dev::QueryDevInstanceDetailResult> QueryDevInstanceDetail(
      const dev::QueryDevInstanceDetailArgs& a) const = 0;
  virtual R<inf::ScaleServiceResult> ScaleService(const inf::ScaleServiceArgs& a) const = 0;
  virtual R<inf::ServiceDetailsResult> ServiceDetails(const inf::ServiceDetailsArgs& a) const = 0;
  virtual R<dev::StartDevInstanceResult> StartDevInstance(
      const dev::StartDevInstanceArgs& a) const = 0;
  virtual R<dev::StopDevInstanceResult> StopDevInstance(
      const dev::StopDevInstanceArgs& a) const = 0;
  // When both ids are missing the error names the job id, whereas GetJob and DeleteJob name the
  // pool first.
  virtual R<v1::OpenAPIJobStopResponse> StopJob(const v1::StopAIJobOptions& o) const = 0;
  virtual R<dev::TimedStopDevInstanceResult> TimedStopDevInstance(
      const dev::TimedStopDevInstanceArgs& a) const = 0;
  // Takes and returns the same types as CreateDevInstance, so the compiler cannot tell an update
  // from a creation if the wrong one is called.
  virtual R<dev::CreateDevInstanceResult> UpdateDevInstance(
      const dev::CreateDevInstanceArgs& a) const = 0;
  // The priority must be set in job even when the update is about another field; an empty one is
  // refused before sending.
  virtual R<v1::OpenAPIJobUpdateResponse> UpdateJob(const v1::OpenAPIJobUpdateRequest& job,
                                                    const v1::UpdateAIJobOptions& o) const = 0;
  virtual R<inf::UpdateServiceResult> UpdateService(const inf::UpdateServiceArgs& a) const = 0;
};

// Builds the resource, inference, development-instance and dataset family clients, in this
// order, from the same keys and endpoint; the first failure is returned unchanged. Without an
// endpoint the development-instance family refuses: "endpoint can not be empty".
util::Result<std::shared_ptr<Interface>> NewClient(const std::string& accessKeyId,
                                                   const std::string& secretKey,
                                                   const std::string& endpoint,
                                                   const Endpoints& fixed);

}  // namespace services::vokt
