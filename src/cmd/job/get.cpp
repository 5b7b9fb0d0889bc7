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

// The flags of get, stop and delete (get adds --pods and --status).
struct JobIdOptions {
  std::string pool;
  bool pods = false;
  bool status = false;
};

util::Result<JobTarget> ResolveJobTarget(Context& c, const JobOptions& group, cli::RunContext& rc) {
  if (rc.args.empty()) return util::Fail("job ID is required");
  JobTarget t;
  t.jobID = rc.args[0];
  VOKT_ASSIGN_OR_RETURN(t.poolID, getPoolID(c, rc.cmd.Options<JobIdOptions>().pool));
  auto client = c.Platform();
  if (!client) return util::Failf("failed to create client: {}", client.error().message());
  t.client = *client;
  VOKT_ASSIGN_OR_RETURN(t.queueID, GetQueueID(c, group.queue));
  return t;
}

std::unique_ptr<cli::Command> JobIdCommand(const char* use, const char* text) {
  auto cmd = std::make_unique<cli::Command>(use, text);
  cmd->Long = text;
  cmd->Args = cli::AnyArgs();
  cmd->Flags().String("pool", 'p', "", "资源池ID", &cmd->Options<JobIdOptions>().pool);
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

}  // namespace

std::unique_ptr<cli::Command> getCmd(Context& c, const JobOptions& group) {
  auto cmd = JobIdCommand("get", "获取指定训练任务的详细信息。");
  auto& o = cmd->Options<JobIdOptions>();
  cmd->Flags().Bool("pods", 0, false, "是否展示作业的实例信息", &o.pods);
  cmd->Flags().Bool("status", 's', false, "显示任务状态简要信息", &o.status);
  Context* ctx = &c;
  const JobOptions* g = &group;
  cmd->Run = [ctx, g](cli::RunContext& rc) -> util::Status {
    const JobIdOptions& o = rc.cmd.Options<JobIdOptions>();
    VOKT_ASSIGN_OR_RETURN(auto t, ResolveJobTarget(*ctx, *g, rc));
    auto job =
        t.client->GetJob({.JobID = t.jobID, .ResourcePoolID = t.poolID, .QueueID = t.queueID});
    if (!job) return util::Failf("failed to get job details: {}", job.error().message());
    if (o.status) {
      PrintStatusTable(rc.io.out, job->Result.OpenAPIGetJobResponseResult);
      return {};
    }
    api::OpenAPIGetJobDetailResponseResult detail = job->Result;
    auto& advanced = detail.OpenAPIGetJobResponseResult.AdvancedSettings;
    if (advanced && !advanced->RedisPassword.empty()) advanced->RedisPassword = "******";
    auto yaml = codec::yaml::Encode(detail);
    if (!yaml) return util::Failf("failed to marshal job details: {}", yaml.error().message());
    rc.io.out << *yaml << "\n";
    rc.io.out << "\nJob Details URL: " << ctx->Settings().consoleBaseUrl << "/vokt/#/job/detail/"
              << t.jobID << "?poolId=" << t.poolID << "\n";
    return {};
  };
  return cmd;
}

std::unique_ptr<cli::Command> stopCmd(Context& c, const JobOptions& group) {
  auto cmd = JobIdCommand("stop", "停止指定的训练任务。");
  Context* ctx = &c;
  const JobOptions* g = &group;
  cmd->Run = [ctx, g](cli::RunContext& rc) -> util::Status {
    VOKT_ASSIGN_OR_RETURN(auto t, ResolveJobTarget(*ctx, *g, rc));
    auto r =
        t.client->StopJob({.JobID = t.jobID, .ResourcePoolID = t.poolID, .QueueID = t.queueID});
    if (!r) return util::Failf("failed to stop job: {}", r.error().message());
    rc.io.out << "job " << t.jobID << " has been stopped successfully\n";
    return {};
  };
  return cmd;
}

std::unique_ptr<cli::Command> deleteCmd(Context& c, const JobOptions& group) {
  auto cmd = JobIdCommand("delete", "删除指定的训练任务。");
  Context* ctx = &c;
  const JobOptions* g = &group;
  cmd->Run = [ctx, g](cli::RunContext& rc) -> util::Status {
    VOKT_ASSIGN_OR_RETURN(auto t, ResolveJobTarget(*ctx, *g, rc));
    auto r =
        t.client->DeleteJob({.JobID = t.jobID, .ResourcePoolID = t.poolID, .QueueID = t.queueID});
    if (!r) return util::Failf("failed to delete job: {}", r.error().message());
    rc.io.out << "Job " << t.jobID << " in " << t.poolID << " was deleted\n";
    return {};
  };
  return cmd;
}

}  // namespace vokt::cmd::job
