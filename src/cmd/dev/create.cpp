/*
 * Creates a dev instance from a template document, from flags, or from a document changed by
 * flags. The spec parsers turn texts such as `name=web,port=8080,access-port=30080` into request
 * records. Two builders share them: one fills a new request from the flags, the other reads a file
 * and lays the written flags over it. The run step picks a builder through buildArgs, settles the
 * creator's name and id, and only then sends the request, so a bad spec or an unknown creator
 * fails before anything is created.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/key_values.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/dev/client.hpp"
#include "util/decimal.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

namespace {

// A repeated key keeps its last value: `--envs A=1 --envs A=2` gives A the value 2. The first item
// that can't be split fails the whole list.
util::Result<std::map<std::string, std::string>> envsFrom(const std::vector<std::string>& items) {
  std::map<std::string, std::string> out;
  for (const auto& item : items) {
    VOKT_ASSIGN_OR_RETURN(auto kv, cmd::splitOneKV(item), "--envs format error");
    out[kv.first] = std::move(kv.second);
  }
  return out;
}

// Keeps the order of the flags and doesn't look for duplicate names or ports. One bad item fails
// the whole list.
util::Result<std::vector<api::PortInfo>> portsFrom(const std::vector<std::string>& items) {
  std::vector<api::PortInfo> out;
  for (const auto& item : items) {
    VOKT_ASSIGN_OR_RETURN(auto p, parsePortInfoSpec(item));
    out.push_back({.Name = std::get<0>(p), .Port = std::get<1>(p), .AccessPort = std::get<2>(p)});
  }
  return out;
}

// Adds to what `out` already holds instead of replacing it, which lets flagArgs put its JMR volume
// in first. On a bad item the earlier ones stay in `out`, so callers pass a local vector and drop
// it on failure.
util::Status appendVolumes(const std::vector<std::string>& items,
                           std::vector<std::optional<api::VolumnConf>>& out) {
  for (const auto& item : items) {
    VOKT_ASSIGN_OR_RETURN(auto v, parseVolumnConfSpec(item));
    out.emplace_back(std::move(v));
  }
  return {};
}

// Builds the record that `type=jmr` gives in parseVolumnConfSpec, but checks nothing: callers pass
// only a capacity above zero.
api::VolumnConf jmrVolume(int32_t capacity, const std::string& mount) {
  api::VolumnConf v;
  v.VolumnType = "jmr";
  v.JMR = api::JMR{.Capacity = capacity};
  v.MountPath = mount;
  return v;
}

}  // namespace

// Turns `name=web,port=8080,access-port=30080` into {"web", 8080, 30080}. Keys may come in any
// order, and an unknown key is an error, so a misspelt one isn't silently lost.
util::Result<std::tuple<std::string, int32_t, int32_t>> parsePortInfoSpec(std::string_view text) {
  VOKT_ASSIGN_OR_RETURN(auto kv, cmd::splitKV(text), "--port-info format error");
  std::string name;
  // Zero means "not given" in the check after the loop, so a written `port=0` is refused with the
  // same message as a missing port.
  int32_t port = 0, accessPort = 0;
  for (const auto& [key, value] : kv) {
    if (key == "name") {
      name = value;
    } else if (key == "port") {
      auto n = util::ParseDecimal<int32_t>(value);
      if (!n) return util::Failf("--port-info port must be integer: {}", value);
      port = *n;
    } else if (key == "access-port" || key == "accessPort") {
      auto n = util::ParseDecimal<int32_t>(value);
      if (!n) return util::Failf("--port-info access-port must be integer: {}", value);
      accessPort = *n;
    } else {
      return util::Failf("--port-info unknown key: {}", key);
    }
  }
  if (name.empty() || port == 0 || accessPort == 0) {
    return util::Fail("--port-info must include name / port / access-port");
  }
  return std::tuple<std::string, int32_t, int32_t>{name, port, accessPort};
}

// The keys `type` and `mount` are needed for every volume; the rest depend on the type. Unlike the
// port parser, this one doesn't report keys it has no use for.
util::Result<api::VolumnConf> parseVolumnConfSpec(std::string_view text) {
  VOKT_ASSIGN_OR_RETURN(auto kv, cmd::splitKV(text), "--volumn-confs format error");
  // A missing key reads as empty text, so the checks below treat `source=` and no source at all
  // alike.
  auto get = [&](const char* key) -> std::string {
    auto it = kv.find(key);
    return it == kv.end() ? std::string() : it->second;
  };
  // Lowered before it is compared and stored, so `type=JMR` is accepted and sent as "jmr".
  const std::string type = util::ToLowerASCII(get("type"));
  if (type.empty()) return util::Fail("--volumn-confs must specify type");
  const std::string mount = get("mount");
  if (mount.empty()) return util::Fail("--volumn-confs must specify mount");
  api::VolumnConf v;
  v.VolumnType = type;
  v.MountPath = mount;
  // Only the exact texts "true" and "1" turn this on; `read-only=TRUE` or `read-only=yes` gives
  // false. Without the key the field keeps the record's own default.
  if (auto it = kv.find("read-only"); it != kv.end()) {
    v.ReadOnly = it->second == "true" || it->second == "1";
  }
  // Only the sub-record that matches the type is filled; the other ones stay unset in the request.
  if (type == "jmr") {
    auto cap = util::ParseDecimal<int32_t>(get("capacity"));
    if (!cap || *cap <= 0) {
      return util::Fail("--volumn-confs type=jmr must include capacity (GB, positive integer)");
    }
    v.JMR = api::JMR{.Capacity = *cap};
  } else if (type == "nwd") {
    if (get("instance-id").empty() || get("source").empty()) {
      return util::Fail("--volumn-confs type=nwd must include instance-id and source");
    }
    // This type carries the mount twice, here as MountPoint and above as MountPath, both from the
    // one `mount` key.
    v.NWD = api::NWD{
        .InstanceID = get("instance-id"), .SourcePath = get("source"), .MountPoint = mount};
  } else if (type == "tzq") {
    if (get("instance-id").empty() || get("source").empty()) {
      return util::Fail("--volumn-confs type=tzq must include instance-id and source");
    }
    v.TZQ = api::TZQ{.InstanceID = get("instance-id"), .SourcePath = get("source")};
  } else if (type == "kvq") {
    if (get("source").empty()) return util::Fail("--volumn-confs type=kvq must include source");
    v.KVQ = api::KVQ{.SourcePath = get("source")};
  } else {
    return util::Failf("--volumn-confs unsupported type: {} (jmr/tzq/nwd/kvq)", type);
  }
  return v;
}

namespace {

// The flags of `dev create`. Those that a document may also set are optionals: empty unless
// written, and a written one overrides the document whatever its value, the default included.
struct CreateOptions {
  std::string devConf;                      // --file
  // Not an optional, so it can't tell whether it was written. It is read only when a JMR volume is
  // added, and `--jmr-mount` without a positive `--jmr-size` changes nothing.
  std::string jmrMountPath = "/home/work";  // --jmr-mount, the mount of --jmr-size

  std::optional<std::string> name, resourcePoolID, resourcePoolName, resourcePoolType, queueName,
      imageURL;
  std::optional<int32_t> cpu, memory;
  std::optional<std::string> acceleratorType;
  std::optional<int32_t> acceleratorCount;
  std::optional<std::string> priority, workspaceDir, startCmd;
  std::optional<std::vector<std::string>> envs;
  std::optional<bool> sshEnable;
  std::optional<std::string> sshRSAPubKey, wuqID, creator, creatorID;
  std::optional<int32_t> jmrCapacity;
  std::optional<int32_t> shmSize;
  std::optional<std::vector<std::string>> portInfos, volumnConfs;
};

// Only the flags written on the command line change a document read from a file, whatever their
// value: a default must not overwrite what the file says.
util::Status applyFlagOverrides(const CreateOptions& o, api::CreateDevInstanceArgs& args) {
  // The assignments below reach through these sections without testing them, so each one that the
  // document left out is created first. A new Access section also gets an empty port list, as
  // flagArgs gives it.
  auto& conf = args.Conf ? *args.Conf : args.Conf.emplace();
  if (!conf.ResourcePool) conf.ResourcePool.emplace();
  if (!conf.Resources) conf.Resources.emplace();
  if (!conf.Image) conf.Image.emplace();
  if (!conf.Access) conf.Access.emplace().PortInfo.emplace();

  if (o.name) args.Name = *o.name;
  if (o.creator) args.Creator = *o.creator;
  if (o.creatorID) args.CreatorID = *o.creatorID;
  if (o.resourcePoolID) conf.ResourcePool->ResourcePoolID = *o.resourcePoolID;
  if (o.resourcePoolName) conf.ResourcePool->ResourcePoolName = *o.resourcePoolName;
  if (o.resourcePoolType) conf.ResourcePool->ResourcePoolType = *o.resourcePoolType;
  if (o.queueName) conf.ResourcePool->QueueName = *o.queueName;
  if (o.imageURL) conf.Image->ImageURL = *o.imageURL;
  if (o.cpu) conf.Resources->CPUs = *o.cpu;
  if (o.memory) conf.Resources->Memory = *o.memory;
  if (o.acceleratorType) conf.Resources->AcceleratorType = *o.acceleratorType;
  if (o.acceleratorCount) conf.Resources->AcceleratorCount = *o.acceleratorCount;
  if (o.shmSize) conf.Resources->ShmSize = *o.shmSize;
  if (o.workspaceDir) conf.WorkspaceDir = *o.workspaceDir;
  if (o.startCmd) conf.StartCmd = *o.startCmd;
  if (o.sshEnable) conf.Access->SSHEnable = *o.sshEnable;
  if (o.sshRSAPubKey) conf.Access->SSHRSAKey = *o.sshRSAPubKey;
  if (o.wuqID) conf.Access->WUQID = *o.wuqID;
  // Unlike the sections above, this one is created only when needed, so a document without it
  // stays without it unless `--priority` is written.
  if (o.priority) {
    if (!conf.ScheduleConf) conf.ScheduleConf.emplace();
    conf.ScheduleConf->Priority = *o.priority;
  }
  // The written variables replace the document's whole map and aren't merged into it: a file with
  // A and B plus `--envs C=3` leaves only C. Ports and volumes below are replaced in the same way.
  if (o.envs) {
    VOKT_ASSIGN_OR_RETURN(auto m, envsFrom(*o.envs));
    conf.Envs = std::move(m);
  }
  if (o.portInfos) {
    VOKT_ASSIGN_OR_RETURN(auto ports, portsFrom(*o.portInfos));
    conf.Access->PortInfo = std::move(ports);
  }
  if (o.volumnConfs) {
    // Parsed into a local list first, so a bad item leaves the document's volumes as they were.
    std::vector<std::optional<api::VolumnConf>> volumes;
    VOKT_TRY(appendVolumes(*o.volumnConfs, volumes));
    conf.VolumnConfs = std::move(volumes);
  }
  // Runs after the replacement above so that the JMR volume is added and not overwritten. A file
  // with two volumes and `--jmr-size 100` ends with three; with one `--volumn-confs` item as well,
  // it ends with two. Zero or less adds nothing.
  if (o.jmrCapacity && *o.jmrCapacity > 0) {
    if (!conf.VolumnConfs) conf.VolumnConfs.emplace();
    conf.VolumnConfs->emplace_back(jmrVolume(*o.jmrCapacity, o.jmrMountPath));
  }
  return {};
}

// The overrides go in after parsing, so a written flag wins over the file. The required-flag
// checks of flagArgs aren't made here, since the values may come from the document.
util::Result<api::CreateDevInstanceArgs> readDocument(const CreateOptions& o,
                                                      const std::string& path) {
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(path, util::kDocumentFileLimit));
  api::CreateDevInstanceArgs doc;
  VOKT_TRY(cmd::yamlOrJSONUnmarshal(data, doc), "failed to parse template file");
  VOKT_TRY(applyFlagOverrides(o, doc));
  return doc;
}

// Starts from an empty request, so an unwritten flag becomes empty text, zero or false instead of
// leaving a document's value alone.
util::Result<api::CreateDevInstanceArgs> flagArgs(const CreateOptions& o) {
  const std::string queueName = o.queueName.value_or("");
  const std::string imageURL = o.imageURL.value_or("");
  const int32_t cpu = o.cpu.value_or(0);
  const int32_t memory = o.memory.value_or(0);
  if (queueName.empty()) return util::Fail("--queue-name is required");
  if (imageURL.empty()) return util::Fail("--image-url is required");
  // An unwritten flag counts as 0 here, so this catches both a missing value and one that is zero
  // or negative.
  if (cpu <= 0 || memory <= 0) return util::Fail("--cpu and --memory must be greater than 0");

  api::CreateDevInstanceArgs doc;
  doc.Name = o.name.value_or("");
  doc.Creator = o.creator.value_or("");
  doc.CreatorID = o.creatorID.value_or("");
  auto& conf = doc.Conf.emplace();
  conf.ResourcePool = api::ResourcePool{.ResourcePoolType = o.resourcePoolType.value_or(""),
                                        .ResourcePoolID = o.resourcePoolID.value_or(""),
                                        .ResourcePoolName = o.resourcePoolName.value_or(""),
                                        .QueueName = queueName};
  conf.Resources = api::Resources{.AcceleratorType = o.acceleratorType.value_or(""),
                                  .AcceleratorCount = o.acceleratorCount.value_or(0),
                                  .CPUs = cpu,
                                  .Memory = memory,
                                  .ShmSize = o.shmSize.value_or(0)};
  conf.Image.emplace().ImageURL = imageURL;
  conf.Access = api::Access{.WUQID = o.wuqID.value_or(""),
                            .SSHEnable = o.sshEnable.value_or(false),
                            .SSHRSAKey = o.sshRSAPubKey.value_or(""),
                            .PortInfo = std::vector<api::PortInfo>{}};
  conf.WorkspaceDir = o.workspaceDir.value_or("");
  conf.StartCmd = o.startCmd.value_or("");
  // Envs stays unset when no item was given, while the port list below is set even when it is
  // empty.
  if (!cli::ItemsOf(o.envs).empty()) {
    VOKT_ASSIGN_OR_RETURN(auto m, envsFrom(*o.envs));
    conf.Envs = std::move(m);
  }
  VOKT_ASSIGN_OR_RETURN(auto ports, portsFrom(cli::ItemsOf(o.portInfos)));
  conf.Access->PortInfo = std::move(ports);
  if (const std::string priority = o.priority.value_or(""); !priority.empty()) {
    conf.ScheduleConf = api::ScheduleConf{.Priority = priority};
  }
  // The JMR volume comes first here, whereas applyFlagOverrides puts it last. With no volumes at
  // all the field stays unset.
  std::vector<std::optional<api::VolumnConf>> volumes;
  if (const int32_t jmr = o.jmrCapacity.value_or(0); jmr > 0) {
    volumes.emplace_back(jmrVolume(jmr, o.jmrMountPath));
  }
  VOKT_TRY(appendVolumes(cli::ItemsOf(o.volumnConfs), volumes));
  if (!volumes.empty()) conf.VolumnConfs = std::move(volumes);
  return doc;
}

// The document: -f, else the flags when a name is given, else a document in the working
// directory.
util::Result<api::CreateDevInstanceArgs> buildArgs(const CreateOptions& o) {
  // Both builders are handed over as functions, so only the one that is chosen runs and reports
  // its errors.
  return cmd::createDocument(o, o.devConf, "dev_conf", &flagArgs, &readDocument);
}

util::Status runCreate(Context& c, const CreateOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto args, buildArgs(o));
  // Needs the finished arguments, because the creator may come from the document as well as from a
  // flag. The resolved pair then replaces both fields; a failure here ends the command before the
  // create request.
  VOKT_ASSIGN_OR_RETURN(auto who, resolveCreatorIdentity(c, args.Creator, args.CreatorID));
  args.Creator = who.first;
  args.CreatorID = who.second;
  VOKT_ASSIGN_OR_RETURN(auto res, client.CreateDevInstance(args), "failed to create dev");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << formatVisible("dev {} created\n", res.DevInstanceId);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevCreateCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("create", "创建开发机 (CreateDevInstance)");
  cmd->Long =
      "创建开发机。支持两种使用方式：\n  1) 通过模板文件: vokt dev create -f dev_conf.yaml\n  2) "
      "通过命令行参数: vokt dev create -n my-dev -p <resourcePoolId> -q <queueName> --image-url "
      "<url> --cpu 8 --memory 32 ...";
  cmd->Args = cli::AnyArgs();
  // The flags below and the run function hold pointers and references into this record, which the
  // command keeps. For the optional fields, what matters is whether the flag was written, not the
  // default given here.
  auto& o = cmd->Options<CreateOptions>();
  auto& f = cmd->Flags();
  f.String("file", 'f', "", "开发机创建参数文件 (yaml/json)，缺省读取当前目录的 dev_conf.yaml",
           &o.devConf);
  f.String("name", 'n', "", "开发机名称（标志模式必填）", &o.name);
  f.String("resource-pool-id", 'p', "", "资源池 ID", &o.resourcePoolID);
  f.String("resource-pool-name", 0, "", "资源池名称（部分校验场景需填）", &o.resourcePoolName);
  f.String("resource-pool-type", 0, "", "资源池类型（如 common）", &o.resourcePoolType);
  f.String("queue-name", 'q', "", "队列名称", &o.queueName);
  f.String("image-url", 0, "", "镜像地址", &o.imageURL);
  f.Int32("cpu", 0, 0, "CPU 核数", &o.cpu);
  f.Int32("memory", 0, 0, "内存 (GB)", &o.memory);
  f.String("accelerator-type", 0, "", "加速卡类型（如 NVIDIA_A100）", &o.acceleratorType);
  f.Int32("accelerator-count", 0, 0, "加速卡数量", &o.acceleratorCount);
  f.String("priority", 0, "", "调度优先级 (low/normal/high)", &o.priority);
  f.String("workspace-dir", 0, "", "工作目录路径", &o.workspaceDir);
  f.String("start-cmd", 0, "", "开发机启动后执行的命令", &o.startCmd);
  f.StringArray("envs", 0, "环境变量（key=value，可重复）", &o.envs);
  f.Bool("ssh-enable", 0, false, "是否启用 SSH 访问", &o.sshEnable);
  f.String("ssh-rsa-pub-key", 0, "", "SSH RSA 公钥内容", &o.sshRSAPubKey);
  f.String("wuq-id", 0, "", "WUQ 实例 ID（开启外网访问时必填）", &o.wuqID);
  f.String("creator", 0, "", "创建者名称", &o.creator);
  f.String("creator-id", 0, "", "创建者 ID", &o.creatorID);
  f.Int32("jmr-size", 0, 0, "JMR 数据卷容量 (GB)", &o.jmrCapacity);
  f.String("jmr-mount", 0, "/home/work", "JMR 数据卷挂载路径", &o.jmrMountPath);
  f.Int32("shm-size", 0, 0, "共享内存大小 (GB)", &o.shmSize);
  f.StringArray("port-info", 0, "自定义端口（name=xxx,port=NNN,access-port=NNN，可重复）",
                &o.portInfos);
  f.StringArray("volumn-confs", 0,
                "存储卷（type=jmr,capacity=100,mount=/foo 或 "
                "type=tzq,instance-id=...,source=/x,mount=/y[,read-only=true]，可重复）",
                &o.volumnConfs);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runCreate(c, o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::dev
