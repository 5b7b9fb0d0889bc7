// Ray jobs: a "Head" role with one replica and worker roles whose names begin with "worker".
#include "cmd/job/create.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/json.hpp"
#include "services/vokt/interface.hpp"
#include "util/text.hpp"

namespace vokt::cmd::job {

namespace {

// "Worker", "WORKER-a" and plain "worker" all pass, while "gpu-worker" does not, since only the
// beginning of the name counts.
bool HasWorkerPrefix(const std::string& name) {
  return util::ToLowerASCII(name).starts_with("worker");
}

}  // namespace

// Null unless the jobSpec is in its role-map form, so callers use the result both as the test for
// a Ray request and as the way to edit it. The pointer refers into the request, so it has to be
// fetched again after JobSpec is assigned.
v1::jobSpec::RoleMap* rayRoles(v1::OpenAPIJobCreateRequest& req) { return req.JobSpec.Roles(); }
const v1::jobSpec::RoleMap* rayRoles(const v1::OpenAPIJobCreateRequest& req) {
  return req.JobSpec.Roles();
}

// Replicas, Resources and HostNetwork are deliberately not inherited and keep their defaults; the
// caller sets the worker's own count and GPUs afterwards.
v1::OpenAPIAIJobSpec workerFromHead(const v1::OpenAPIAIJobSpec& head) {
  v1::OpenAPIAIJobSpec w;
  w.Command = head.Command;
  w.Image = head.Image;
  w.EnableRDMA = head.EnableRDMA;
  w.Envs = head.Envs;
  w.Privileged = head.Privileged;
  return w;
}

util::Status validateWorkerRoleName(const std::string& name) {
  if (name.empty()) return util::Fail("worker 角色名不能为空");
  // "Head" would fail the prefix rule as well; testing it first gives the user the more exact
  // message.
  if (name == "Head") return util::Fail("worker 角色名不能为 \"Head\"（保留给 Head 角色）");
  if (!HasWorkerPrefix(name)) {
    return util::Failf("worker 角色名 {} 必须以 \"worker\" 前缀（大小写不敏感）",
                       util::Quote(name));
  }
  return util::Ok();
}

// One entry describes all GPUs of one worker role as a comma-separated list. A blank entry gives
// an empty map, which is how a role without GPUs keeps its position in the list. Empty pieces are
// skipped, so "x, ,y" yields the items "x" and "y".
util::Result<std::map<std::string, int64_t>> parseWorkerGpuEntry(const std::string& entry) {
  if (util::TrimSpace(entry).empty()) return std::map<std::string, int64_t>{};
  std::vector<std::string> items;
  for (std::string_view rest = entry;;) {
    const size_t comma = rest.find(',');
    std::string_view part = util::TrimSpace(rest.substr(0, comma));
    if (!part.empty()) items.emplace_back(part);
    // The exit must come before remove_prefix: with no comma left, npos + 1 wraps to 0, nothing
    // would be removed and the loop would never end.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return parseGpuMapSlice(items);
}

// The three lists are matched by position: names "worker-a" and "worker-b" with counts 2 and 4
// give "worker-a" 2 replicas and "worker-b" 4. The length checks come first because the loop
// indexes all three lists by the position in `names`.
util::Result<v1::jobSpec::RoleMap> buildWorkerRoles(const std::vector<std::string>& names,
                                                    const std::vector<int>& replicas,
                                                    const std::vector<std::string>& gpus,
                                                    const v1::OpenAPIAIJobSpec& head) {
  if (names.size() != replicas.size()) {
    return util::Failf("--worker-name 与 --worker-replicas 数量不一致（{} vs {}）", names.size(),
                       replicas.size());
  }
  if (names.size() != gpus.size()) {
    return util::Failf("--worker-name 与 --worker-gpu 数量不一致（{} vs {}）", names.size(),
                       gpus.size());
  }
  v1::jobSpec::RoleMap roles;
  for (size_t i = 0; i < names.size(); ++i) {
    VOKT_TRY(validateWorkerRoleName(names[i]));
    // A repeated name is refused, since the assignment at the end of the loop would otherwise
    // overwrite the earlier role and lose its replicas.
    if (roles.contains(names[i])) {
      return util::Failf("worker 角色名重复：{}", util::Quote(names[i]));
    }
    auto gpu = parseWorkerGpuEntry(gpus[i]);
    if (!gpu) return util::Failf("解析 --worker-gpu[{}] 失败: {}", i, gpu.error().message());
    auto w = workerFromHead(head);
    w.Replicas = static_cast<int32_t>(replicas[i]);
    w.Resources = convertToResources(*gpu);
    roles[names[i]] = std::move(w);
  }
  return roles;
}

// The request must already hold a role map, because the result of rayRoles is dereferenced without
// a test; both roads that call this make sure of it. The first broken rule ends the check, so the
// user sees one message at a time.
util::Status validateRayJobRequest(const v1::OpenAPIJobCreateRequest& req) {
  if (req.Name.empty()) return util::Fail("job name is required");
  const auto& roles = *rayRoles(req);
  auto head = roles.find("Head");
  if (head == roles.end()) {
    return util::Fail("RayJob jobSpec 必须包含 Head 角色（键名须为 \"Head\"）");
  }
  if (head->second.Replicas != 1) {
    return util::Failf("RayJob Head 角色的 replicas 必须为 1，当前为 {}", head->second.Replicas);
  }
  // These rules apply to the head and the workers alike, except for the name prefix, from which
  // "Head" is exempt. An unset HostNetwork counts as false.
  for (const auto& [name, spec] : roles) {
    if (spec.Image.empty()) return util::Failf("RayJob 角色 {} 的 image 不能为空", name);
    if (spec.HostNetwork.value_or(false)) {
      return util::Failf("RayJob 不支持 hostNetwork=true（角色 {}）", name);
    }
    if (name != "Head" && !HasWorkerPrefix(name)) {
      return util::Failf("RayJob 非 Head 角色名 {} 必须以 \"worker\" 前缀（大小写不敏感）",
                         util::Quote(name));
    }
  }
  // Only the head needs a command, as it is the job's entry point; a worker with an empty one is
  // accepted.
  if (head->second.Command.empty()) return util::Fail("RayJob 需要 command 作为入口命令");
  if (req.FaultTolerance) return util::Fail("RayJob 不支持 faultTolerance");
  if (req.FaultToleranceConfig) return util::Fail("RayJob 不支持 faultToleranceConfig");
  // Arguments that are present but empty pass, so an empty string counts as not set.
  if (req.FaultToleranceArgs && !req.FaultToleranceArgs->empty()) {
    return util::Fail("RayJob 不支持 faultToleranceArgs");
  }
  if (!req.RetentionPeriod.empty()) return util::Fail("RayJob 不支持 retentionPeriod");
  if (req.EnableHvnq) return util::Fail("RayJob 不支持 enableHvnq");
  if (req.AdvancedSettings) {
    const auto& a = *req.AdvancedSettings;
    if (!a.RuntimeEnv.empty()) {
      // The decoded value is thrown away: decoding only proves that the text is valid JSON, and
      // the original string is what stays in the request.
      codec::Value v;
      VOKT_TRY(codec::json::DecodeStrict(a.RuntimeEnv, v), "--runtime-env 必须为合法 JSON 字符串");
    }
    // The password is required only together with an instance ID; the user name is never required.
    if (!a.RedisInstanceId.empty() && a.RedisPassword.empty()) {
      return util::Fail("配置 redisInstanceId 时 redisPassword 必填");
    }
  }
  return util::Ok();
}

// Name, entry command, image, unsupported flags and the head's GPU list are all checked before
// codeURLFromFlags, which may upload a folder, so these mistakes cost no upload.
util::Status createRayJobFromFlags(Context& c, const CreateOptions& o, cli::Io& io) {
  const std::string name = o.name.value_or("");
  if (name.empty()) return util::Fail("job name is required");

  std::string entry;
  VOKT_TRY(entryCommand(o.command.value_or(""), o.scriptFile, entry));
  const std::string image = o.image.value_or("");
  if (image.empty()) return util::Fail("image is required");

  // Settings a Ray job cannot have, refused only when written with an effective value.
  struct Unsupported {
    const char* flag;
    bool on;
  };
  for (const Unsupported u : {Unsupported{"enable-hvnq", o.enableHvnq.value_or(false)},
                              {"host-network", o.hostNetwork.value_or(false)},
                              {"enable-fault-tolerance", o.enableFaultTolerance.value_or(false)},
                              {"fault-tolerance-args", !o.faultToleranceArgs.value_or("").empty()},
                              {"retention-period", !o.retentionPeriod.value_or("").empty()}}) {
    if (u.on) return util::Failf("RayJob 不支持 --{}", u.flag);
  }

  VOKT_ASSIGN_OR_RETURN(auto gpus, parseGpuMapSlice(cli::ItemsOf(o.gpu)));

  VOKT_TRY(checkCodeFlags(o));
  VOKT_ASSIGN_OR_RETURN(auto url, codeURLFromFlags(c, o, io));

  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool));

  // The head is completed before any worker is built, because workerFromHead copies its command,
  // image, variables, RDMA and privilege settings.
  v1::OpenAPIAIJobSpec head;
  head.Command = std::move(entry);
  head.Image = image;
  head.Replicas = 1;
  head.Resources = convertToResources(gpus);
  head.Envs = convertToEnvs(keyValueMap(cli::ItemsOf(o.env)));
  head.EnableRDMA = o.enableRDMA.value_or(false);
  head.Privileged = o.privileged.value_or(false);
  v1::jobSpec::RoleMap roles;
  roles["Head"] = head;

  const auto& workerNames = cli::ItemsOf(o.workerName);
  const auto& workerReplicas = cli::ItemsOf(o.workerReplicas);
  const auto& workerGpus = cli::ItemsOf(o.workerGpu);
  // Names decide how the worker lists are read. With names, each GPU element belongs to one role;
  // without them, all elements together describe the single role "Worker" and only the first
  // replica count matters. No count, or a first count of 0, gives a job with the head alone.
  if (!workerNames.empty()) {
    VOKT_ASSIGN_OR_RETURN(auto workers,
                          buildWorkerRoles(workerNames, workerReplicas, workerGpus, head));
    for (auto& [n, w] : workers) roles[n] = std::move(w);
  } else if (!workerReplicas.empty() && workerReplicas.front() > 0) {
    VOKT_ASSIGN_OR_RETURN(auto wg, parseGpuMapSlice(workerGpus));
    auto w = workerFromHead(head);
    w.Replicas = workerReplicas.front();
    w.Resources = convertToResources(wg);
    roles["Worker"] = std::move(w);
  }

  v1::OpenAPIJobCreateRequest req;
  req.Name = name;
  req.Queue = queue;
  req.JobFramework = "RayJob";
  req.JobSpec = v1::jobSpec(std::move(roles));
  const v1::AdvancedSettings advanced{.RuntimeEnv = o.runtimeEnv.value_or(""),
                                      .SubmitterBackoffLimit = o.submitterBackoffLimit.value_or(0),
                                      .RedisInstanceId = o.redisInstanceID.value_or(""),
                                      .RedisUsername = o.redisUsername.value_or(""),
                                      .RedisPassword = o.redisPassword.value_or("")};
  // The settings are attached only when at least one has an effective value. A backoff limit of 0
  // counts as not given here, whereas applyRayFlagOverrides stores an explicit 0.
  if (!advanced.RuntimeEnv.empty() || !advanced.RedisInstanceId.empty() ||
      !advanced.RedisUsername.empty() || !advanced.RedisPassword.empty() ||
      advanced.SubmitterBackoffLimit > 0) {
    req.AdvancedSettings = advanced;
  }
  req.PreInitCommand = o.preInitCommand.value_or("");
  req.VisibleScope = o.visibleScope.value_or(kDefaultVisibleScope);
  req.Labels = convertToLabels(keyValueMap(cli::ItemsOf(o.label)));
  req.Priority = o.priority.value_or(kDefaultPriority);
  // Without code the mount path stays unset too, even if a code directory was given.
  if (!url.empty()) {
    req.CodeSource.FilePath = url;
    req.CodeSource.MountPath = o.codeDir.empty() ? "/workspace" : o.codeDir;
  }
  if (auto ds = buildDatasourceFromFlags(o)) req.Datasources = std::vector{*ds};
  VOKT_TRY(applyPortConfigsFromFlags(o, &req));
  applyIdleTaskFromFlags(o, &req);
  // Validation comes last, once ports and the idle task have been applied, so it sees the request
  // exactly as it is sent.
  VOKT_TRY(validateRayJobRequest(req));

  const std::string username = creatorName(c, o);
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  VOKT_ASSIGN_OR_RETURN(auto resp,
                        client->CreateJob(req, {.ResourcePoolID = pool, .Username = username}),
                        "failed use opts to create job");
  io.out << formatVisible("job.RayJob {} created\n", cleanJobID(resp.Result.JobID));
  return util::Ok();
}

}  // namespace vokt::cmd::job
