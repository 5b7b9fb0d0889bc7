#include <cstdint>
#include <string_view>

#include "cmd/job/job.hpp"
#include "cmd/job/table.hpp"
#include "cmd/shared/pager.hpp"
#include "cmd/shared/resolve.hpp"
#include "services/vokt/interface.hpp"
#include "util/text.hpp"

namespace vokt::cmd::job {

namespace api = services::vokt::api::v1;

namespace {

struct jobListOptions {
  int64_t pageNo = 1;
  int64_t pageSize = 100;
  std::string orderBy = "createdAt";
  std::string order = "desc";
  std::string queueID;
  std::string poolID;
  std::string name;
};

void displayJobs(std::ostream& out, const std::vector<api::JobListRow>& jobs) {
  printAlignedRows(out, {"NAME", "JOB_ID", "FRAMEWORK", "STATUS", "IDLE_TASK", "CREATED_AT"},
                   jobs.size(), [&](size_t i, std::string_view* cells) {
                     const api::JobListRow& j = jobs[i];
                     cells[0] = j.Name;
                     cells[1] = j.JobID;
                     cells[2] = j.JobFramework;
                     cells[3] = j.Status;
                     cells[4] = j.IdleTask ? "true" : "false";
                     cells[5] = j.CreatedAt;
                   });
}

util::Status handleJobListCommand(services::vokt::Interface& client, const jobListOptions& opts,
                                  const std::string& poolID, const std::string& queueID,
                                  cli::Io& io) {
  // One answer serves every turn: read afresh each time, it keeps the room its list made.
  api::JobListRowsResponse answer;
  auto fetch = [&](int64_t pageNo) -> util::Result<int64_t> {
    api::OpenAPIJobListRequest req;
    req.ResourcePoolID = poolID;
    req.Queue = queueID;
    req.Order = opts.order;
    req.OrderBy = opts.orderBy;
    req.PageNo = pageNo;
    req.PageSize = opts.pageSize;
    VOKT_TRY(client.ListJobsInto(req, answer), "failed to list jobs");
    return answer.Result.Total;
  };
  int64_t pageNo = opts.pageNo;
  return RunPager(io, kJobListPager, pageNo, opts.pageSize, fetch,
                  [&](std::ostream& out) { displayJobs(out, answer.Result.Jobs); });
}

util::Status runList(Context& c, const jobListOptions& o, cli::Io& io) {
  if (o.pageSize < 1) {
    return util::Failf("pageSize must be greater than 0, current value: {}", o.pageSize);
  }
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.poolID));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queueID));
  return handleJobListCommand(*client, o, pool, queue, io);
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("list", "列出所有的训练任务。");
  cmd->Long = "列出所有的训练任务。";
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<jobListOptions>();
  auto& f = cmd->Flags();
  f.String("pool", 'p', "", "资源池ID", &o.poolID);
  f.String("name", 'n', "", "任务名称关键字", &o.name);
  f.Int64("page", 0, 1, "页码", &o.pageNo);
  f.Int64("size", 0, 100, "每页显示数量", &o.pageSize);
  f.String("order-by", 'o', "createdAt", "排序字段", &o.orderBy);
  f.String("order", 0, "desc", "排序方式(asc/desc)", &o.order);
  f.String("queue", 'q', "", "队列ID", &o.queueID);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runList(c, o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::job
