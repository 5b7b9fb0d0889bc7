#include "cmd/dev/dev.hpp"
#include "cmd/shared/devsvc.hpp"
#include "cmd/shared/visible.hpp"
#include "common/config.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

namespace {

util::Result<std::map<std::string, std::string>> envsFrom(const std::vector<std::string>& items) {
  std::map<std::string, std::string> out;
  for (const auto& item : items) {
    auto kv = cmd::splitOneKV(item);
    if (!kv) return util::Failf("--envs format error: {}", kv.error().message());
    out[kv->first] = std::move(kv->second);
  }
  return out;
}

util::Result<std::vector<api::PortInfo>> portsFrom(const std::vector<std::string>& items) {
  std::vector<api::PortInfo> out;
  for (const auto& item : items) {
    VOKT_ASSIGN_OR_RETURN(auto p, parsePortInfoSpec(item));
    out.push_back({.Name = std::get<0>(p), .Port = std::get<1>(p), .AccessPort = std::get<2>(p)});
  }
  return out;
}

util::Status appendVolumes(const std::vector<std::string>& items,
                           std::vector<std::optional<api::VolumnConf>>& out) {
  for (const auto& item : items) {
    VOKT_ASSIGN_OR_RETURN(auto v, parseVolumnConfSpec(item));
    out.emplace_back(std::move(v));
  }
  return {};
}

api::VolumnConf jmrVolume(int32_t capacity, const std::string& mount) {
  api::VolumnConf v;
  v.VolumnType = "jmr";
  v.JMR = api::JMR{.Capacity = capacity};
  v.MountPath = mount;
  return v;
}

}  // namespace

util::Result<std::tuple<std::string, int32_t, int32_t>> parsePortInfoSpec(std::string_view text) {
  auto kv = cmd::splitKV(text);
  if (!kv) return util::Failf("--port-info format error: {}", kv.error().message());
  std::string name;
  int32_t port = 0, accessPort = 0;
  for (const auto& [key, value] : *kv) {
    if (key == "name") {
      name = value;
    } else if (key == "port") {
      auto n = cmd::parseInt32(value);
      if (!n) return util::Failf("--port-info port must be integer: {}", value);
      port = *n;
    } else if (key == "access-port" || key == "accessPort") {
      auto n = cmd::parseInt32(value);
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

util::Result<api::VolumnConf> parseVolumnConfSpec(std::string_view text) {
  auto kv = cmd::splitKV(text);
  if (!kv) return util::Failf("--volumn-confs format error: {}", kv.error().message());
  auto get = [&](const char* key) -> std::string {
    auto it = kv->find(key);
    return it == kv->end() ? std::string() : it->second;
  };
  const std::string type = util::ToLowerASCII(get("type"));
  if (type.empty()) return util::Fail("--volumn-confs must specify type");
  const std::string mount = get("mount");
  if (mount.empty()) return util::Fail("--volumn-confs must specify mount");
  api::VolumnConf v;
  v.VolumnType = type;
  v.MountPath = mount;
  if (auto it = kv->find("read-only"); it != kv->end()) {
    v.ReadOnly = it->second == "true" || it->second == "1";
  }
  if (type == "jmr") {
    auto cap = cmd::parseInt32(get("capacity"));
    if (!cap || *cap <= 0) {
      return util::Fail("--volumn-confs type=jmr must include capacity (GB, positive integer)");
    }
    v.JMR = api::JMR{.Capacity = *cap};
  } else if (type == "nwd") {
    if (get("instance-id").empty() || get("source").empty()) {
      return util::Fail("--volumn-confs type=nwd must include instance-id and source");
    }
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

void DevCreateCmd::addFlags() {
  auto& f = cmd->Flags();
  f.String("file", 'f', "", "开发机创建参数文件 (yaml/json)，缺省读取当前目录的 dev_conf.yaml",
           &devConf);
  f.String("name", 'n', "", "开发机名称（标志模式必填）", &name);
  f.String("resource-pool-id", 'p', "", "资源池 ID", &resourcePoolID);
  f.String("resource-pool-name", 0, "", "资源池名称（部分校验场景需填）", &resourcePoolName);
  f.String("resource-pool-type", 0, "", "资源池类型（如 common）", &resourcePoolType);
  f.String("queue-name", 'q', "", "队列名称", &queueName);
  f.String("image-url", 0, "", "镜像地址", &imageURL);
  f.Int32("cpu", 0, 0, "CPU 核数", &cpu);
  f.Int32("memory", 0, 0, "内存 (GB)", &memory);
  f.String("accelerator-type", 0, "", "加速卡类型（如 NVIDIA_A100）", &acceleratorType);
  f.Int32("accelerator-count", 0, 0, "加速卡数量", &acceleratorCount);
  f.String("priority", 0, "", "调度优先级 (low/normal/high)", &priority);
  f.String("workspace-dir", 0, "", "工作目录路径", &workspaceDir);
  f.String("start-cmd", 0, "", "开发机启动后执行的命令", &startCmd);
  f.StringArray("envs", 0, {}, "环境变量（key=value，可重复）", &envs);
  f.Bool("ssh-enable", 0, false, "是否启用 SSH 访问", &sshEnable);
  f.String("ssh-rsa-pub-key", 0, "", "SSH RSA 公钥内容", &sshRSAPubKey);
  f.String("wuq-id", 0, "", "WUQ 实例 ID（开启外网访问时必填）", &wuqID);
  f.String("creator", 0, "", "创建者名称", &creator);
  f.String("creator-id", 0, "", "创建者 ID", &creatorID);
  f.Int32("jmr-size", 0, 0, "JMR 数据卷容量 (GB)", &jmrCapacity);
  f.String("jmr-mount", 0, "/home/work", "JMR 数据卷挂载路径", &jmrMountPath);
  f.Int32("shm-size", 0, 0, "共享内存大小 (GB)", &shmSize);
  f.StringArray("port-info", 0, {}, "自定义端口（name=xxx,port=NNN,access-port=NNN，可重复）",
                &portInfos);
  f.StringArray("volumn-confs", 0, {},
                "存储卷（type=jmr,capacity=100,mount=/foo 或 "
                "type=tzq,instance-id=...,source=/x,mount=/y[,read-only=true]，可重复）",
                &volumnConfs);
}

std::unique_ptr<cli::Command> NewDevCreateCmd(Context& c) {
  auto rec = std::make_shared<DevCreateCmd>();
  rec->ctx = &c;
  auto cmd = std::make_unique<cli::Command>("create", "创建开发机 (CreateDevInstance)");
  cmd->Long =
      "创建开发机。支持两种使用方式：\n  1) 通过模板文件: vokt dev create -f dev_conf.yaml\n  2) "
      "通过命令行参数: vokt dev create -n my-dev -p <resourcePoolId> -q <queueName> --image-url "
      "<url> --cpu 8 --memory 32 ...";
  cmd->Args = cli::AnyArgs();
  rec->cmd = cmd.get();
  rec->addFlags();
  cmd->Run = [rec](cli::RunContext& rc) { return rec->run(rc.io); };
  return cmd;
}

bool DevCreateCmd::changed(std::string_view flag) const { return cmd->Changed(flag); }

util::Status DevCreateCmd::run(cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  VOKT_ASSIGN_OR_RETURN(auto args, buildArgs());
  VOKT_ASSIGN_OR_RETURN(auto who, resolveCreatorIdentity(*ctx, args.Creator, args.CreatorID));
  args.Creator = who.first;
  args.CreatorID = who.second;
  auto res = client.CreateDevInstance(args);
  if (!res) return util::Failf("failed to create dev: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << formatVisible("dev {} created\n", res->DevInstanceId);
  return {};
}

util::Result<api::CreateDevInstanceArgs> DevCreateCmd::readDocument(const std::string& path) const {
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(path, util::kDocumentFileLimit));
  api::CreateDevInstanceArgs doc;
  if (auto st = cmd::yamlOrJSONUnmarshal(data, doc); !st) {
    return util::Failf("failed to parse template file: {}", st.error().message());
  }
  VOKT_TRY(applyFlagOverrides(doc));
  return doc;
}

util::Result<api::CreateDevInstanceArgs> DevCreateCmd::buildArgs() const {
  if (!devConf.empty()) {
    auto exists = common::PathExists(devConf);
    if (!exists || !*exists) return util::Failf("template file not found: {}", devConf);
    return readDocument(devConf);
  }
  if (!name.empty()) return flagArgs();
  VOKT_ASSIGN_OR_RETURN(auto cwd, util::AbsPath("."));
  for (const char* candidate : {"dev_conf.json", "dev_conf.yaml"}) {
    const std::string path = util::JoinPath(cwd, candidate);
    if (auto exists = common::PathExists(path); exists && *exists) return readDocument(path);
  }
  return util::Fail(
      "no -f template file specified and no dev_conf.json/dev_conf.yaml found in current "
      "directory; use --name etc. for flag mode");
}

util::Result<api::CreateDevInstanceArgs> DevCreateCmd::flagArgs() const {
  if (queueName.empty()) return util::Fail("--queue-name is required");
  if (imageURL.empty()) return util::Fail("--image-url is required");
  if (cpu <= 0 || memory <= 0) return util::Fail("--cpu and --memory must be greater than 0");

  api::CreateDevInstanceArgs doc;
  doc.Name = name;
  doc.Creator = creator;
  doc.CreatorID = creatorID;
  auto& conf = doc.Conf.emplace();
  conf.ResourcePool = api::ResourcePool{.ResourcePoolType = resourcePoolType,
                                        .ResourcePoolID = resourcePoolID,
                                        .ResourcePoolName = resourcePoolName,
                                        .QueueName = queueName};
  conf.Resources = api::Resources{.AcceleratorType = acceleratorType,
                                  .AcceleratorCount = acceleratorCount,
                                  .CPUs = cpu,
                                  .Memory = memory,
                                  .ShmSize = shmSize};
  conf.Image.emplace().ImageURL = imageURL;
  conf.Access = api::Access{.WUQID = wuqID,
                            .SSHEnable = sshEnable,
                            .SSHRSAKey = sshRSAPubKey,
                            .PortInfo = std::vector<api::PortInfo>{}};
  conf.WorkspaceDir = workspaceDir;
  conf.StartCmd = startCmd;
  if (!envs.empty()) {
    VOKT_ASSIGN_OR_RETURN(auto m, envsFrom(envs));
    conf.Envs = std::move(m);
  }
  VOKT_ASSIGN_OR_RETURN(auto ports, portsFrom(portInfos));
  conf.Access->PortInfo = std::move(ports);
  if (!priority.empty()) conf.ScheduleConf = api::ScheduleConf{.Priority = priority};
  std::vector<std::optional<api::VolumnConf>> volumes;
  if (jmrCapacity > 0) volumes.emplace_back(jmrVolume(jmrCapacity, jmrMountPath));
  VOKT_TRY(appendVolumes(volumnConfs, volumes));
  if (!volumes.empty()) conf.VolumnConfs = std::move(volumes);
  return doc;
}

util::Status DevCreateCmd::applyFlagOverrides(api::CreateDevInstanceArgs& args) const {
  auto& conf = args.Conf ? *args.Conf : args.Conf.emplace();
  if (!conf.ResourcePool) conf.ResourcePool.emplace();
  if (!conf.Resources) conf.Resources.emplace();
  if (!conf.Image) conf.Image.emplace();
  if (!conf.Access) conf.Access.emplace().PortInfo.emplace();

  if (changed("name")) args.Name = name;
  if (changed("creator")) args.Creator = creator;
  if (changed("creator-id")) args.CreatorID = creatorID;
  if (changed("resource-pool-id")) conf.ResourcePool->ResourcePoolID = resourcePoolID;
  if (changed("resource-pool-name")) conf.ResourcePool->ResourcePoolName = resourcePoolName;
  if (changed("resource-pool-type")) conf.ResourcePool->ResourcePoolType = resourcePoolType;
  if (changed("queue-name")) conf.ResourcePool->QueueName = queueName;
  if (changed("image-url")) conf.Image->ImageURL = imageURL;
  if (changed("cpu")) conf.Resources->CPUs = cpu;
  if (changed("memory")) conf.Resources->Memory = memory;
  if (changed("accelerator-type")) conf.Resources->AcceleratorType = acceleratorType;
  if (changed("accelerator-count")) conf.Resources->AcceleratorCount = acceleratorCount;
  if (changed("shm-size")) conf.Resources->ShmSize = shmSize;
  if (changed("workspace-dir")) conf.WorkspaceDir = workspaceDir;
  if (changed("start-cmd")) conf.StartCmd = startCmd;
  if (changed("ssh-enable")) conf.Access->SSHEnable = sshEnable;
  if (changed("ssh-rsa-pub-key")) conf.Access->SSHRSAKey = sshRSAPubKey;
  if (changed("wuq-id")) conf.Access->WUQID = wuqID;
  if (changed("priority")) {
    if (!conf.ScheduleConf) conf.ScheduleConf.emplace();
    conf.ScheduleConf->Priority = priority;
  }
  if (changed("envs")) {
    VOKT_ASSIGN_OR_RETURN(auto m, envsFrom(envs));
    conf.Envs = std::move(m);
  }
  if (changed("port-info")) {
    VOKT_ASSIGN_OR_RETURN(auto ports, portsFrom(portInfos));
    conf.Access->PortInfo = std::move(ports);
  }
  if (changed("volumn-confs")) {
    std::vector<std::optional<api::VolumnConf>> volumes;
    if (auto st = appendVolumes(volumnConfs, volumes); !st) return st;
    conf.VolumnConfs = std::move(volumes);
  }
  if (changed("jmr-size") && jmrCapacity > 0) {
    if (!conf.VolumnConfs) conf.VolumnConfs.emplace();
    conf.VolumnConfs->emplace_back(jmrVolume(jmrCapacity, jmrMountPath));
  }
  return {};
}

}  // namespace vokt::cmd::dev
