/*
 * Joins four separate service clients (resource, inference, dev instances and datasets) behind the
 * single Interface that callers hold. NewClient builds the four from the same credentials and
 * endpoint settings and hands out the combined object only when all of them were created. After
 * that each operation is a plain forward to one of them, and its result or error comes back
 * unchanged. Inference, dev and dataset operations are methods of their clients, while jobs,
 * queues, pools and nodes go through free functions that take the resource client as first
 * argument.
 */
#include "services/vokt/interface.hpp"

#include "services/vokt/client/client.hpp"
#include "services/vokt/dataset/client.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/resource/client.hpp"
#include "services/vokt/resource/job.hpp"
#include "services/vokt/resource/node.hpp"
#include "services/vokt/resource/pool.hpp"
#include "services/vokt/resource/queue.hpp"

namespace services::vokt {

namespace {

// Forwards without checking its pointers, so all four shared clients must be set before the first
// call; NewClient sees to that, and the type is local to this file so that nothing else can build
// a half-filled one. The class adds no locking, caching or argument checks of its own. A new
// operation needs its declaration in Interface and an override here that picks the owning client.
class Client final : public Interface {
 public:
  // The operations are const, yet they can still call non-const members of these clients, since a
  // const shared_ptr does not make the object it points to const.
  std::shared_ptr<resource::Client> resourceClient;
  std::shared_ptr<inf::Client> inferenceClient;
  std::shared_ptr<dev::Client> devClient;
  std::shared_ptr<dataset::Client> datasetClient;
  client::Client GlobalClient;  // left empty; no operation reads it

  R<inf::BlockPodResult> BlockPod(const inf::BlockPodArgs& a) const override {
    return inferenceClient->BlockPod(a);
  }
  R<inf::ChangeDetailResult> ChangeDetail(const inf::ChangeDetailArgs& a) const override {
    return inferenceClient->ChangeDetail(a);
  }
  R<ds::CreateDatasetResponse> CreateDataset(const ds::CreateDatasetRequest& a) const override {
    return datasetClient->CreateDataset(a);
  }
  // The dataset id travels beside the request record rather than inside it, as in the other calls
  // that work on one dataset.
  R<ds::CreateDatasetVersionResponse> CreateDatasetVersion(
      const std::string& id, const ds::CreateDatasetVersionRequest& a) const override {
    return datasetClient->CreateDatasetVersion(id, a);
  }
  R<dev::CreateDevInstanceResult> CreateDevInstance(
      const dev::CreateDevInstanceArgs& a) const override {
    return devClient->CreateDevInstance(a);
  }
  R<dev::CreateDevInstanceImagePackJobResult> CreateDevInstanceImagePackJob(
      const dev::CreateDevInstanceImagePackJobArgs& a) const override {
    return devClient->CreateDevInstanceImagePackJob(a);
  }
  // The free resource functions take their records by pointer. The addresses come from references,
  // so they are not null, and they stay valid until the call returns; a callee that kept one for
  // later would be left with a dangling pointer.
  R<v1::OpenAPIJobCreateResponse> CreateJob(const v1::OpenAPIJobCreateRequest& job,
                                            const v1::CreateAIJobOptions& o) const override {
    return resource::CreateJob(*resourceClient, &job, &o);
  }
  // The inference client encodes conf into the request body, and token ends up as the
  // "clientToken" parameter, which is sent even when empty.
  R<inf::CreateServiceResult> CreateService(const inf::ServiceConf& conf,
                                            const std::string& token) const override {
    return inferenceClient->CreateService(conf, token);
  }
  R<ds::DeleteDatasetResponse> DeleteDataset(const std::string& id) const override {
    return datasetClient->DeleteDataset(id);
  }
  // Both arguments are strings, so swapping id and version would compile without a warning; keep
  // the order, dataset first.
  R<ds::DeleteDatasetVersionResponse> DeleteDatasetVersion(
      const std::string& id, const std::string& version) const override {
    return datasetClient->DeleteDatasetVersion(id, version);
  }
  R<dev::DeleteDevInstanceResult> DeleteDevInstance(
      const dev::DeleteDevInstanceArgs& a) const override {
    return devClient->DeleteDevInstance(a);
  }
  R<v1::OpenAPIJobDeleteResponse> DeleteJob(const v1::DeleteAIJobOptions& o) const override {
    return resource::DeleteJob(*resourceClient, &o);
  }
  R<inf::DeletePodResult> DeletePod(const inf::DeletePodArgs& a) const override {
    return inferenceClient->DeletePod(a);
  }
  R<inf::DeleteServiceResult> DeleteService(const inf::DeleteServiceArgs& a) const override {
    return inferenceClient->DeleteService(a);
  }
  R<ds::DescribeDatasetResponse> DescribeDataset(const std::string& id) const override {
    return datasetClient->DescribeDataset(id);
  }
  R<ds::DescribeDatasetVersionResponse> DescribeDatasetVersion(
      const std::string& id, const std::string& version) const override {
    return datasetClient->DescribeDatasetVersion(id, version);
  }
  R<ds::DescribeDatasetVersionsResponse> DescribeDatasetVersions(
      const std::string& id, const ds::DescribeDatasetVersionsOptions& o) const override {
    return datasetClient->DescribeDatasetVersions(id, o);
  }
  R<ds::DescribeDatasetsResponse> DescribeDatasets(
      const ds::DescribeDatasetsOptions& o) const override {
    return datasetClient->DescribeDatasets(o);
  }
  R<dev::DevInstanceImagePackJobDetailResult> DevInstanceImagePackJobDetail(
      const dev::DevInstanceImagePackJobDetailArgs& a) const override {
    return devClient->DevInstanceImagePackJobDetail(a);
  }
  R<v1::FileUploaderResponse> FileUpload(const v1::FileUploadRequest& r) const override {
    return resource::FileUpload(*resourceClient, &r);
  }
  R<v1::OpenAPIGetJobResponse> GetJob(const v1::GetAIJobOptions& o) const override {
    return resource::GetJob(*resourceClient, &o);
  }
  R<v1::JobNodesListResponse> GetJobNodesList(const v1::GetJobNodesListOptions& o) const override {
    return resource::GetJobNodesList(*resourceClient, &o);
  }
  R<v1::GetPodEventsResponse> GetPodEvents(const v1::GetPodEventsRequest& r) const override {
    return resource::GetPodEvents(*resourceClient, &r);
  }
  R<v1::GetPodLogResponse> GetPodLogs(const v1::GetPodLogsRequest& r) const override {
    return resource::GetPodLogs(*resourceClient, &r);
  }
  // The pool comes before the queue here and in the call below. Both are strings, so the compiler
  // cannot catch an exchange.
  R<v1::GetQueuesResponse> GetQueue(const std::string& pool,
                                    const std::string& queue) const override {
    return resource::GetQueue(*resourceClient, pool, queue);
  }
  R<v1::GetResourcePoolResponse> GetResourcePool(const std::string& pool) const override {
    return resource::GetResourcePool(*resourceClient, pool);
  }
  // Named after a task, but it takes and returns the job event records.
  R<v1::GetJobEventsResponse> GetTaskEvent(const v1::GetJobEventsRequest& r) const override {
    return resource::GetTaskEvent(*resourceClient, &r);
  }
  R<v1::GetTaskMetricsResponse> GetTaskMetrics(const v1::GetTaskMetricsRequest& r) const override {
    return resource::GetTaskMetrics(*resourceClient, &r);
  }
  R<v1::GetWebShellURLResponse> GetWebSSHUrl(const v1::GetWebShellURLRequest& r) const override {
    return resource::GetWebSSHUrl(*resourceClient, &r);
  }
  R<inf::ListChangeResult> ListChange(const inf::ListChangeArgs& a) const override {
    return inferenceClient->ListChange(a);
  }
  R<dev::ListDevInstanceResult> ListDevInstance(const dev::ListDevInstanceArgs& a) const override {
    return devClient->ListDevInstance(a);
  }
  R<dev::ListDevInstanceEventResult> ListDevInstanceEvent(
      const dev::ListDevInstanceEventArgs& a) const override {
    return devClient->ListDevInstanceEvent(a);
  }
  R<v1::OpenAPIJobListResponse> ListJobs(const v1::OpenAPIJobListRequest& r) const override {
    return resource::ListJobs(*resourceClient, &r);
  }
  // Unlike ListJobs, the rows go into a page that the caller owns, and the return value carries
  // just success or the error. The page must outlive the call, and its contents should be used
  // only after checking the status.
  util::Status ListJobsInto(const v1::OpenAPIJobListRequest& r,
                            v1::JobListRowsResponse& page) const override {
    return resource::ListJobsInto(*resourceClient, &r, page);
  }
  R<v1::ListNodeByResourcePoolResponse> ListNodeByResourcePoolID(
      const std::string& pool, const v1::ListResourcePoolNodeRequest& r) const override {
    return resource::ListNodeByResourcePoolID(*resourceClient, pool, &r);
  }
  R<inf::ListPodResult> ListPod(const inf::ListPodArgs& a) const override {
    return inferenceClient->ListPod(a);
  }
  R<inf::ListPodGroupsResult> ListPodGroups(const inf::ListPodGroupsArgs& a) const override {
    return inferenceClient->ListPodGroups(a);
  }
  // The request is a non-const reference, unlike in most operations here, and its address is
  // passed on as such. The callee is therefore able to change the caller's record, and a temporary
  // or const request does not compile.
  R<v1::ListQueuesResponse> ListQueue(const std::string& pool,
                                      v1::ListQueueRequest& r) const override {
    return resource::ListQueue(*resourceClient, pool, &r);
  }
  // Takes a modifiable request for the same reason as ListQueue, so do not count on the record
  // being unchanged afterwards.
  R<v1::ListResourcePoolResponse> ListResourcePool(v1::ListResourcePoolRequest& r) const override {
    return resource::ListResourcePool(*resourceClient, &r);
  }
  R<inf::ListServiceResult> ListService(const inf::ListServiceArgs& a) const override {
    return inferenceClient->ListService(a);
  }
  R<inf::ListServiceStatsResult> ListServiceStats(
      const inf::ListServiceStatsArgs& a) const override {
    return inferenceClient->ListServiceStats(a);
  }
  R<ds::ModifyDatasetResponse> ModifyDataset(const std::string& id,
                                             const ds::ModifyDatasetRequest& r) const override {
    return datasetClient->ModifyDataset(id, r);
  }
  R<inf::PubAccessResult> PubAccess(const inf::PubAccessArgs& a) const override {
    return inferenceClient->PubAccess(a);
  }
  R<dev::QueryDevInstanceDetailResult> QueryDevInstanceDetail(
      const dev::QueryDevInstanceDetailArgs& a) const override {
    return devClient->QueryDevInstanceDetail(a);
  }
  R<inf::ScaleServiceResult> ScaleService(const inf::ScaleServiceArgs& a) const override {
    return inferenceClient->ScaleService(a);
  }
  R<inf::ServiceDetailsResult> ServiceDetails(const inf::ServiceDetailsArgs& a) const override {
    return inferenceClient->ServiceDetails(a);
  }
  R<dev::StartDevInstanceResult> StartDevInstance(
      const dev::StartDevInstanceArgs& a) const override {
    return devClient->StartDevInstance(a);
  }
  R<dev::StopDevInstanceResult> StopDevInstance(const dev::StopDevInstanceArgs& a) const override {
    return devClient->StopDevInstance(a);
  }
  R<v1::OpenAPIJobStopResponse> StopJob(const v1::StopAIJobOptions& o) const override {
    return resource::StopJob(*resourceClient, &o);
  }
  R<dev::TimedStopDevInstanceResult> TimedStopDevInstance(
      const dev::TimedStopDevInstanceArgs& a) const override {
    return devClient->TimedStopDevInstance(a);
  }
  // Shares the argument and result records of CreateDevInstance, so a change to either record
  // affects both operations.
  R<dev::CreateDevInstanceResult> UpdateDevInstance(
      const dev::CreateDevInstanceArgs& a) const override {
    return devClient->UpdateDevInstance(a);
  }
  R<v1::OpenAPIJobUpdateResponse> UpdateJob(const v1::OpenAPIJobUpdateRequest& job,
                                            const v1::UpdateAIJobOptions& o) const override {
    return resource::UpdateJob(*resourceClient, &job, &o);
  }
  // The configuration is part of the argument record here, whereas CreateService takes it as a
  // separate parameter.
  R<inf::UpdateServiceResult> UpdateService(const inf::UpdateServiceArgs& a) const override {
    return inferenceClient->UpdateService(a);
  }
};

}  // namespace

// Creates the clients in the order resource, inference, dev, dataset and stops at the first error,
// which is returned as it is. The clients made up to then are released together with c, so a
// caller never receives a partly filled object. For example, if the dev client fails, the dataset
// client is not attempted and the resource and inference clients are dropped.
util::Result<std::shared_ptr<Interface>> NewClient(const std::string& accessKeyId,
                                                   const std::string& secretKey,
                                                   const std::string& endpoint,
                                                   const Endpoints& fixed) {
  auto c = std::make_shared<Client>();
  // This factory already yields a shared pointer, so the result goes straight into the field; the
  // dataset client below works the same way.
  VOKT_ASSIGN_OR_RETURN(c->resourceClient,
                        resource::NewClient(accessKeyId, secretKey, endpoint, fixed));
  // The inference and dev factories yield the client by value, so each is held in a local first
  // and then moved into a shared object. The local is moved from after that and must not be used
  // again.
  VOKT_ASSIGN_OR_RETURN(auto inference, inf::NewClient(accessKeyId, secretKey, endpoint, fixed));
  c->inferenceClient = std::make_shared<inf::Client>(std::move(inference));
  VOKT_ASSIGN_OR_RETURN(auto development, dev::NewClient(accessKeyId, secretKey, endpoint, fixed));
  c->devClient = std::make_shared<dev::Client>(std::move(development));
  VOKT_ASSIGN_OR_RETURN(c->datasetClient,
                        dataset::NewClient(accessKeyId, secretKey, endpoint, fixed));
  // Converts to the base pointer explicitly, because the result type holds an Interface pointer.
  // Moving c passes on its ownership without another reference, and the object is still destroyed
  // as the Client that make_shared created.
  return std::shared_ptr<Interface>(std::move(c));
}

}  // namespace services::vokt
