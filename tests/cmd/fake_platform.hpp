// A recording fake of the platform facade for in-process command tests. Every call is recorded
// with a copy of its arguments; a test scripts the reply of the operations it needs with On, and
// every other operation fails with "not faked: <name>". ListJobsInto takes its rows from the
// ListJobs reply, recorded as "ListJobs". Safe to call from several threads (batch job creation
// calls it from one task per file).
//
//   auto fake = std::make_shared<RecordingPlatform>();
//   fake->On<v1::OpenAPIJobListResponse, v1::OpenAPIJobListRequest>(
//       "ListJobs", [](const v1::OpenAPIJobListRequest&) { return v1::OpenAPIJobListResponse{}; });
//   ... run the command ...
//   auto [req] = fake->Last<v1::OpenAPIJobListRequest>("ListJobs");
#pragma once

#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "services/vokt/interface.hpp"

namespace testsupport {
namespace platform_fake {

namespace v1 = services::vokt::api::v1;
namespace ds = services::vokt::api::v2;
namespace inf = services::vokt::inference::v2;
namespace dev = services::vokt::dev;

// The macro-built overrides funnel into Handle, which appends to calls_ and looks up replies_ by
// operation name. On fills replies_, while Names and Last read calls_. Replies and arguments are
// held as std::any, so their types are checked at run time: On and Last must be given the
// operation's exact value types, without const or reference.
class RecordingPlatform final : public services::vokt::Interface {
 public:
  // Res and Args must be spelled out, since type_identity_t keeps the reply out of template
  // deduction. That is also what lets a plain lambda convert to the std::function. For CreateJob
  // the arguments are the response type, v1::OpenAPIJobCreateRequest and v1::CreateAIJobOptions,
  // in the order of its parameters.
  template <class Res, class... Args>
  void On(const std::string& name,
          std::type_identity_t<std::function<util::Result<Res>(const Args&...)>> reply) {
    // Replies may be scripted while other threads call operations, so the map is changed only
    // under the lock.
    std::lock_guard lock(mu_);
    // The any holds exactly std::function<util::Result<Res>(const Args&...)>, the type Handle
    // casts back to. Scripting the same name again replaces the earlier reply. Wrong types are not
    // noticed here but at the first call of the operation.
    replies_[name] = std::move(reply);
  }

  // The operations called, in order.
  std::vector<std::string> Names() const {
    // The names are copied out under the lock, so the caller gets a snapshot that later calls do
    // not change.
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.name);
    return out;
  }
  // The arguments of the last call of `name` (it must have been called with these types).
  template <class... Args>
  std::tuple<Args...> Last(const std::string& name) const {
    std::lock_guard lock(mu_);
    // The search runs from the newest call backwards, so the first match is the last call of that
    // name.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
      // The cast returns a copy of the tuple, which stays valid after the lock is released. Args
      // must match the recorded types exactly, otherwise std::any_cast throws std::bad_any_cast.
      if (it->name == name) return std::any_cast<std::tuple<Args...>>(it->args);
    }
    // An operation that was not called throws, so a test using structured bindings stops here
    // instead of reading arguments that do not exist.
    throw std::runtime_error("not called: " + name);
  }

// The parameter types are written as in the interface, and override makes the build fail when the
// two differ. #Name turns the method name into the key used by On, Last and Names. Handle deduces
// plain value types from the references, so ListResourcePool, which takes a non-const reference,
// is still recorded as a v1::ListResourcePoolRequest.
#define VOKT_FAKE_1(Res, Name, A) \
  util::Result<Res> Name(A a) const override { return Handle<Res>(#Name, a); }
// The same for operations of two arguments, which are recorded as a tuple of two values in
// parameter order.
#define VOKT_FAKE_2(Res, Name, A, B) \
  util::Result<Res> Name(A a, B b) const override { return Handle<Res>(#Name, a, b); }
  // clang-format off
  VOKT_FAKE_1(inf::BlockPodResult, BlockPod, const inf::BlockPodArgs&)
  VOKT_FAKE_1(inf::ChangeDetailResult, ChangeDetail, const inf::ChangeDetailArgs&)
  VOKT_FAKE_1(ds::CreateDatasetResponse, CreateDataset, const ds::CreateDatasetRequest&)
  VOKT_FAKE_2(ds::CreateDatasetVersionResponse, CreateDatasetVersion, const std::string&, const ds::CreateDatasetVersionRequest&)
  VOKT_FAKE_1(dev::CreateDevInstanceResult, CreateDevInstance, const dev::CreateDevInstanceArgs&)
  VOKT_FAKE_1(dev::CreateDevInstanceImagePackJobResult, CreateDevInstanceImagePackJob, const dev::CreateDevInstanceImagePackJobArgs&)
  VOKT_FAKE_2(v1::OpenAPIJobCreateResponse, CreateJob, const v1::OpenAPIJobCreateRequest&, const v1::CreateAIJobOptions&)
  VOKT_FAKE_2(inf::CreateServiceResult, CreateService, const inf::ServiceConf&, const std::string&)
  VOKT_FAKE_1(ds::DeleteDatasetResponse, DeleteDataset, const std::string&)
  VOKT_FAKE_2(ds::DeleteDatasetVersionResponse, DeleteDatasetVersion, const std::string&, const std::string&)
  VOKT_FAKE_1(dev::DeleteDevInstanceResult, DeleteDevInstance, const dev::DeleteDevInstanceArgs&)
  VOKT_FAKE_1(v1::OpenAPIJobDeleteResponse, DeleteJob, const v1::DeleteAIJobOptions&)
  VOKT_FAKE_1(inf::DeletePodResult, DeletePod, const inf::DeletePodArgs&)
  VOKT_FAKE_1(inf::DeleteServiceResult, DeleteService, const inf::DeleteServiceArgs&)
  VOKT_FAKE_1(ds::DescribeDatasetResponse, DescribeDataset, const std::string&)
  VOKT_FAKE_2(ds::DescribeDatasetVersionResponse, DescribeDatasetVersion, const std::string&, const std::string&)
  VOKT_FAKE_2(ds::DescribeDatasetVersionsResponse, DescribeDatasetVersions, const std::string&, const ds::DescribeDatasetVersionsOptions&)
  VOKT_FAKE_1(ds::DescribeDatasetsResponse, DescribeDatasets, const ds::DescribeDatasetsOptions&)
  VOKT_FAKE_1(dev::DevInstanceImagePackJobDetailResult, DevInstanceImagePackJobDetail, const dev::DevInstanceImagePackJobDetailArgs&)
  VOKT_FAKE_1(v1::FileUploaderResponse, FileUpload, const v1::FileUploadRequest&)
  VOKT_FAKE_1(v1::OpenAPIGetJobResponse, GetJob, const v1::GetAIJobOptions&)
  VOKT_FAKE_1(v1::JobNodesListResponse, GetJobNodesList, const v1::GetJobNodesListOptions&)
  VOKT_FAKE_1(v1::GetPodEventsResponse, GetPodEvents, const v1::GetPodEventsRequest&)
  VOKT_FAKE_1(v1::GetPodLogResponse, GetPodLogs, const v1::GetPodLogsRequest&)
  VOKT_FAKE_2(v1::GetQueuesResponse, GetQueue, const std::string&, const std::string&)
  VOKT_FAKE_1(v1::GetResourcePoolResponse, GetResourcePool, const std::string&)
  VOKT_FAKE_1(v1::GetJobEventsResponse, GetTaskEvent, const v1::GetJobEventsRequest&)
  VOKT_FAKE_1(v1::GetTaskMetricsResponse, GetTaskMetrics, const v1::GetTaskMetricsRequest&)
  VOKT_FAKE_1(v1::GetWebShellURLResponse, GetWebSSHUrl, const v1::GetWebShellURLRequest&)
  VOKT_FAKE_1(inf::ListChangeResult, ListChange, const inf::ListChangeArgs&)
  VOKT_FAKE_1(dev::ListDevInstanceResult, ListDevInstance, const dev::ListDevInstanceArgs&)
  VOKT_FAKE_1(dev::ListDevInstanceEventResult, ListDevInstanceEvent, const dev::ListDevInstanceEventArgs&)
  VOKT_FAKE_1(v1::OpenAPIJobListResponse, ListJobs, const v1::OpenAPIJobListRequest&)
  VOKT_FAKE_2(v1::ListNodeByResourcePoolResponse, ListNodeByResourcePoolID, const std::string&, const v1::ListResourcePoolNodeRequest&)
  VOKT_FAKE_1(inf::ListPodResult, ListPod, const inf::ListPodArgs&)
  VOKT_FAKE_1(inf::ListPodGroupsResult, ListPodGroups, const inf::ListPodGroupsArgs&)
  VOKT_FAKE_2(v1::ListQueuesResponse, ListQueue, const std::string&, v1::ListQueueRequest&)
  VOKT_FAKE_1(v1::ListResourcePoolResponse, ListResourcePool, v1::ListResourcePoolRequest&)
  VOKT_FAKE_1(inf::ListServiceResult, ListService, const inf::ListServiceArgs&)
  VOKT_FAKE_1(inf::ListServiceStatsResult, ListServiceStats, const inf::ListServiceStatsArgs&)
  VOKT_FAKE_2(ds::ModifyDatasetResponse, ModifyDataset, const std::string&, const ds::ModifyDatasetRequest&)
  VOKT_FAKE_1(inf::PubAccessResult, PubAccess, const inf::PubAccessArgs&)
  VOKT_FAKE_1(dev::QueryDevInstanceDetailResult, QueryDevInstanceDetail, const dev::QueryDevInstanceDetailArgs&)
  VOKT_FAKE_1(inf::ScaleServiceResult, ScaleService, const inf::ScaleServiceArgs&)
  VOKT_FAKE_1(inf::ServiceDetailsResult, ServiceDetails, const inf::ServiceDetailsArgs&)
  VOKT_FAKE_1(dev::StartDevInstanceResult, StartDevInstance, const dev::StartDevInstanceArgs&)
  VOKT_FAKE_1(dev::StopDevInstanceResult, StopDevInstance, const dev::StopDevInstanceArgs&)
  VOKT_FAKE_1(v1::OpenAPIJobStopResponse, StopJob, const v1::StopAIJobOptions&)
  VOKT_FAKE_1(dev::TimedStopDevInstanceResult, TimedStopDevInstance, const dev::TimedStopDevInstanceArgs&)
  VOKT_FAKE_1(dev::CreateDevInstanceResult, UpdateDevInstance, const dev::CreateDevInstanceArgs&)
  VOKT_FAKE_2(v1::OpenAPIJobUpdateResponse, UpdateJob, const v1::OpenAPIJobUpdateRequest&, const v1::UpdateAIJobOptions&)
  VOKT_FAKE_1(inf::UpdateServiceResult, UpdateService, const inf::UpdateServiceArgs&)
  // clang-format on
#undef VOKT_FAKE_1
#undef VOKT_FAKE_2

  util::Status ListJobsInto(const v1::OpenAPIJobListRequest& r,
                            v1::JobListRowsResponse& page) const override {
    // Going through ListJobs means one scripted reply serves both operations. If that reply is an
    // error, it is returned before the page is touched.
    VOKT_ASSIGN_OR_RETURN(auto full, ListJobs(r));
    page.Result.Total = full.Result.Total;
    // The rows are appended below, so a page that is reused for a second call must be emptied
    // first.
    page.Result.Jobs.clear();
    // The loop takes a non-const reference because the strings are moved out of the local answer.
    // Only the six fields of a row are carried over; whatever else the job holds is dropped.
    for (v1::OpenAPIGetJobResponseResult& job : full.Result.Jobs) {
      page.Result.Jobs.push_back({.Name = std::move(job.Name),
                                  .JobID = std::move(job.JobID),
                                  .JobFramework = std::move(job.JobFramework),
                                  .Status = std::move(job.Status),
                                  .CreatedAt = std::move(job.CreatedAt),
                                  .IdleTask = job.IdleTask});
    }
    return util::Ok();
  }

 private:
  // One recorded call. The any holds a std::tuple of the argument values, whose types are known
  // again only when Last names them.
  struct Call {
    std::string name;
    std::any args;
  };

  // Records the call first, then looks for a reply, and runs it last. A call without a reply is
  // therefore recorded too, and a test can check it although the operation failed.
  template <class Res, class... Args>
  util::Result<Res> Handle(const char* name, const Args&... args) const {
    // The reply is copied out of the map so that it can run after the lock is released.
    std::function<util::Result<Res>(const Args&...)> reply;
    {
      std::lock_guard lock(mu_);
      // make_tuple copies the arguments, so the record does not depend on the caller's objects
      // living on. With several threads, the order of calls_ is the order in which they took the
      // lock.
      calls_.push_back({name, std::make_tuple(args...)});
      if (auto it = replies_.find(name); it != replies_.end()) {
        // A reply scripted with other types than this operation uses makes the cast throw
        // std::bad_any_cast, so the mistake surfaces as an exception and not as a failed Result.
        reply = std::any_cast<std::function<util::Result<Res>(const Args&...)>>(it->second);
      }
    }
    if (!reply) return util::Fail(std::string("not faked: ") + name);
    // The reply runs without the lock. The mutex is not recursive, so a reply that called the fake
    // again would otherwise lock it twice. In return, replies may run on several threads at once,
    // and one that changes captured state must guard it itself.
    return reply(args...);
  }

  // Guards calls_ and replies_. It is mutable, like calls_, because the operations of the
  // interface are const and still have to record.
  mutable std::mutex mu_;
  mutable std::vector<Call> calls_;
  // Scripted replies by operation name, each a std::function wrapped in an any. Only On changes
  // the map.
  std::map<std::string, std::any> replies_;
};

}  // namespace platform_fake

using platform_fake::RecordingPlatform;

}  // namespace testsupport
