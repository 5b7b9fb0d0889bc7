// The job create command, its dispatch, the ordinary road from flags and the builders the roads
// share.
#include "cmd/job/create.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "cmd/code/code.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/framework.hpp"
#include "cmd/job/job.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/interface.hpp"
#include "util/decimal.hpp"
#include "util/fs.hpp"
#include "util/io.hpp"
#include "util/text.hpp"

namespace vokt::cmd::job {

namespace {

// The list is captured by value because the returned function runs later, when the shell asks for
// completions and this call's argument is gone. The request is ignored, so the same candidates
// come back whatever has been typed so far, and NoFileComp stops the shell from offering file
// names instead.
cli::CompletionFunc Fixed(std::vector<cli::Candidate> values) {
  return [values](const cli::CompletionRequest&) {
    return cli::Completion{values, cli::Directive::NoFileComp};
  };
}

}  // namespace

// ---- The command ------------------------------------------------------------------------------

std::unique_ptr<cli::Command> buildCreateCommand(Context& c, const JobOptions& group) {
  auto cmd = std::make_unique<cli::Command>("create", "创建任务");
  cmd->Long =
      "创建训练任务。支持以下使用方式：\n\n"
      "1. 使用配置文件创建任务：\n   vokt job create -f job.yaml\n\n"
      "2. 批量创建多个任务：\n   vokt job create -f job1.yaml -f job2.yaml\n\n"
      "3. 使用命令行参数创建任务：\n"
      "   vokt job create --name myjob --command \"python train.py\" --image pytorch/pytorch\n\n"
      "注意：批量创建的任务之间无联动关系，会并行提交。";
  cmd->Args = cli::AnyArgs();
  // An empty list still has an effect here: positional words get no candidates, and the shell does
  // not fall back to file names.
  cmd->ValidArgsFunction = Fixed({});
  addCreateCommandFlags(*cmd);
  // This must be the same record that addCreateCommandFlags bound its flags into, since the parsed
  // values reach runCreate only through it.
  CreateOptions& o = cmd->Options<CreateOptions>();
  // The context, the record and the group options are captured by reference, so all three must
  // outlive the command. The queue is copied inside the handler and not while the command is
  // built, because the group's flag has no parsed value until the command line has been read.
  cmd->Run = [&c, &o, &group](cli::RunContext& rc) {
    o.queue = group.queue;
    return runCreate(c, o, rc.io, rc.ctx);
  };
  return cmd;
}

void addCreateCommandFlags(cli::Command& cmd) {
  auto& o = cmd.Options<CreateOptions>();
  auto& f = cmd.Flags();
  f.String("name", 0, "", "任务名称", &o.name);
  f.String("priority", 0, kDefaultPriority, "任务优先级 (low/normal/high)", &o.priority)
      .Complete(Fixed({{"low"}, {"normal"}, {"high"}}));
  f.String("command", 0, "", "指定训练任务的入口命令 (与--script-file二选一)", &o.command);
  f.String("script-file", 0, "",
           "命令脚本的路径，以脚本的方式指定训练任务的入口命令 (与--command二选一)", &o.scriptFile);
  f.String("framework", 0, kDefaultFramework,
           "任务框架类型（支持pytorch、mpi、tensorflow、ray，默认 pytorch）", &o.framework)
      .Complete(
          Fixed({{"PyTorch"}, {"TensorFlow"}, {"MXNet"}, {"ZembaZemba"}, {"MindSpore"}, {"Ray"}}));
  // The candidates are suggestions for the shell only; the ordinary road takes any image name that
  // is not empty.
  f.String("image", 0, "", "容器镜像", &o.image)
      .Complete(Fixed({{"pytorch/pytorch:latest"},
                       {"tensorflow/tensorflow:latest"},
                       {"zembazemba/zemba:latest"},
                       {"nvidia/cuda:11.8.0-cudnn8-devel-ubuntu22.04"}}));
  f.Int32("replicas", 0, kDefaultReplicas, "任务副本数", &o.replicas);
  f.StringList("label", 0, "标签 (key=value)", &o.label);
  f.StringList("gpu", 0, "GPU资源 (type=count)", &o.gpu);
  f.StringList("env", 0, "环境变量 (key=value)", &o.env);
  f.String("ds-type", 0, "", "数据源类型", &o.dsType)
      .Complete(Fixed({{"dataset"},
                       {"tzql1"},
                       {"tzql2"},
                       {"tzql3"},
                       {"emptydir"},
                       {"hostpath"},
                       {"kvq"},
                       {"nwd"},
                       {"plenzad"},
                       {"public_dataset"}}));
  f.String("ds-name", 0, "", "数据源名称", &o.dsName);
  f.String("ds-mountpath", 0, "", "数据源挂载路径", &o.dsMountPath);
  f.String("ds-sourcepath", 0, "", "数据源挂载路径", &o.dsSourcePath);
  f.String("ds-id", 0, "", "数据集ID（public_dataset 类型仅需 id+mountPath；亦可与其他 ds-* 组合）",
           &o.dsID);
  f.String("ds-version", 0, "", "数据集版本（配合 --ds-id 使用）", &o.dsVersion);
  f.String("ds-tzql3-instance-id", 0, "", "tzql3 实例ID（--ds-type tzql3 时必填）",
           &o.dsTzqL3InstanceID);
  f.String("ds-tzql3-mount-point", 0, "", "tzql3 挂载地址（--ds-type tzql3 时必填）",
           &o.dsTzqL3MountPoint);
  f.StringList("job-file", 'f', "任务配置文件路径json/yaml", &o.jobFile);
  f.String("pool", 'p', "", "资源池ID (如未指定则使用配置文件中的默认值)", &o.pool)
      .Complete(Fixed({{"default-pool"}, {"training-pool"}, {"inference-pool"}}));
  f.String("code-url", 0, "", "代码URL,使用代码上传命令返回的URL", &o.codeURL);
  f.String("local-code", 0, "", "本地代码路径，创建任务时会先上传代码", &o.localCode);
  f.String("code-dir", 0, "", "代码在容器中的挂载路径，默认为 /workspace", &o.codeDir);
  f.Bool("enable-fault-tolerance", 0, false, "是否启用容错功能,默认false", &o.enableFaultTolerance);
  f.String("fault-tolerance-args", 0, "", "容错功能的详细参数", &o.faultToleranceArgs);
  f.Bool("privileged", 0, false, "是否启用特权模式,默认false", &o.privileged);
  f.Bool("enable-hvnq", 0, false, "是否启用HVNQ,默认false", &o.enableHvnq);
  f.Bool("enable-rdma", 0, false, "是否启用RDMA,默认false", &o.enableRDMA);
  f.Bool("host-network", 0, false, "是否启用主机网络,默认false", &o.hostNetwork);
  f.String("username", 'u', "", "用户自定义的创建人名称，用于 wexna 资源池，选填", &o.username);
  f.String("retention-period", 'r', "",
           "任务保留时间，格式1m、1h、1d，分别代表1分钟、1小时、1天，选填", &o.retentionPeriod);
  f.Int("visible-scope", 0, kDefaultVisibleScope,
        "可见范围：0=仅创建人 / 1=队列内（默认 1，所有训练任务通用）", &o.visibleScope);
  f.Bool("idle-task", 0, false,
         "是否提交闲时任务（借用其他队列闲置资源，可能被回收；仅全托管资源池 + "
         "支持闲时提交的队列，服务端会将优先级强制改为 lowest）",
         &o.idleTask);
  // The target is an optional that stays empty unless the flag is written, so 2333 is not stored
  // by default and no port is added. Writing --metrics-port 2333 does add one, although the number
  // is the same.
  f.Int32("metrics-port", 0, 2333, "监控监听端口（自定义 metrics 采集），设置后启用 portConfigs",
          &o.metricsPort);
  f.String("metrics-path", 0, "/metrics", "metrics 采集路径（配合 --metrics-port 使用）",
           &o.metricsPath);
  f.StringList("worker-name", 0,
               "Worker 角色名（仅 RayJob；可重复，与 --worker-replicas/--worker-gpu 按序号对齐）",
               &o.workerName);
  f.IntList("worker-replicas", 0,
            "Worker 副本数（仅 RayJob；可重复；未指定 --worker-name 时取首值作为默认 Worker "
            "角色副本数）",
            &o.workerReplicas);
  f.StringList("worker-gpu", 0, "Worker GPU 资源 type=count（仅 RayJob；可重复；）", &o.workerGpu);
  f.String("runtime-env", 0, "", "Ray runtimeEnv（JSON 字符串，仅 RayJob，各角色共享）",
           &o.runtimeEnv);
  f.Int32("submitter-backoff-limit", 0, 0, "Ray submitter 最大重试次数（仅 RayJob，各角色共享）",
          &o.submitterBackoffLimit);
  f.String("redis-instance-id", 0, "",
           "ZQV Redis 实例 ID，配置后开启 head 节点 GCS 容错高可用（仅 RayJob）",
           &o.redisInstanceID);
  f.String("redis-username", 0, "", "Redis 访问用户名，缺省由后端填充 default（仅 RayJob）",
           &o.redisUsername);
  f.String("redis-password", 0, "", "Redis 访问密码，配置 --redis-instance-id 时必填（仅 RayJob）",
           &o.redisPassword);
  f.String("pre-init-command", 0, "", "前置命令，仅在 JobFramework 为 RayJob 时可用",
           &o.preInitCommand);
}

// ---- Dispatch -----------------------------------------------------------------------------------

util::Status runCreate(Context& c, const CreateOptions& o, cli::Io& io, const util::Context& ctx) {
  // The count of files picks the road. With none, the job comes from the flags alone, and with
  // one, written flags override the file. With two or more, the batch road takes only the pool,
  // queue, code flags and creator name from the options, so a --name or --image does not change
  // those jobs. Only that road needs the cancellation context.
  const std::vector<std::string>& files = o.jobFile;
  if (files.empty()) return createSingleJobFromFlags(c, o, io);
  if (files.size() == 1) return createJobFromFile(c, o, io, files[0]);
  return createJobsFromFiles(c, o, io, ctx, files);
}

// ---- Shared builders --------------------------------------------------------------------------

std::map<std::string, std::string> keyValueMap(const std::vector<std::string>& items) {
  // For example, "A=1=2" gives key "A" with value "1=2", "A=" gives an empty value, and "A" alone
  // is dropped without an error. The map sorts by key, so labels and envs built from it lose their
  // command line order.
  std::map<std::string, std::string> out;
  for (const auto& item : items) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    out[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return out;
}

// Follows the splitting rules of keyValueMap but checks the value: "a=2" then "a=4" leaves a at 4,
// while "a=x" fails the whole call at once and no partial map is returned. An item without "=" is
// skipped before its count is looked at.
util::Result<std::map<std::string, int64_t>> parseGpuMapSlice(
    const std::vector<std::string>& items) {
  std::map<std::string, int64_t> out;
  for (const auto& item : items) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string count = item.substr(eq + 1);
    auto n = util::ParseDecimal<int64_t>(count);
    if (!n) return util::Failf("invalid gpu count: {}", count);
    out[item.substr(0, eq)] = *n;
  }
  return out;
}

std::vector<v1::OpenAPILabel> convertToLabels(const std::map<std::string, std::string>& m) {
  std::vector<v1::OpenAPILabel> out;
  for (const auto& [k, v] : m) out.push_back({.Key = k, .Value = v});
  return out;
}

std::vector<v1::OpenAPIEnv> convertToEnvs(const std::map<std::string, std::string>& m) {
  std::vector<v1::OpenAPIEnv> out;
  for (const auto& [k, v] : m) out.push_back({.Name = k, .Value = v});
  return out;
}

// Quantity is a double, which holds whole numbers exactly up to 2^53; a larger count could be
// rounded by the cast.
std::vector<v1::OpenAPIResource> convertToResources(const std::map<std::string, int64_t>& m) {
  std::vector<v1::OpenAPIResource> out;
  for (const auto& [k, v] : m) out.push_back({.Name = k, .Quantity = static_cast<double>(v)});
  return out;
}

std::optional<v1::OpenAPIDatasource> buildDatasourceFromFlags(const CreateOptions& o) {
  v1::OpenAPIDatasource ds;
  ds.ID = o.dsID;
  ds.Type = o.dsType;
  ds.SourcePath = o.dsSourcePath;
  ds.MountPath = o.dsMountPath;
  ds.Name = o.dsName;
  ds.Options.DatasetVersion = o.dsVersion;
  ds.Options.TzqL3InstanceID = o.dsTzqL3InstanceID;
  ds.Options.TzqL3MountPoint = o.dsTzqL3MountPoint;
  // Mount path, dataset version and tzql3 mount point are left out of this test because they only
  // qualify a source. With --ds-mountpath /data alone the result is empty and the request gets no
  // datasource; adding --ds-name makes one that carries both.
  if (ds.ID.empty() && ds.Type.empty() && ds.Name.empty() && ds.SourcePath.empty() &&
      ds.Options.TzqL3InstanceID.empty()) {
    return std::nullopt;
  }
  return ds;
}

std::optional<v1::PortConfigs> buildPortConfigsFromFlags(const CreateOptions& o) {
  // This tests whether the flag was written, not its value, so a written 0 still builds an entry
  // with port 0.
  if (!o.metricsPort) return std::nullopt;
  v1::PortConfig p;
  p.ContainerPort = *o.metricsPort;
  p.Usage = "Metrics";
  // An unwritten path and a path written empty both mean the default.
  p.Path = o.metricsPath.value_or("");
  if (p.Path.empty()) p.Path = "/metrics";
  v1::PortConfigs pc;
  pc.PortConfig = std::vector<v1::PortConfig>{p};
  return pc;
}

// Merges the metrics flags into a request that may already carry ports from a job file. Existing
// portConfigs are edited in place, and only their first entry: for ports 8080 and 9090,
// --metrics-port 7000 gives 7000 and 9090. Without portConfigs, an entry is built from the flags,
// and a null request is accepted as nothing to do.
util::Status applyPortConfigsFromFlags(const CreateOptions& o, v1::OpenAPIJobCreateRequest* req) {
  if (req == nullptr) return util::Ok();
  if (req->PortConfigs) {
    auto& entries = req->PortConfigs->PortConfig;
    // The list inside portConfigs is itself optional. It has to exist and hold at least one entry
    // before front() is called below, so an absent list is created and an empty one gets a blank
    // entry for the flags to fill.
    if (!entries) entries.emplace();
    if (entries->empty()) entries->push_back({.ContainerPort = 0, .Usage = "Metrics", .Path = ""});
    auto& first = entries->front();
    if (o.metricsPort) {
      first.ContainerPort = *o.metricsPort;
      // A usage set by the file is kept; the flag fills in the usage only when it is empty.
      if (first.Usage.empty()) first.Usage = "Metrics";
    }
    if (o.metricsPath) first.Path = *o.metricsPath;
    // Runs after the path override, so that a path just written as empty is seen by the defaulting
    // step too.
    defaultPortConfigsPath(req->PortConfigs);
    return util::Ok();
  }
  if (auto built = buildPortConfigsFromFlags(o)) {
    req->PortConfigs = std::move(built);
    return util::Ok();
  }
  // Reached only when neither the request nor --metrics-port supplies a port, so the path would
  // have nothing to attach to. Failing here tells the user, where ignoring the flag would hide it.
  if (o.metricsPath) {
    return util::Fail(
        "--metrics-path 需与 --metrics-port 一起使用，或在配置文件中提供 portConfigs");
  }
  return util::Ok();
}

// Three cases are kept apart: an unwritten flag leaves the request's value alone, while a written
// true or false replaces it. Testing the value instead of its presence would make it impossible to
// switch off an idle task set in a file.
void applyIdleTaskFromFlags(const CreateOptions& o, v1::OpenAPIJobCreateRequest* req) {
  if (req == nullptr || !o.idleTask) return;
  req->IdleTask = *o.idleTask;
}

// The framework is normalized for the comparison, so other spellings that map to RayJob pass too,
// while the message shows the framework as the request holds it. An empty command passes for every
// framework.
util::Status validatePreInitCommand(const v1::OpenAPIJobCreateRequest& req) {
  if (req.PreInitCommand.empty() || normalizeJobFramework(req.JobFramework) == "RayJob") {
    return util::Ok();
  }
  return util::Failf("--pre-init-command 仅在 JobFramework 为 RayJob 时可用，当前框架为 {}",
                     req.JobFramework);
}

// Handles both a bare id and a printed record. "&{req-1 job-abc 200}" is trimmed to "req-1 job-abc
// 200"; the blanks are at 5 and 13, so the 7 characters from 6 on, "job-abc", are returned. A bare
// "job-abc" has no blank and comes back unchanged.
std::string cleanJobID(const std::string& jobID) {
  std::string_view s = util::TrimSpace(jobID);
  while (!s.empty() && (s.front() == '&' || s.front() == '{' || s.front() == '}'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == '&' || s.back() == '{' || s.back() == '}')) s.remove_suffix(1);
  // Removing the braces can expose new blanks at the ends. Without this second trim, "{ a b }"
  // would find its leading blank first and yield "a" instead of "b".
  s = util::TrimSpace(s);
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return std::string(s);
  // When no second blank follows, the word runs to the end: "a b" gives "b".
  const size_t next = s.find(' ', blank + 1);
  return std::string(s.substr(
      blank + 1, next == std::string_view::npos ? std::string_view::npos : next - blank - 1));
}

// Giving neither flag is valid and means a job without code. Callers run this before any upload,
// since codeURLFromFlags would otherwise let the local folder win over the URL without a word.
util::Status checkCodeFlags(const CreateOptions& o) {
  if (!o.codeURL.empty() && !o.localCode.empty()) {
    return util::Fail("cannot specify both --code-url and --local-code");
  }
  return util::Ok();
}

// The upload step shared by the roads, which differ in the destination, the prefix and the wording
// of a compression failure; the batch road also names the queue. The returned key goes into the
// request's CodeSource.FilePath, the same place a --code-url value goes.
util::Result<std::string> uploadLocalCode(Context& c, cli::Io& io, const std::string& folder,
                                          const v1::FileUploadRequest& where, const char* prefix,
                                          const char* compressFailed) {
  VOKT_ASSIGN_OR_RETURN(auto key, code::PackAndUpload(c, folder, where,
                                                      {.prefix = prefix,
                                                       .compressFailed = compressFailed,
                                                       .uploadFailed = "failed to upload code"}));
  io.out << "Code uploaded successfully: " << key << "\n";
  return key;
}

// Without a local folder, the URL is returned as it stands, and an empty result means that the job
// has no code. With one, the path is checked before the pool is looked up, so a mistyped path
// fails before any packing or upload.
util::Result<std::string> codeURLFromFlags(Context& c, const CreateOptions& o, cli::Io& io) {
  const std::string& local = o.localCode;
  if (local.empty()) return o.codeURL;
  struct stat st {};
  // stat follows symbolic links, so a link to a directory is accepted. A missing path gets its own
  // message; other failures, such as a denied permission, carry the system's error text.
  if (::stat(local.c_str(), &st) != 0) {
    if (errno == ENOENT) return util::Failf("local code path does not exist: {}", local);
    return util::Fail("stat " + local + ": " + util::ErrnoText(errno));
  }
  if (!S_ISDIR(st.st_mode)) return util::Failf("local code path is not a directory: {}", local);
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool), "failed to get pool ID");
  return uploadLocalCode(c, io, local, {.ResourcePoolID = pool}, "",
                         "failed to compress directory");
}

// A username flag written as empty counts as not given and falls back to the configuration. If
// that has no name either, the result is empty rather than an error, so the request goes out with
// an empty username.
std::string creatorName(Context& c, const CreateOptions& o) {
  std::string name = o.username.value_or("");
  if (name.empty()) name = getUsernameFromConfig(c).value_or("");
  return name;
}

// ---- The ordinary road --------------------------------------------------------------------------

util::Status createSingleJobFromFlags(Context& c, const CreateOptions& o, cli::Io& io) {
  // The name is checked before the framework splits the roads, so the Ray road is entered only
  // with a name that is not empty.
  const std::string name = o.name.value_or("");
  if (name.empty()) return util::Fail("job name is required");
  // Normalizing first lets each accepted spelling of Ray reach its own builder. The rest of this
  // function can then assume a job with a single spec and no roles.
  const std::string jobFramework = normalizeJobFramework(o.framework.value_or(kDefaultFramework));
  if (jobFramework == "RayJob") return createRayJobFromFlags(c, o, io);

  VOKT_TRY(checkCodeFlags(o));
  VOKT_ASSIGN_OR_RETURN(auto url, codeURLFromFlags(c, o, io));

  std::string entry;
  VOKT_TRY(entryCommand(o.command.value_or(""), o.scriptFile, entry));
  const std::string image = o.image.value_or("");
  if (image.empty()) return util::Fail("image is required");

  VOKT_ASSIGN_OR_RETURN(auto gpus, parseGpuMapSlice(cli::ItemsOf(o.gpu)));
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));

  // The optionals are empty when a flag is not written, and the default given at its definition is
  // not stored in them. Each value_or therefore has to repeat that default, through the shared
  // constants where they exist.
  v1::OpenAPIAIJobSpec spec;
  spec.Command = std::move(entry);
  spec.Image = image;
  spec.Replicas = o.replicas.value_or(kDefaultReplicas);
  spec.Resources = convertToResources(gpus);
  spec.Envs = convertToEnvs(keyValueMap(cli::ItemsOf(o.env)));
  spec.EnableRDMA = o.enableRDMA.value_or(false);
  spec.HostNetwork = o.hostNetwork.value_or(false);
  spec.Privileged = o.privileged.value_or(false);

  v1::OpenAPIJobCreateRequest req;
  req.Name = name;
  req.Queue = queue;
  req.JobFramework = jobFramework;
  req.JobSpec = v1::jobSpec(std::move(spec));
  req.PreInitCommand = o.preInitCommand.value_or("");
  req.VisibleScope = o.visibleScope.value_or(kDefaultVisibleScope);
  req.FaultTolerance = o.enableFaultTolerance.value_or(false);
  req.Labels = convertToLabels(keyValueMap(cli::ItemsOf(o.label)));
  req.Priority = o.priority.value_or(kDefaultPriority);
  req.FaultToleranceArgs = o.faultToleranceArgs.value_or("");
  req.CodeSource.FilePath = url;
  // The default mount path applies only when there is code to mount. With a URL and no --code-dir
  // it is /workspace; with neither it stays empty, and a written --code-dir is passed on in both
  // cases.
  req.CodeSource.MountPath = o.codeDir.empty() && !url.empty() ? "/workspace" : o.codeDir;
  req.EnableHvnq = o.enableHvnq.value_or(false);
  req.RetentionPeriod = o.retentionPeriod.value_or("");
  if (auto ds = buildDatasourceFromFlags(o)) req.Datasources = std::vector{*ds};
  // The request is new and holds no portConfigs, so this either builds one entry from the flags,
  // adds nothing, or fails on a --metrics-path written without a port.
  VOKT_TRY(applyPortConfigsFromFlags(o, &req));
  applyIdleTaskFromFlags(o, &req);

  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool));
  const std::string username = creatorName(c, o);
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  // Ray jobs have already left this road, so here a pre-init command that is not empty ends the
  // run before the job is submitted.
  VOKT_TRY(validatePreInitCommand(req));
  VOKT_ASSIGN_OR_RETURN(auto resp,
                        client->CreateJob(req, {.ResourcePoolID = pool, .Username = username}),
                        "failed use opts to create job");
  // The framework is shown in its normalized form, not as the user typed it.
  io.out << formatVisible("job.{} {} created\n", jobFramework, cleanJobID(resp.Result.JobID));
  return util::Ok();
}

// On failure `out` is left untouched; on success it holds the command text itself. For a script,
// that is the content of the file and not its path, so the script does not have to exist in the
// container.
util::Status entryCommand(const std::string& command, const std::string& scriptFile,
                          std::string& out) {
  // Equal emptiness covers both wrong cases in one test: neither source given, or both.
  if (command.empty() == scriptFile.empty()) {
    return util::Fail("必须且只能指定 --command/-c 或 --script-file 其中之一");
  }
  if (command.empty()) {
    // The read is capped at kDocumentFileLimit, because the whole text travels inside the create
    // request.
    VOKT_ASSIGN_OR_RETURN(auto text, util::ReadFile(scriptFile, util::kDocumentFileLimit),
                          "failed to read script file");
    out = std::move(text);
  } else {
    out = command;
  }
  return util::Ok();
}

}  // namespace vokt::cmd::job
