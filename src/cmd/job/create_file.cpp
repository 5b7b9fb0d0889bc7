// One job from one file, with the flags written on the command line overriding the file.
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
    // The change is made on a copy that is then wrapped in a new jobSpec, so fields that `change`
    // leaves alone keep the file's values. The old spec is replaced on the last line, so a pointer
    // from Single() taken before the call must not be used after it.
    v1::OpenAPIAIJobSpec copy = *spec;
    change(copy);
    req.JobSpec = v1::jobSpec(std::move(copy));
  }
}

// The match on "Head" is exact and case-sensitive, so a role keyed "head" is listed here as an
// ordinary one.
std::vector<std::string> nonHeadRoles(const v1::jobSpec::RoleMap& roles) {
  std::vector<std::string> out;
  for (const auto& [name, spec] : roles) {
    if (name != "Head") out.push_back(name);
  }
  return out;
}

// The form of the request picks the target: a role map goes through setRayRolesCommand, a single
// spec has its Command replaced, and a request with neither form is left unchanged.
void SetCommand(v1::OpenAPIJobCreateRequest& req, const std::string& command) {
  if (auto* roles = rayRoles(req)) {
    setRayRolesCommand(*roles, command);
  } else {
    withSingleSpec(req, [&](v1::OpenAPIAIJobSpec& s) { s.Command = command; });
  }
}

}  // namespace

// Presence decides, not value: an option that was not given keeps what the file says, while an
// explicit false or 0 still overrides. With 4 replicas in the file and 0 on the flag, the request
// ends up with 0. The command is not handled here for a single spec; createJobFromFile sets it
// beforehand.
util::Status applyFlagOverrides(const CreateOptions& o, v1::OpenAPIJobCreateRequest& req) {
  if (rayRoles(req) != nullptr) return applyRayFlagOverrides(o, req);
  if (o.name) req.Name = *o.name;
  if (o.priority) req.Priority = *o.priority;
  if (o.framework) req.JobFramework = normalizeJobFramework(*o.framework);
  if (o.retentionPeriod) req.RetentionPeriod = *o.retentionPeriod;
  if (o.visibleScope) req.VisibleScope = *o.visibleScope;
  if (o.preInitCommand) req.PreInitCommand = *o.preInitCommand;
  withSingleSpec(req, [&](v1::OpenAPIAIJobSpec& s) {
    if (o.image) s.Image = *o.image;
    if (o.replicas) s.Replicas = *o.replicas;
    if (o.enableRDMA) s.EnableRDMA = *o.enableRDMA;
    if (o.privileged) s.Privileged = *o.privileged;
    if (o.hostNetwork) s.HostNetwork = *o.hostNetwork;
    if (o.gpu) {
      // A list that does not parse leaves the file's resources as they were.
      if (auto g = parseGpuMapSlice(*o.gpu)) s.Resources = convertToResources(*g);
    }
    // The variables replace the file's whole list rather than merging with it: a file with A and B
    // and a flag with only C leaves just C. Labels below work the same way.
    if (o.env) s.Envs = convertToEnvs(keyValueMap(*o.env));
  });
  if (o.enableFaultTolerance) req.FaultTolerance = *o.enableFaultTolerance;
  if (o.enableHvnq) req.EnableHvnq = *o.enableHvnq;
  if (o.faultToleranceArgs) req.FaultToleranceArgs = *o.faultToleranceArgs;
  if (o.label) req.Labels = convertToLabels(keyValueMap(*o.label));
  VOKT_TRY(applyPortConfigsFromFlags(o, &req));
  applyIdleTaskFromFlags(o, &req);
  return util::Ok();
}

util::Status applyRayFlagOverrides(const CreateOptions& o, v1::OpenAPIJobCreateRequest& req) {
  if (o.name) req.Name = *o.name;
  if (o.priority) req.Priority = *o.priority;
  // A framework flag that normalizes to anything other than RayJob leaves the file's value in
  // place.
  if (o.framework && normalizeJobFramework(*o.framework) == "RayJob") {
    req.JobFramework = "RayJob";
  }
  auto* rolesPtr = rayRoles(req);
  // applyFlagOverrides calls this only when a role map exists. For a request in another form an
  // empty map is installed first, and the pointer is fetched again because the earlier one is
  // null.
  if (rolesPtr == nullptr) {
    req.JobSpec = v1::jobSpec(v1::jobSpec::RoleMap{});
    rolesPtr = rayRoles(req);
  }
  auto& roles = *rolesPtr;
  // This comes before the head is copied below, so whatever it changes in "Head" is carried into
  // the copy and into workers derived from it.
  if (o.command) setRayRolesCommand(roles, *o.command);
  if (o.preInitCommand) req.PreInitCommand = *o.preInitCommand;

  // The head is edited as a separate copy because it is also the template for the workers further
  // down. Storing it back means a "Head" key exists from here on, even when the file had none.
  v1::OpenAPIAIJobSpec head;
  if (auto it = roles.find("Head"); it != roles.end()) head = it->second;
  if (o.image) head.Image = *o.image;
  if (o.enableRDMA) head.EnableRDMA = *o.enableRDMA;
  if (o.privileged) head.Privileged = *o.privileged;
  if (o.env) head.Envs = convertToEnvs(keyValueMap(*o.env));
  if (o.gpu) {
    if (auto g = parseGpuMapSlice(*o.gpu)) head.Resources = convertToResources(*g);
  }
  roles["Head"] = head;

  // Image, RDMA, privilege and variables given as flags spread to the other roles, but the GPU
  // list stays with the head, since workers have their own GPU option.
  for (const auto& name : nonHeadRoles(roles)) {
    auto& r = roles[name];
    if (o.image) r.Image = head.Image;
    if (o.enableRDMA) r.EnableRDMA = head.EnableRDMA;
    if (o.privileged) r.Privileged = head.Privileged;
    if (o.env) r.Envs = head.Envs;
  }

  // Naming workers rebuilds the map from scratch: the head is kept and the file's worker roles are
  // dropped in favour of the named ones. The old map stays untouched until buildWorkerRoles has
  // succeeded.
  if (o.workerName) {
    VOKT_ASSIGN_OR_RETURN(auto workers,
                          buildWorkerRoles(*o.workerName, cli::ItemsOf(o.workerReplicas),
                                           cli::ItemsOf(o.workerGpu), head));
    v1::jobSpec::RoleMap next;
    next["Head"] = head;
    for (auto& [n, w] : workers) next[n] = std::move(w);
    roles = std::move(next);
  } else if (o.workerReplicas || o.workerGpu) {
    v1::OpenAPIAIJobSpec worker;
    // Without names the flags address the one role keyed exactly "Worker", taken from the file if
    // present, else derived from the head. Workers under other keys are not touched.
    if (auto it = roles.find("Worker"); it != roles.end()) {
      worker = it->second;
    } else {
      worker = workerFromHead(head);
    }
    // Only the first count is used here: 4 and 2 given together mean 4 replicas.
    if (o.workerReplicas && !o.workerReplicas->empty()) worker.Replicas = o.workerReplicas->front();
    if (o.workerGpu) {
      VOKT_ASSIGN_OR_RETURN(auto g, parseGpuMapSlice(*o.workerGpu));
      worker.Resources = convertToResources(g);
    }
    // A count of zero or less removes the role, so a worker count of 0 turns the file's job into
    // one without "Worker".
    if (worker.Replicas > 0) {
      roles["Worker"] = std::move(worker);
    } else {
      roles.erase("Worker");
    }
  }

  if (o.runtimeEnv || o.submitterBackoffLimit || o.redisInstanceID || o.redisUsername ||
      o.redisPassword) {
    // The settings are created only when missing, because emplace on existing ones would wipe the
    // values read from the file.
    if (!req.AdvancedSettings) req.AdvancedSettings.emplace();
    auto& a = *req.AdvancedSettings;
    if (o.runtimeEnv) a.RuntimeEnv = *o.runtimeEnv;
    if (o.submitterBackoffLimit) a.SubmitterBackoffLimit = *o.submitterBackoffLimit;
    if (o.redisInstanceID) a.RedisInstanceId = *o.redisInstanceID;
    if (o.redisUsername) a.RedisUsername = *o.redisUsername;
    if (o.redisPassword) a.RedisPassword = *o.redisPassword;
  }
  if (o.visibleScope) req.VisibleScope = *o.visibleScope;
  if (o.label) req.Labels = convertToLabels(keyValueMap(*o.label));
  VOKT_TRY(applyPortConfigsFromFlags(o, &req));
  applyIdleTaskFromFlags(o, &req);
  return util::Ok();
}

util::Status createJobFromFile(Context& c, const CreateOptions& o, cli::Io& io,
                               const std::string& path) {
  VOKT_ASSIGN_OR_RETURN(auto parsed, parseJobFile(path));
  v1::OpenAPIJobCreateRequest req = std::move(parsed.request);
  const std::string fileUser = parsed.config.Username;

  if (!o.scriptFile.empty()) {
    VOKT_ASSIGN_OR_RETURN(auto text, util::ReadFile(o.scriptFile, util::kDocumentFileLimit),
                          "failed to read script file");
    SetCommand(req, text);
  }
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));
  // This runs after the script file has been applied, so a non-empty command flag has the last
  // word.
  if (o.command && !o.command->empty()) SetCommand(req, *o.command);
  // Ray requests skip this check because validateRayJobRequest looks at the head's command later.
  if (rayRoles(req) == nullptr) {
    const auto* spec = req.JobSpec.Single();
    if (spec == nullptr || spec->Command.empty()) return util::Fail("command is required");
  }
  VOKT_TRY(applyFlagOverrides(o, req));

  // The conflict between the two code flags is refused before anything is uploaded.
  VOKT_TRY(checkCodeFlags(o));

  // A queue already in the request is kept; the resolved one only fills a gap.
  if (req.Queue.empty()) {
    VOKT_ASSIGN_OR_RETURN(auto q, GetQueueID(c, o.queue));
    if (!q.empty()) req.Queue = q;
  }
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool), "failed to get poolID");

  // The mount path comes from the flag, then from the file, then from the default "/workspace".
  auto chooseMount = [&] {
    if (!o.codeDir.empty()) {
      req.CodeSource.MountPath = o.codeDir;
    } else if (req.CodeSource.MountPath.empty()) {
      req.CodeSource.MountPath = "/workspace";
    }
  };
  if (!o.localCode.empty()) {
    chooseMount();
    VOKT_ASSIGN_OR_RETURN(
        req.CodeSource.FilePath,
        uploadLocalCode(c, io, o.localCode, {.ResourcePoolID = pool, .QueueID = queue}, "code_",
                        "failed to compress code"));
  } else if (!o.codeURL.empty()) {
    req.CodeSource.FilePath = o.codeURL;
    chooseMount();
  } else if (req.CodeSource.FilePath.empty() && !req.CodeSource.MountPath.empty()) {
    // A mount path with no code to mount: the file names a code mount but the code would come
    // from nowhere (a YAML file's own filePath is never read).
    return util::Fail(
        "code source not specified and mount path is empty, please specify --local-code or "
        "--code-url");
  }

  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  // An explicitly empty user name flag skips the file's user and falls through to the profile,
  // because value_or tests presence only.
  std::string username = o.username.value_or(fileUser);
  if (username.empty()) username = getUsernameFromConfig(c).value_or("");
  VOKT_TRY(validatePreInitCommand(req));
  if (rayRoles(req) != nullptr) {
    VOKT_TRY(validateRayJobRequest(req));
  }
  VOKT_ASSIGN_OR_RETURN(auto resp,
                        client->CreateJob(req, {.ResourcePoolID = pool, .Username = username}),
                        "failed to create job");
  io.out << formatVisible("Successfully created job {}\n", resp.Result.JobID);
  return util::Ok();
}

}  // namespace vokt::cmd::job
