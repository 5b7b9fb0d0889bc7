/*
 * Fetches an existing job, turns it into a request for a new one and saves that as JSON under
 * workspace/vokt. The command collects its arguments and the group's queue at run time, then
 * runExport resolves the pool, client and queue and loads the job. buildExportJobReq picks one of
 * two forms by framework, a role map for Ray jobs and an ordinary create request for the rest,
 * with small helpers adjusting the name, priority and datasources. The encoder and the choice of
 * file mode both look at which form is held. The field table at the end fixes the JSON keys of the
 * Ray form.
 */
#include "cmd/job/export.hpp"

#include <cstdint>

#include "cmd/job/framework.hpp"
#include "cmd/job/job.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/json.hpp"
#include "services/vokt/interface.hpp"
#include "util/decimal.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::job {

namespace {

// A relative path, so the files land below the directory the command is run from.
constexpr const char* kExportDir = "workspace/vokt";

// Only one prefix is removed: "job.job.x" becomes "job.x". The result is a view into the caller's
// characters, which is why both callers copy it into a string of their own.
std::string_view withoutJobPrefix(std::string_view name) {
  if (name.starts_with("job.")) name.remove_prefix(4);
  return name;
}

// The part of a spec every exported role copies from the job: command, image, resources, RDMA
// and privilege, with the role's own replica count.
v1::OpenAPIAIJobSpec exportedSpec(const v1::OpenAPIGetJobResponseResult& j, int32_t replicas) {
  // Envs and HostNetwork are left at their defaults here, so each caller decides whether the role
  // receives them.
  v1::OpenAPIAIJobSpec spec;
  spec.Command = j.Command;
  spec.Image = j.Image;
  spec.Resources = j.Resources;
  spec.EnableRDMA = j.EnableRDMA;
  spec.Privileged = j.Privileged;
  spec.Replicas = replicas;
  return spec;
}

// The roles of a Ray job: the head alone (with the job's variables), and the other replicas as
// one worker role (without them).
std::map<std::string, v1::OpenAPIAIJobSpec> rayRoles(const v1::OpenAPIGetJobResponseResult& j) {
  std::map<std::string, v1::OpenAPIAIJobSpec> roles;
  v1::OpenAPIAIJobSpec head = exportedSpec(j, 1);
  head.Envs = j.Envs;
  roles["Head"] = std::move(head);
  // The job's count includes the head: 4 replicas become one head and a worker role of 3, while a
  // count of 1 yields the head alone.
  if (j.Replicas > 1) roles["Worker"] = exportedSpec(j, j.Replicas - 1);
  return roles;
}

}  // namespace

// The number is read from the text between the first and second "copy", and everything from the
// second one on is dropped: "acopy2copy5" becomes "acopy3". Text there that is not a number
// restarts the count at 1.
std::string generateCopyName(std::string_view name) {
  const std::string rest(withoutJobPrefix(name));
  if (rest.find("copy") == std::string::npos) return rest + "copy1";
  const std::vector<std::string> pieces = util::Split(rest, "copy");
  int64_t number = 1;
  if (pieces.size() > 1) {
    // The addition is done on an unsigned value because overflowing a signed integer is undefined
    // behaviour in C++.
    if (auto n = util::ParseDecimal<int64_t>(pieces[1])) {
      // The largest number wraps round, as a fixed-width counter does.
      number = static_cast<int64_t>(static_cast<uint64_t>(*n) + 1);
    }
  }
  return pieces[0] + "copy" + std::to_string(number);
}

// The empty string works together with the OmitEmpty mark on the Ray form's priority field, which
// drops the key from the JSON.
std::string exportPriority(std::string_view priority) {
  if (priority == "lowest") return "";
  return std::string(priority);
}

std::optional<std::vector<v1::OpenAPIDatasource>> filterDatasources(
    const std::vector<v1::OpenAPIDatasource>& datasources) {
  std::optional<std::vector<v1::OpenAPIDatasource>> kept;
  for (const auto& d : datasources) {
    if (d.Type == "emptydir") continue;
    // The list is created with the first datasource that is kept, so the result is either null or
    // has at least one element.
    if (!kept) kept.emplace();
    kept->push_back(d);
  }
  return kept;
}

std::string exportFileName(std::string_view jobName) {
  std::string base(withoutJobPrefix(jobName));
  // For example, "job.a/b" gives "a_b-copy.json".
  for (char& ch : base) {
    if (ch == '/' || ch == '\\' || ch == '\0') ch = '_';
  }
  return base + "-copy.json";
}

ExportJobReq buildExportJobReq(const std::string& queue,
                               const v1::OpenAPIGetJobDetailResponseResult& detail) {
  const auto& j = detail.OpenAPIGetJobResponseResult;
  // The normalized name is used for the comparison and the Ray form is written with the fixed
  // spelling "RayJob"; other jobs keep the framework name as the platform returned it.
  if (normalizeJobFramework(j.JobFramework) == "RayJob") {
    exportRayJobReq r;
    r.Name = generateCopyName(j.Name);
    r.Queue = queue;
    r.JobFramework = "RayJob";
    // The roles carry no HostNetwork value from the job, which fits validateRayJobRequest: it
    // refuses host networking for every role.
    r.JobSpec = rayRoles(j);
    r.AdvancedSettings = j.AdvancedSettings;
    r.PreInitCommand = j.PreInitCommand;
    r.Labels = j.Labels;
    r.Priority = exportPriority(j.Priority);
    r.Datasources = filterDatasources(j.Datasources);
    r.PortConfigs = detail.PortConfigs;
    r.IdleTask = j.IdleTask;
    return r;
  }
  v1::OpenAPIJobCreateRequest r;
  r.Name = generateCopyName(j.Name);
  // The copy goes to the queue passed in by the caller, not to one read from the job's details.
  r.Queue = queue;
  r.JobFramework = j.JobFramework;
  v1::OpenAPIAIJobSpec spec = exportedSpec(j, j.Replicas);
  spec.Envs = j.Envs;
  spec.HostNetwork = j.HostNetwork;
  r.JobSpec = v1::jobSpec(std::move(spec));
  r.FaultTolerance = j.EnableFaultTolerance;
  r.Labels = j.Labels;
  r.Priority = exportPriority(j.Priority);
  r.Datasources = filterDatasources(j.Datasources);
  r.FaultToleranceArgs = j.FaultToleranceArgs;
  r.EnableHvnq = j.EnableHvnq;
  // Port settings sit on the detail record itself, beside the nested job result that supplies the
  // other fields.
  r.PortConfigs = detail.PortConfigs;
  r.IdleTask = j.IdleTask;
  return r;
}

util::Result<std::string> EncodeExportJobReq(const ExportJobReq& req) {
  // The variant has just two alternatives, so once the Ray form is ruled out the std::get below
  // finds the ordinary request.
  if (const auto* ray = std::get_if<exportRayJobReq>(&req)) {
    return codec::json::EncodeIndented(*ray);
  }
  return v1::EncodeJobCreateRequest(std::get<v1::OpenAPIJobCreateRequest>(req), true);
}

// Only the Ray form is tested because buildExportJobReq copies AdvancedSettings, and with it the
// Redis password, into that form alone.
bool CarriesPassword(const ExportJobReq& req) {
  const auto* ray = std::get_if<exportRayJobReq>(&req);
  return ray != nullptr && ray->AdvancedSettings && !ray->AdvancedSettings->RedisPassword.empty();
}

namespace {

// The flag of `job export`, its arguments (the job id first) and the group's --queue.
struct ExportOptions {
  std::vector<std::string> args;
  std::string queue;
  std::string pool;
};

util::Status runExport(Context& c, const ExportOptions& o, cli::Io& io) {
  // The first argument is the job ID; further ones are accepted by the command and ignored.
  if (o.args.empty()) return util::Fail("job ID is required");
  const std::string& jobID = o.args[0];
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));
  VOKT_ASSIGN_OR_RETURN(auto job,
                        client->GetJob({.JobID = jobID, .ResourcePoolID = pool, .QueueID = queue}),
                        "failed to get job details");

  // The same queue serves for looking up the job and as the target of the copy.
  const ExportJobReq req = buildExportJobReq(queue, job.Result);
  // The directory is created only after the job has been fetched, so a failed lookup leaves
  // nothing on disk.
  VOKT_TRY(util::MkdirAll(kExportDir, 0755), "failed to create workspace directory");
  // The path depends on the job's name alone, so exporting the same job again replaces the earlier
  // file, including edits made to it.
  const std::string path =
      util::JoinPath(kExportDir, exportFileName(job.Result.OpenAPIGetJobResponseResult.Name));
  VOKT_ASSIGN_OR_RETURN(auto text, EncodeExportJobReq(req), "failed to marshal job config");
  // Written whole and renamed into place, so a failed write never leaves half a file; a
  // document that holds a password is readable by its owner alone.
  VOKT_TRY(util::WriteFileAtomic(path, text, CarriesPassword(req) ? 0600 : 0644),
           "failed to write config file");
  // The file is named after the job, as the platform names it.
  io.out << util::AsVisible(path) << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> exportCmd(Context& c, const JobOptions& group) {
  auto cmd = std::make_unique<cli::Command>("export", "复制任务");
  cmd->Long = "将指定任务复制为JSON配置文件，可用于创建新任务。";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<ExportOptions>();
  cmd->Flags().String("pool", 'p', "", "资源池ID", &o.pool);
  // The group's queue is read when the command runs, not when it is built, because flags are
  // parsed in between. The lambda holds references, so the context and the group options must
  // outlive the command.
  cmd->Run = [&c, &group, &o](cli::RunContext& rc) {
    o.args = rc.args;
    o.queue = group.queue;
    return runExport(c, o, rc.io);
  };
  return cmd;
}

// ---- Field tables of the records of export.hpp --------------------------------------------------

// clang-format off
VOKT_RECORD_DEF(exportRayJobReq,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Queue, "queue"),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(JobSpec, "jobSpec"),
    VOKT_FIELD(AdvancedSettings, "advancedSettings"),
    VOKT_FIELD(PreInitCommand, "preInitCommand", codec::OmitEmpty),
    VOKT_FIELD(VisibleScope, "visibleScope", codec::WhenSet),
    VOKT_FIELD(Labels, "labels"),
    VOKT_FIELD(Priority, "priority", codec::OmitEmpty),
    VOKT_FIELD(Datasources, "datasources"),
    VOKT_FIELD(CodeSource, "codeSource"),
    VOKT_FIELD(AlertConfig, "alertConfig"),
    VOKT_FIELD(LogCollectionFilePatterns, "logCollectionFilePatterns"),
    VOKT_FIELD(RequiredNodeAffinity, "requiredNodeAffinity"),
    VOKT_FIELD(PreferredNodeAffinity, "preferredNodeAffinity"),
    VOKT_FIELD(RunningTimeoutStopTimeUnit, "runningTimeoutStopTimeUnit"),
    VOKT_FIELD(PortConfigs, "portConfigs", codec::WhenSet),
    VOKT_FIELD(IdleTask, "idleTask"));
// clang-format on

}  // namespace vokt::cmd::job
