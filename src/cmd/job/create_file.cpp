// One job from one file, with the flags written on the command line overriding the file.
#include "cmd/code/code.hpp"
#include "cmd/job/create.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/framework.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/interface.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::job {

namespace {

// Applies a change to the one spec the request holds; nothing when it holds another form.
template <class F>
void withSingleSpec(v1::OpenAPIJobCreateRequest& req, F&& change) {
  if (auto* spec = req.JobSpec.Single()) {
    v1::OpenAPIAIJobSpec copy = *spec;
    change(copy);
    req.JobSpec = v1::jobSpec(std::move(copy));
  }
}

std::vector<std::string> nonHeadRoles(const v1::jobSpec::RoleMap& roles) {
  std::vector<std::string> out;
  for (const auto& [name, spec] : roles) {
    if (name != "Head") out.push_back(name);
  }
  return out;
}

void SetCommand(v1::OpenAPIJobCreateRequest& req, const std::string& command) {
  if (auto* roles = rayRoles(req)) {
    setRayRolesCommand(*roles, command);
  } else {
    withSingleSpec(req, [&](v1::OpenAPIAIJobSpec& s) { s.Command = command; });
  }
}

}  // namespace

util::Status applyFlagOverrides(const cli::Command& cmd, v1::OpenAPIJobCreateRequest& req) {
  if (rayRoles(req) != nullptr) return applyRayFlagOverrides(cmd, req);
  const CreateOptions& o = createOptions(cmd);
  auto written = [&](const char* f) { return cmd.Changed(f); };
  if (written("name")) req.Name = o.name;
  if (written("priority")) req.Priority = o.priority;
  if (written("framework")) req.JobFramework = normalizeJobFramework(o.framework);
  if (written("retention-period")) req.RetentionPeriod = o.retentionPeriod;
  if (written("visible-scope")) req.VisibleScope = o.visibleScope;
  if (written("pre-init-command")) req.PreInitCommand = o.preInitCommand;
  withSingleSpec(req, [&](v1::OpenAPIAIJobSpec& s) {
    if (written("image")) s.Image = o.image;
    if (written("replicas")) s.Replicas = o.replicas;
    if (written("enable-rdma")) s.EnableRDMA = o.enableRDMA;
    if (written("privileged")) s.Privileged = o.privileged;
    if (written("host-network")) s.HostNetwork = o.hostNetwork;
    if (written("gpu")) {
      // A list that does not parse leaves the file's resources as they were.
      if (auto g = parseGpuMap(cmd)) s.Resources = convertToResources(*g);
    }
    if (written("env")) s.Envs = convertToEnvs(parseEnvMap(cmd));
  });
  if (written("enable-fault-tolerance")) req.FaultTolerance = o.enableFaultTolerance;
  if (written("enable-hvnq")) req.EnableHvnq = o.enableHvnq;
  if (written("fault-tolerance-args")) req.FaultToleranceArgs = o.faultToleranceArgs;
  if (written("label")) req.Labels = convertToLabels(parseLabelMap(cmd));
  if (auto st = applyPortConfigsFromFlags(cmd, &req); !st) return st;
  applyIdleTaskFromFlags(cmd, &req);
  return util::Ok();
}

util::Status applyRayFlagOverrides(const cli::Command& cmd, v1::OpenAPIJobCreateRequest& req) {
  const CreateOptions& o = createOptions(cmd);
  auto written = [&](const char* f) { return cmd.Changed(f); };
  if (written("name")) req.Name = o.name;
  if (written("priority")) req.Priority = o.priority;
  if (written("framework") && normalizeJobFramework(o.framework) == "RayJob") {
    req.JobFramework = "RayJob";
  }
  auto* rolesPtr = rayRoles(req);
  if (rolesPtr == nullptr) {
    req.JobSpec = v1::jobSpec(v1::jobSpec::RoleMap{});
    rolesPtr = rayRoles(req);
  }
  auto& roles = *rolesPtr;
  if (written("command")) setRayRolesCommand(roles, o.command);
  if (written("pre-init-command")) req.PreInitCommand = o.preInitCommand;

  v1::OpenAPIAIJobSpec head;
  if (auto it = roles.find("Head"); it != roles.end()) head = it->second;
  if (written("image")) head.Image = o.image;
  if (written("enable-rdma")) head.EnableRDMA = o.enableRDMA;
  if (written("privileged")) head.Privileged = o.privileged;
  if (written("env")) head.Envs = convertToEnvs(parseEnvMap(cmd));
  if (written("gpu")) {
    if (auto g = parseGpuMap(cmd)) head.Resources = convertToResources(*g);
  }
  roles["Head"] = head;

  for (const auto& name : nonHeadRoles(roles)) {
    auto& r = roles[name];
    if (written("image")) r.Image = head.Image;
    if (written("enable-rdma")) r.EnableRDMA = head.EnableRDMA;
    if (written("privileged")) r.Privileged = head.Privileged;
    if (written("env")) r.Envs = head.Envs;
  }

  if (written("worker-name")) {
    VOKT_ASSIGN_OR_RETURN(auto workers,
                          buildWorkerRoles(o.workerName, o.workerReplicas, o.workerGpu, head));
    v1::jobSpec::RoleMap next;
    next["Head"] = head;
    for (auto& [n, w] : workers) next[n] = std::move(w);
    roles = std::move(next);
  } else if (written("worker-replicas") || written("worker-gpu")) {
    v1::OpenAPIAIJobSpec worker;
    if (auto it = roles.find("Worker"); it != roles.end()) {
      worker = it->second;
    } else {
      worker = workerFromHead(head);
    }
    const auto& replicas = o.workerReplicas;
    if (written("worker-replicas") && !replicas.empty()) worker.Replicas = replicas.front();
    if (written("worker-gpu")) {
      VOKT_ASSIGN_OR_RETURN(auto g, parseGpuMapSlice(o.workerGpu));
      worker.Resources = convertToResources(g);
    }
    if (worker.Replicas > 0) {
      roles["Worker"] = std::move(worker);
    } else {
      roles.erase("Worker");
    }
  }

  const bool advanced = written("runtime-env") || written("submitter-backoff-limit") ||
                        written("redis-instance-id") || written("redis-username") ||
                        written("redis-password");
  if (advanced) {
    if (!req.AdvancedSettings) req.AdvancedSettings.emplace();
    auto& a = *req.AdvancedSettings;
    if (written("runtime-env")) a.RuntimeEnv = o.runtimeEnv;
    if (written("submitter-backoff-limit")) a.SubmitterBackoffLimit = o.submitterBackoffLimit;
    if (written("redis-instance-id")) a.RedisInstanceId = o.redisInstanceID;
    if (written("redis-username")) a.RedisUsername = o.redisUsername;
    if (written("redis-password")) a.RedisPassword = o.redisPassword;
  }
  if (written("visible-scope")) req.VisibleScope = o.visibleScope;
  if (written("label")) req.Labels = convertToLabels(parseLabelMap(cmd));
  if (auto st = applyPortConfigsFromFlags(cmd, &req); !st) return st;
  applyIdleTaskFromFlags(cmd, &req);
  return util::Ok();
}

util::Status createJobFromFile(Context& c, cli::RunContext& rc, const JobOptions& group,
                               const std::string& path) {
  const cli::Command& cmd = rc.cmd;
  const CreateOptions& o = createOptions(cmd);
  VOKT_ASSIGN_OR_RETURN(auto parsed, parseJobFile(path));
  v1::OpenAPIJobCreateRequest req = std::move(parsed.request);
  const std::string fileUser = parsed.config.Username;

  if (!o.scriptFile.empty()) {
    auto text = util::ReadFile(o.scriptFile, util::kDocumentFileLimit);
    if (!text) return util::Failf("failed to read script file: {}", text.error().message());
    SetCommand(req, *text);
  }
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, group.queue));
  if (!o.command.empty()) SetCommand(req, o.command);
  if (rayRoles(req) == nullptr) {
    const auto* spec = req.JobSpec.Single();
    if (spec == nullptr || spec->Command.empty()) return util::Fail("command is required");
  }
  if (auto st = applyFlagOverrides(cmd, req); !st) return st;

  VOKT_ASSIGN_OR_RETURN(auto flags, readCodeFlags(cmd));

  if (req.Queue.empty()) {
    VOKT_ASSIGN_OR_RETURN(auto q, GetQueueID(c, group.queue));
    if (!q.empty()) req.Queue = q;
  }
  auto pool = getPoolID(c, o.pool);
  if (!pool) return util::Failf("failed to get poolID: {}", pool.error().message());

  auto chooseMount = [&] {
    if (!flags.codeDir.empty()) {
      req.CodeSource.MountPath = flags.codeDir;
    } else if (req.CodeSource.MountPath.empty()) {
      req.CodeSource.MountPath = "/workspace";
    }
  };
  if (!flags.localCode.empty()) {
    chooseMount();
    VOKT_ASSIGN_OR_RETURN(
        auto key,
        code::PackAndUpload(c, flags.localCode, {.ResourcePoolID = *pool, .QueueID = queue},
                            {.prefix = "code_",
                             .compressFmt = "failed to compress code: {}",
                             .uploadFmt = "failed to upload code: {}"}));
    rc.io.out << "Code uploaded successfully: " << key << "\n";
    req.CodeSource.FilePath = key;
  } else if (!flags.codeURL.empty()) {
    req.CodeSource.FilePath = flags.codeURL;
    chooseMount();
  } else if (req.CodeSource.FilePath.empty() && !req.CodeSource.MountPath.empty()) {
    // A mount path with no code to mount: the file names a code mount but the code would come
    // from nowhere (a YAML file's own filePath is never read).
    return util::Fail(
        "code source not specified and mount path is empty, please specify --local-code or "
        "--code-url");
  }

  auto client = c.Platform();
  if (!client) return util::Failf("failed to create client: {}", client.error().message());
  std::string username = fileUser;
  if (cmd.Changed("username")) username = o.username;
  if (username.empty()) username = getUsernameFromConfig(c).value_or("");
  if (auto st = validatePreInitCommand(req); !st) return st;
  if (rayRoles(req) != nullptr) {
    if (auto st = validateRayJobRequest(req); !st) return st;
  }
  auto resp = (*client)->CreateJob(req, {.ResourcePoolID = *pool, .Username = username});
  if (!resp) return util::Failf("failed to create job: {}", resp.error().message());
  rc.io.out << formatVisible("Successfully created job {}\n", resp->Result.JobID);
  return util::Ok();
}

}  // namespace vokt::cmd::job
