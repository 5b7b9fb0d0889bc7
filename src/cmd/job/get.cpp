#include "cmd/job/job.hpp"
#include "cmd/job/table.hpp"
#include "cmd/shared/resolve.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/interface.hpp"

namespace vokt::cmd::job {

namespace api = services::vokt::api::v1;

namespace {

// What the three job-id commands share: the id, the resolved pool and queue, and the facade.
struct JobTarget {
  std::string jobID, poolID, queueID;
  std::shared_ptr<services::vokt::Interface> client;
};

// The flags of get, stop and delete (get adds --pods and --status), their arguments (the job id
// first) and the group's --queue.
struct JobIdOptions {
  std::vector<std::string> args;
  std::string queue;
  std::string pool;
  bool pods = false;
  bool status = false;
};

using JobIdRun = util::Status (*)(Context& c, const JobIdOptions& o, cli::Io& io);

util::Result<JobTarget> ResolveJobTarget(Context& c, const JobIdOptions& o) {
  if (o.args.empty()) return util::Fail("job ID is required");
  JobTarget t;
  t.jobID = o.args[0];
  VOKT_ASSIGN_OR_RETURN(t.poolID, getPoolID(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  t.client = client;
  VOKT_ASSIGN_OR_RETURN(t.queueID, GetQueueID(c, o.queue));
  return t;
}

std::unique_ptr<cli::Command> JobIdCommand(Context& c, const JobOptions& group, const char* use,
                                           const char* text, JobIdRun run) {
  auto cmd = std::make_unique<cli::Command>(use, text);
  cmd->Long = text;
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<JobIdOptions>();
  cmd->Flags().String("pool", 'p', "", "资源池ID", &o.pool);
  cmd->Run = [&c, &group, &o, run](cli::RunContext& rc) {
    o.args = rc.args;
    o.queue = group.queue;
    return run(c, o, rc.io);
  };
  return cmd;
}

void PrintStatusTable(std::ostream& out, const api::OpenAPIGetJobResponseResult& j) {
  printAlignedTable(
      out,
      {"name", "priority", "idleTask", "pool/queue", "replicas", "status", "runningAt",
       "scheduledAt", "createdAt"},
      {{j.Name, j.Priority, j.IdleTask ? "true" : "false", j.ResourcePoolID + "/" + j.Queue,
        std::to_string(j.Replicas), j.Status, j.RunningAt, j.ScheduledAt, j.CreatedAt}});
}

util::Status runGet(Context& c, const JobIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto t, ResolveJobTarget(c, o));
  VOKT_ASSIGN_OR_RETURN(
      auto job,
      t.client->GetJob({.JobID = t.jobID, .ResourcePoolID = t.poolID, .QueueID = t.queueID}),
      "failed to get job details");
  if (o.status) {
    PrintStatusTable(io.out, job.Result.OpenAPIGetJobResponseResult);
    return {};
  }
  api::OpenAPIGetJobDetailResponseResult detail = job.Result;
  auto& advanced = detail.OpenAPIGetJobResponseResult.AdvancedSettings;
  if (advanced && !advanced->RedisPassword.empty()) advanced->RedisPassword = "******";
  VOKT_ASSIGN_OR_RETURN(auto yaml, codec::yaml::Encode(detail), "failed to marshal job details");
  io.out << yaml << "\n";
  io.out << "\nJob Details URL: " << c.Settings().consoleBaseUrl << "/vokt/#/job/detail/" << t.jobID
         << "?poolId=" << t.poolID << "\n";
  return {};
}

util::Status runStop(Context& c, const JobIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto t, ResolveJobTarget(c, o));
  VOKT_TRY(t.client->StopJob({.JobID = t.jobID, .ResourcePoolID = t.poolID, .QueueID = t.queueID}),
           "failed to stop job");
  io.out << "job " << t.jobID << " has been stopped successfully\n";
  return {};
}

util::Status runDelete(Context& c, const JobIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto t, ResolveJobTarget(c, o));
  VOKT_TRY(
      t.client->DeleteJob({.JobID = t.jobID, .ResourcePoolID = t.poolID, .QueueID = t.queueID}),
      "failed to delete job");
  io.out << "Job " << t.jobID << " in " << t.poolID << " was deleted\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> getCmd(Context& c, const JobOptions& group) {
  auto cmd = JobIdCommand(c, group, "get", "获取指定训练任务的详细信息。", runGet);
  auto& o = cmd->Options<JobIdOptions>();
  cmd->Flags().Bool("pods", 0, false, "是否展示作业的实例信息", &o.pods);
  cmd->Flags().Bool("status", 's', false, "显示任务状态简要信息", &o.status);
  return cmd;
}

std::unique_ptr<cli::Command> stopCmd(Context& c, const JobOptions& group) {
  return JobIdCommand(c, group, "stop", "停止指定的训练任务。", runStop);
}

std::unique_ptr<cli::Command> deleteCmd(Context& c, const JobOptions& group) {
  return JobIdCommand(c, group, "delete", "删除指定的训练任务。", runDelete);
}

}  // namespace vokt::cmd::job
