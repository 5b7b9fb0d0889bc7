// One job from one file, with the flags written on the command line overriding the file.
#include "cmd/code/code.hpp"
#include "cmd/job/create.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/job/resolve.hpp"
#include "cmd/platform.hpp"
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
  auto written = [&](const char* f) { return cmd.Changed(f); };
  if (written("name")) req.Name = StringFlag(cmd, "name");
  if (written("priority")) req.Priority = StringFlag(cmd, "priority");
  if (written("framework")) req.JobFramework = normalizeJobFramework(StringFlag(cmd, "framework"));
  if (written("retention-period")) req.RetentionPeriod = StringFlag(cmd, "retention-period");
  if (written("visible-scope")) req.VisibleScope = cmd.GetInt("visible-scope").value_or(1);
  if (written("pre-init-command")) req.PreInitCommand = StringFlag(cmd, "pre-init-command");
  withSingleSpec(req, [&](v1::OpenAPIAIJobSpec& s) {
    if (written("image")) s.Image = StringFlag(cmd, "image");
    if (written("replicas")) s.Replicas = cmd.GetInt32("replicas").value_or(1);
    if (written("enable-rdma")) s.EnableRDMA = BoolFlag(cmd, "enable-rdma");
    if (written("privileged")) s.Privileged = BoolFlag(cmd, "privileged");
    if (written("host-network")) s.HostNetwork = BoolFlag(cmd, "host-network");
    if (written("gpu")) {
      // A list that does not parse leaves the file's resources as they were.
      if (auto g = parseGpuMap(cmd)) s.Resources = convertToResources(*g);
    }
    if (written("env")) s.Envs = convertToEnvs(parseEnvMap(cmd));
  });
  if (written("enable-fault-tolerance")) req.FaultTolerance = BoolFlag(cmd, "enable-fault-tolerance");
  if (written("enable-hvnq")) req.EnableHvnq = BoolFlag(cmd, "enable-hvnq");
  if (written("fault-tolerance-args")) {
    req.FaultToleranceArgs = StringFlag(cmd, "fault-tolerance-args");
  }
  if (written("label")) req.Labels = convertToLabels(parseLabelMap(cmd));
  if (auto st = applyPortConfigsFromFlags(cmd, &req); !st) return st;
  applyIdleTaskFromFlags(cmd, &req);
  return util::Ok();
}

util::Status applyRayFlagOverrides(const cli::Command& cmd, v1::OpenAPIJobCreateRequest& req) {
  auto written = [&](const char* f) { return cmd.Changed(f); };
  if (written("name")) req.Name = StringFlag(cmd, "name");
  if (written("priority")) req.Priority = StringFlag(cmd, "priority");
  if (written("framework") && normalizeJobFramework(StringFlag(cmd, "framework")) == "RayJob") {
    req.JobFramework = "RayJob";
  }
  auto* rolesPtr = rayRoles(req);
  if (rolesPtr == nullptr) {
    req.JobSpec = v1::jobSpec(v1::jobSpec::RoleMap{});
    rolesPtr = rayRoles(req);
  }
  auto& roles = *rolesPtr;
  if (written("command")) setRayRolesCommand(roles, StringFlag(cmd, "command"));
  if (written("pre-init-command")) req.PreInitCommand = StringFlag(cmd, "pre-init-command");

  v1::OpenAPIAIJobSpec head;
  if (auto it = roles.find("Head"); it != roles.end()) head = it->second;
  if (written("image")) head.Image = StringFlag(cmd, "image");
  if (written("enable-rdma")) head.EnableRDMA = BoolFlag(cmd, "enable-rdma");
  if (written("privileged")) head.Privileged = BoolFlag(cmd, "privileged");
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
    auto workers = buildWorkerRoles(ListFlag(cmd, "worker-name"),
                                    cmd.GetIntList("worker-replicas").value_or(std::vector<int>{}),
                                    ListFlag(cmd, "worker-gpu"), head);
    if (!workers) return std::unexpected(workers.error());
    v1::jobSpec::RoleMap next;
    next["Head"] = head;
    for (auto& [n, w] : *workers) next[n] = std::move(w);
    roles = std::move(next);
  } else if (written("worker-replicas") || written("worker-gpu")) {
    v1::OpenAPIAIJobSpec worker;
    if (auto it = roles.find("Worker"); it != roles.end()) {
      worker = it->second;
    } else {
      worker = workerFromHead(head);
    }
    const auto replicas = cmd.GetIntList("worker-replicas").value_or(std::vector<int>{});
    if (written("worker-replicas") && !replicas.empty()) worker.Replicas = replicas.front();
    if (written("worker-gpu")) {
      auto g = parseGpuMapSlice(ListFlag(cmd, "worker-gpu"));
      if (!g) return std::unexpected(g.error());
      worker.Resources = convertToResources(*g);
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
    if (written("runtime-env")) a.RuntimeEnv = StringFlag(cmd, "runtime-env");
    if (written("submitter-backoff-limit")) {
      a.SubmitterBackoffLimit = cmd.GetInt32("submitter-backoff-limit").value_or(0);
    }
    if (written("redis-instance-id")) a.RedisInstanceId = StringFlag(cmd, "redis-instance-id");
    if (written("redis-username")) a.RedisUsername = StringFlag(cmd, "redis-username");
    if (written("redis-password")) a.RedisPassword = StringFlag(cmd, "redis-password");
  }
  if (written("visible-scope")) req.VisibleScope = cmd.GetInt("visible-scope").value_or(1);
  if (written("label")) req.Labels = convertToLabels(parseLabelMap(cmd));
  if (auto st = applyPortConfigsFromFlags(cmd, &req); !st) return st;
  applyIdleTaskFromFlags(cmd, &req);
  return util::Ok();
}

util::Status createJobFromFile(Cli& c, cli::RunContext& rc, const std::string& path) {
  const cli::Command& cmd = rc.cmd;
  auto parsed = parseJobFile(path);
  if (!parsed) return std::unexpected(parsed.error());
  v1::OpenAPIJobCreateRequest req = std::move(parsed->request);
  const std::string fileUser = parsed->config.Username;

  auto command = cmd.GetString("command");
  if (!command) return util::Failf("failed to get command: {}", command.error().message());
  auto scriptFile = cmd.GetString("script-file");
  if (!scriptFile) return util::Failf("failed to get script-file: {}", scriptFile.error().message());
  if (!scriptFile->empty()) {
    auto text = util::ReadFile(*scriptFile, util::kDocumentFileLimit);
    if (!text) return util::Failf("failed to read script file: {}", text.error().message());
    SetCommand(req, *text);
  }
  auto queue = GetQueueID(cmd);
  if (!queue) return std::unexpected(queue.error());
  if (!command->empty()) SetCommand(req, *command);
  if (rayRoles(req) == nullptr) {
    const auto* spec = req.JobSpec.Single();
    if (spec == nullptr || spec->Command.empty()) return util::Fail("command is required");
  }
  if (auto st = applyFlagOverrides(cmd, req); !st) return st;

  auto flags = readCodeFlags(cmd);
  if (!flags) return std::unexpected(flags.error());

  if (req.Queue.empty()) {
    auto q = GetQueueID(cmd);
    if (!q) return std::unexpected(q.error());
    if (!q->empty()) req.Queue = *q;
  }
  auto pool = getPoolID(c, cmd);
  if (!pool) return util::Failf("failed to get poolID: {}", pool.error().message());

  auto chooseMount = [&] {
    if (!flags->codeDir.empty()) {
      req.CodeSource.MountPath = flags->codeDir;
    } else if (req.CodeSource.MountPath.empty()) {
      req.CodeSource.MountPath = "/workspace";
    }
  };
  if (!flags->localCode.empty()) {
    chooseMount();
    auto key = code::PackAndUpload(flags->localCode, {.ResourcePoolID = *pool, .QueueID = *queue},
                                   {.prefix = "code_", .compressFmt = "failed to compress code: {}",
                                    .uploadFmt = "failed to upload code: {}"});
    if (!key) return std::unexpected(key.error());
    rc.io.out << "Code uploaded successfully: " << *key << "\n";
    req.CodeSource.FilePath = *key;
  } else if (!flags->codeURL.empty()) {
    req.CodeSource.FilePath = flags->codeURL;
    chooseMount();
  } else if (req.CodeSource.FilePath.empty() && !req.CodeSource.MountPath.empty()) {
    // A mount path with no code to mount: the file names a code mount but the code would come
    // from nowhere (a YAML file's own filePath is never read).
    return util::Fail(
        "code source not specified and mount path is empty, please specify --local-code or "
        "--code-url");
  }

  auto client = NewPlatformClient();
  if (!client) return util::Failf("failed to create client: {}", client.error().message());
  std::string username = fileUser;
  if (cmd.Changed("username")) username = StringFlag(cmd, "username");
  if (username.empty()) username = getUsernameFromConfig().value_or("");
  if (auto st = validatePreInitCommand(req); !st) return st;
  if (rayRoles(req) != nullptr) {
    if (auto st = validateRayJobRequest(req); !st) return st;
  }
  auto resp = (*client)->CreateJob(req, {.ResourcePoolID = *pool, .Username = username});
  if (!resp) return util::Failf("failed to create job: {}", resp.error().message());
  rc.io.out << "Successfully created job " << resp->Result.JobID << "\n";
  return util::Ok();
}

}  // namespace vokt::cmd::job
