// The job create command, its dispatch, the ordinary road from flags and the builders the roads
// share.
#include "cmd/job/create.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>

#include "cmd/code/code.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/job.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/job/resolve.hpp"
#include "cmd/platform.hpp"
#include "util/fs.hpp"
#include "util/io.hpp"
#include "util/text.hpp"

namespace vokt::cmd::job {

namespace {

cli::CompletionFunc Fixed(std::vector<cli::Candidate> values) {
  return [values](const cli::CompletionRequest&) {
    return cli::Completion{values, cli::Directive::NoFileComp};
  };
}

// Splits key=value items at the first "="; items without one are skipped.
std::map<std::string, std::string> KeyValueMap(const cli::Command& cmd, const char* flag) {
  std::map<std::string, std::string> out;
  auto items = cmd.GetStringList(flag);
  if (!items) return out;
  for (const auto& item : *items) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    out[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return out;
}

bool ParseInt64(std::string_view text, int64_t& out) {
  // One optional sign: from_chars takes "-" but not "+".
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

std::string StringFlag(const cli::Command& cmd, const char* name) {
  return cmd.GetString(name).value_or("");
}

bool BoolFlag(const cli::Command& cmd, const char* name) {
  return cmd.GetBool(name).value_or(false);
}

std::vector<std::string> ListFlag(const cli::Command& cmd, const char* name) {
  return cmd.GetStringList(name).value_or(std::vector<std::string>{});
}

// ---- The command ------------------------------------------------------------------------------

std::unique_ptr<cli::Command> buildCreateCommand(Cli& c) {
  auto cmd = std::make_unique<cli::Command>("create", "创建任务");
  cmd->Long =
      "创建训练任务。支持以下使用方式：\n\n"
      "1. 使用配置文件创建任务：\n   vokt job create -f job.yaml\n\n"
      "2. 批量创建多个任务：\n   vokt job create -f job1.yaml -f job2.yaml\n\n"
      "3. 使用命令行参数创建任务：\n"
      "   vokt job create --name myjob --command \"python train.py\" --image pytorch/pytorch\n\n"
      "注意：批量创建的任务之间无联动关系，会并行提交。";
  cmd->Args = cli::AnyArgs();
  Cli* cli = &c;
  cmd->Run = [cli](cli::RunContext& rc) -> util::Status {
    auto files = rc.cmd.GetStringList("job-file");
    if (!files) return util::Failf("failed to get job-file: {}", files.error().message());
    if (files->empty()) return createSingleJobFromFlags(*cli, rc);
    if (files->size() == 1) return createJobFromFile(*cli, rc, (*files)[0]);
    return createJobsFromFiles(*cli, rc, *files);
  };
  cmd->ValidArgsFunction = Fixed({});
  addCreateCommandFlags(*cmd);
  (void)cmd->RegisterFlagCompletionFunc(
      "framework", Fixed({{"PyTorch"}, {"TensorFlow"}, {"MXNet"}, {"ZembaZemba"}, {"MindSpore"},
                          {"Ray"}}));
  (void)cmd->RegisterFlagCompletionFunc("priority", Fixed({{"low"}, {"normal"}, {"high"}}));
  (void)cmd->RegisterFlagCompletionFunc(
      "ds-type", Fixed({{"dataset"}, {"tzql1"}, {"tzql2"}, {"tzql3"}, {"emptydir"}, {"hostpath"},
                        {"kvq"}, {"nwd"}, {"plenzad"}, {"public_dataset"}}));
  (void)cmd->RegisterFlagCompletionFunc(
      "pool", Fixed({{"default-pool"}, {"training-pool"}, {"inference-pool"}}));
  (void)cmd->RegisterFlagCompletionFunc(
      "image", Fixed({{"pytorch/pytorch:latest"}, {"tensorflow/tensorflow:latest"},
                      {"zembazemba/zemba:latest"}, {"nvidia/cuda:11.8.0-cudnn8-devel-ubuntu22.04"}}));
  return cmd;
}

void addCreateCommandFlags(cli::Command& cmd) {
  auto& f = cmd.Flags();
  f.String("name", 0, "", "任务名称");
  f.String("priority", 0, "normal", "任务优先级 (low/normal/high)");
  f.String("command", 0, "", "指定训练任务的入口命令 (与--script-file二选一)");
  f.String("script-file", 0, "",
           "命令脚本的路径，以脚本的方式指定训练任务的入口命令 (与--command二选一)");
  f.String("framework", 0, "pytorch",
           "任务框架类型（支持pytorch、mpi、tensorflow、ray，默认 pytorch）");
  f.String("image", 0, "", "容器镜像");
  f.Int32("replicas", 0, 1, "任务副本数");
  f.StringList("label", 0, {}, "标签 (key=value)");
  f.StringList("gpu", 0, {}, "GPU资源 (type=count)");
  f.StringList("env", 0, {}, "环境变量 (key=value)");
  f.String("ds-type", 0, "", "数据源类型");
  f.String("ds-name", 0, "", "数据源名称");
  f.String("ds-mountpath", 0, "", "数据源挂载路径");
  f.String("ds-sourcepath", 0, "", "数据源挂载路径");
  f.String("ds-id", 0, "",
           "数据集ID（public_dataset 类型仅需 id+mountPath；亦可与其他 ds-* 组合）");
  f.String("ds-version", 0, "", "数据集版本（配合 --ds-id 使用）");
  f.String("ds-tzql3-instance-id", 0, "", "tzql3 实例ID（--ds-type tzql3 时必填）");
  f.String("ds-tzql3-mount-point", 0, "", "tzql3 挂载地址（--ds-type tzql3 时必填）");
  f.StringList("job-file", 'f', {}, "任务配置文件路径json/yaml");
  f.String("pool", 'p', "", "资源池ID (如未指定则使用配置文件中的默认值)");
  f.String("code-url", 0, "", "代码URL,使用代码上传命令返回的URL");
  f.String("local-code", 0, "", "本地代码路径，创建任务时会先上传代码");
  f.String("code-dir", 0, "", "代码在容器中的挂载路径，默认为 /workspace");
  f.Bool("enable-fault-tolerance", 0, false, "是否启用容错功能,默认false");
  f.String("fault-tolerance-args", 0, "", "容错功能的详细参数");
  f.Bool("privileged", 0, false, "是否启用特权模式,默认false");
  f.Bool("enable-hvnq", 0, false, "是否启用HVNQ,默认false");
  f.Bool("enable-rdma", 0, false, "是否启用RDMA,默认false");
  f.Bool("host-network", 0, false, "是否启用主机网络,默认false");
  f.String("username", 'u', "", "用户自定义的创建人名称，用于 wexna 资源池，选填");
  f.String("retention-period", 'r', "",
           "任务保留时间，格式1m、1h、1d，分别代表1分钟、1小时、1天，选填");
  f.Int("visible-scope", 0, 1, "可见范围：0=仅创建人 / 1=队列内（默认 1，所有训练任务通用）");
  f.Bool("idle-task", 0, false,
         "是否提交闲时任务（借用其他队列闲置资源，可能被回收；仅全托管资源池 + "
         "支持闲时提交的队列，服务端会将优先级强制改为 lowest）");
  f.Int32("metrics-port", 0, 2333,
          "监控监听端口（自定义 metrics 采集），设置后启用 portConfigs");
  f.String("metrics-path", 0, "/metrics", "metrics 采集路径（配合 --metrics-port 使用）");
  f.StringList("worker-name", 0, {},
               "Worker 角色名（仅 RayJob；可重复，与 --worker-replicas/--worker-gpu 按序号对齐）");
  f.IntList("worker-replicas", 0, {},
            "Worker 副本数（仅 RayJob；可重复；未指定 --worker-name 时取首值作为默认 Worker "
            "角色副本数）");
  f.StringList("worker-gpu", 0, {}, "Worker GPU 资源 type=count（仅 RayJob；可重复；）");
  f.String("runtime-env", 0, "", "Ray runtimeEnv（JSON 字符串，仅 RayJob，各角色共享）");
  f.Int32("submitter-backoff-limit", 0, 0, "Ray submitter 最大重试次数（仅 RayJob，各角色共享）");
  f.String("redis-instance-id", 0, "",
           "ZQV Redis 实例 ID，配置后开启 head 节点 GCS 容错高可用（仅 RayJob）");
  f.String("redis-username", 0, "", "Redis 访问用户名，缺省由后端填充 default（仅 RayJob）");
  f.String("redis-password", 0, "", "Redis 访问密码，配置 --redis-instance-id 时必填（仅 RayJob）");
  f.String("pre-init-command", 0, "", "前置命令，仅在 JobFramework 为 RayJob 时可用");
}

// ---- Shared builders --------------------------------------------------------------------------

std::map<std::string, std::string> parseLabelMap(const cli::Command& cmd) {
  return KeyValueMap(cmd, "label");
}

std::map<std::string, std::string> parseEnvMap(const cli::Command& cmd) {
  return KeyValueMap(cmd, "env");
}

util::Result<std::map<std::string, int64_t>> parseGpuMapSlice(const std::vector<std::string>& items) {
  std::map<std::string, int64_t> out;
  for (const auto& item : items) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string count = item.substr(eq + 1);
    int64_t n = 0;
    if (!ParseInt64(count, n)) return util::Failf("invalid gpu count: {}", count);
    out[item.substr(0, eq)] = n;
  }
  return out;
}

util::Result<std::map<std::string, int64_t>> parseGpuMap(const cli::Command& cmd) {
  return parseGpuMapSlice(ListFlag(cmd, "gpu"));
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

std::vector<v1::OpenAPIResource> convertToResources(const std::map<std::string, int64_t>& m) {
  std::vector<v1::OpenAPIResource> out;
  for (const auto& [k, v] : m) out.push_back({.Name = k, .Quantity = static_cast<double>(v)});
  return out;
}

std::optional<v1::OpenAPIDatasource> buildDatasourceFromFlags(const cli::Command& cmd) {
  v1::OpenAPIDatasource ds;
  ds.ID = StringFlag(cmd, "ds-id");
  ds.Type = StringFlag(cmd, "ds-type");
  ds.SourcePath = StringFlag(cmd, "ds-sourcepath");
  ds.MountPath = StringFlag(cmd, "ds-mountpath");
  ds.Name = StringFlag(cmd, "ds-name");
  ds.Options.DatasetVersion = StringFlag(cmd, "ds-version");
  ds.Options.TzqL3InstanceID = StringFlag(cmd, "ds-tzql3-instance-id");
  ds.Options.TzqL3MountPoint = StringFlag(cmd, "ds-tzql3-mount-point");
  if (ds.ID.empty() && ds.Type.empty() && ds.Name.empty() && ds.SourcePath.empty() &&
      ds.Options.TzqL3InstanceID.empty()) {
    return std::nullopt;
  }
  return ds;
}

std::optional<v1::PortConfigs> buildPortConfigsFromFlags(const cli::Command& cmd) {
  if (!cmd.Changed("metrics-port")) return std::nullopt;
  v1::PortConfig p;
  p.ContainerPort = cmd.GetInt32("metrics-port").value_or(0);
  p.Usage = "Metrics";
  p.Path = StringFlag(cmd, "metrics-path");
  if (p.Path.empty()) p.Path = "/metrics";
  v1::PortConfigs pc;
  pc.PortConfig = std::vector<v1::PortConfig>{p};
  return pc;
}

util::Status applyPortConfigsFromFlags(const cli::Command& cmd, v1::OpenAPIJobCreateRequest* req) {
  if (req == nullptr) return util::Ok();
  const bool pathWritten = cmd.Changed("metrics-path");
  if (req->PortConfigs) {
    auto& entries = req->PortConfigs->PortConfig;
    if (!entries) entries.emplace();
    if (entries->empty()) entries->push_back({.ContainerPort = 0, .Usage = "Metrics", .Path = ""});
    auto& first = entries->front();
    if (cmd.Changed("metrics-port")) {
      first.ContainerPort = cmd.GetInt32("metrics-port").value_or(0);
      if (first.Usage.empty()) first.Usage = "Metrics";
    }
    if (pathWritten) first.Path = StringFlag(cmd, "metrics-path");
    defaultPortConfigsPath(req->PortConfigs);
    return util::Ok();
  }
  if (auto built = buildPortConfigsFromFlags(cmd)) {
    req->PortConfigs = std::move(built);
    return util::Ok();
  }
  if (pathWritten) {
    return util::Fail(
        "--metrics-path 需与 --metrics-port 一起使用，或在配置文件中提供 portConfigs");
  }
  return util::Ok();
}

void applyIdleTaskFromFlags(const cli::Command& cmd, v1::OpenAPIJobCreateRequest* req) {
  if (req == nullptr || !cmd.Changed("idle-task")) return;
  req->IdleTask = BoolFlag(cmd, "idle-task");
}

util::Status validatePreInitCommand(const v1::OpenAPIJobCreateRequest& req) {
  if (req.PreInitCommand.empty() || normalizeJobFramework(req.JobFramework) == "RayJob") {
    return util::Ok();
  }
  return util::Failf("--pre-init-command 仅在 JobFramework 为 RayJob 时可用，当前框架为 {}",
                     req.JobFramework);
}

std::string cleanJobID(const std::string& jobID) {
  std::string_view s = util::TrimSpace(jobID);
  while (!s.empty() && (s.front() == '&' || s.front() == '{' || s.front() == '}')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '&' || s.back() == '{' || s.back() == '}')) s.remove_suffix(1);
  s = util::TrimSpace(s);
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return std::string(s);
  const size_t next = s.find(' ', blank + 1);
  return std::string(s.substr(blank + 1, next == std::string_view::npos ? std::string_view::npos
                                                                         : next - blank - 1));
}

util::Result<CodeFlags> readCodeFlags(const cli::Command& cmd) {
  CodeFlags out;
  auto codeURL = cmd.GetString("code-url");
  if (!codeURL) return util::Failf("failed to get code-url: {}", codeURL.error().message());
  auto localCode = cmd.GetString("local-code");
  if (!localCode) return util::Failf("failed to get local-code: {}", localCode.error().message());
  if (!codeURL->empty() && !localCode->empty()) {
    return util::Fail("cannot specify both --code-url and --local-code");
  }
  auto codeDir = cmd.GetString("code-dir");
  if (!codeDir) return util::Failf("failed to get code-dir: {}", codeDir.error().message());
  out.codeURL = std::move(*codeURL);
  out.localCode = std::move(*localCode);
  out.codeDir = std::move(*codeDir);
  return out;
}

util::Result<std::string> codeURLFromFlags(Cli& c, cli::RunContext& rc, const std::string& local,
                                           const std::string& url) {
  if (local.empty()) return url;
  struct stat st {};
  if (::stat(local.c_str(), &st) != 0) {
    if (errno == ENOENT) return util::Failf("local code path does not exist: {}", local);
    return util::Fail("stat " + local + ": " + util::ErrnoText(errno));
  }
  if (!S_ISDIR(st.st_mode)) return util::Failf("local code path is not a directory: {}", local);
  auto pool = getPoolID(c, rc.cmd);
  if (!pool) return util::Failf("failed to get pool ID: {}", pool.error().message());
  auto key = code::PackAndUpload(local, {.ResourcePoolID = *pool},
                                 {.prefix = "", .compressFmt = "failed to compress directory: {}",
                                  .uploadFmt = "failed to upload code: {}"});
  if (!key) return std::unexpected(key.error());
  rc.io.out << "Code uploaded successfully: " << *key << "\n";
  return *key;
}

std::string creatorName(const cli::Command& cmd) {
  std::string name = StringFlag(cmd, "username");
  if (name.empty()) name = getUsernameFromConfig().value_or("");
  return name;
}

// ---- The ordinary road --------------------------------------------------------------------------

util::Status createSingleJobFromFlags(Cli& c, cli::RunContext& rc) {
  const cli::Command& cmd = rc.cmd;
  const std::string name = StringFlag(cmd, "name");
  if (name.empty()) return util::Fail("job name is required");
  auto priority = cmd.GetString("priority");
  if (!priority) return std::unexpected(priority.error());
  auto framework = cmd.GetString("framework");
  if (!framework) return util::Failf("failed to get framework: {}", framework.error().message());
  const std::string jobFramework = normalizeJobFramework(*framework);
  if (jobFramework == "RayJob") return createRayJobFromFlags(c, rc);

  const std::string command = StringFlag(cmd, "command");
  const std::string scriptFile = StringFlag(cmd, "script-file");
  const std::string codeURL = StringFlag(cmd, "code-url");
  const std::string localCode = StringFlag(cmd, "local-code");
  if (!codeURL.empty() && !localCode.empty()) {
    return util::Fail("cannot specify both --code-url and --local-code");
  }
  const std::string codeDir = StringFlag(cmd, "code-dir");
  const bool faultTolerance = BoolFlag(cmd, "enable-fault-tolerance");
  const std::string faultToleranceArgs = StringFlag(cmd, "fault-tolerance-args");
  const bool hvnq = BoolFlag(cmd, "enable-hvnq");
  const bool rdma = BoolFlag(cmd, "enable-rdma");
  const bool hostNetwork = BoolFlag(cmd, "host-network");
  const bool privileged = BoolFlag(cmd, "privileged");

  auto url = codeURLFromFlags(c, rc, localCode, codeURL);
  if (!url) return std::unexpected(url.error());

  std::string entry;
  if (auto st = entryCommand(command, scriptFile, entry); !st) return st;
  const std::string image = StringFlag(cmd, "image");
  if (image.empty()) return util::Fail("image is required");

  const auto labels = parseLabelMap(cmd);
  auto gpus = parseGpuMap(cmd);
  if (!gpus) return std::unexpected(gpus.error());
  const auto envs = parseEnvMap(cmd);
  const int32_t replicas = cmd.GetInt32("replicas").value_or(1);

  auto queue = GetQueueID(cmd);
  if (!queue) return std::unexpected(queue.error());
  const std::string retention = StringFlag(cmd, "retention-period");
  const std::string preInit = StringFlag(cmd, "pre-init-command");
  const int visibleScope = cmd.GetInt("visible-scope").value_or(1);

  v1::OpenAPIAIJobSpec spec;
  spec.Command = entry;
  spec.Image = image;
  spec.Replicas = replicas;
  spec.Resources = convertToResources(*gpus);
  spec.Envs = convertToEnvs(envs);
  spec.EnableRDMA = rdma;
  spec.HostNetwork = hostNetwork;
  spec.Privileged = privileged;

  v1::OpenAPIJobCreateRequest req;
  req.Name = name;
  req.Queue = *queue;
  req.JobFramework = jobFramework;
  req.JobSpec = v1::jobSpec(std::move(spec));
  req.PreInitCommand = preInit;
  req.VisibleScope = visibleScope;
  req.FaultTolerance = faultTolerance;
  req.Labels = convertToLabels(labels);
  req.Priority = *priority;
  req.FaultToleranceArgs = faultToleranceArgs;
  req.CodeSource.FilePath = *url;
  req.CodeSource.MountPath = codeDir.empty() && !url->empty() ? "/workspace" : codeDir;
  req.EnableHvnq = hvnq;
  req.RetentionPeriod = retention;
  if (auto ds = buildDatasourceFromFlags(cmd)) req.Datasources = std::vector{*ds};
  if (auto st = applyPortConfigsFromFlags(cmd, &req); !st) return st;
  applyIdleTaskFromFlags(cmd, &req);

  auto pool = getPoolID(c, cmd);
  if (!pool) return std::unexpected(pool.error());
  const std::string username = creatorName(cmd);
  auto client = NewPlatformClient();
  if (!client) return util::Failf("failed to create client: {}", client.error().message());
  if (auto st = validatePreInitCommand(req); !st) return st;
  auto resp = (*client)->CreateJob(req, {.ResourcePoolID = *pool, .Username = username});
  if (!resp) return util::Failf("failed use opts to create job: {}", resp.error().message());
  rc.io.out << "job." << jobFramework << " " << cleanJobID(resp->Result.JobID) << " created\n";
  return util::Ok();
}

util::Status entryCommand(const std::string& command, const std::string& scriptFile,
                          std::string& out) {
  if (command.empty() == scriptFile.empty()) {
    return util::Fail("必须且只能指定 --command/-c 或 --script-file 其中之一");
  }
  if (command.empty()) {
    auto text = util::ReadFile(scriptFile, util::kDocumentFileLimit);
    if (!text) return util::Failf("failed to read script file: {}", text.error().message());
    out = std::move(*text);
  } else {
    out = command;
  }
  return util::Ok();
}

}  // namespace vokt::cmd::job
