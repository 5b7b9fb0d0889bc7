/*
 * Builds the document of an inference service from a file, from flags or from a file with flags
 * laid over it, and submits it with one CreateService call. NewServiceCreateCmd binds the flags to
 * CreateOptions, and runCreate gets the document from buildArgs, which hands fromFlags and
 * fromFile to cmd::createDocument. fromFile parses first and then applies the written flags, while
 * fromFlags starts from an empty document and insists on an image, CPUs and memory. Both turn port
 * and volume texts into configuration through the same two spec parsers, and a parse error returns
 * before a client is requested.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/key_values.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "util/decimal.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// The fields at runs of white space, as a shell-less command line ("python  app.py" is two).
std::vector<std::string> splitFields(std::string_view s) {
  // Quotes have no special meaning: sh -c "a b" becomes four fields, the third and fourth each
  // keeping one quote mark.
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    // Decoding whole characters lets white space outside ASCII separate fields too, and keeps a
    // multi-byte character in one piece.
    auto r = util::DecodeRune(s, i);
    if (util::IsSpace(r.rune)) {
      // The emptiness test makes a run of blanks, or blanks at the start, produce no empty field.
      // The clear is needed because a moved-from string has no guaranteed content.
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(s.substr(i, r.size));
    }
    i += r.size;
  }
  // The last field has no blank after it to push it out.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

util::Result<std::map<std::string, std::string>> parseEnvs(const std::vector<std::string>& envs) {
  std::map<std::string, std::string> out;
  for (const auto& e : envs) {
    // One value is one variable: a comma belongs to the value.
    VOKT_ASSIGN_OR_RETURN(auto kv, cmd::splitOneKV(e), "--envs format error");
    // A repeated key keeps its last value: A=1 followed by A=2 gives A=2.
    out[kv.first] = kv.second;
  }
  return out;
}

util::Result<std::optional<std::vector<api::ContainerConf>>> parseContainers(
    const std::string& text) {
  std::optional<std::vector<api::ContainerConf>> out;
  VOKT_TRY(cmd::yamlOrJSONUnmarshal(text, out), "--containers JSON parse failed");
  return out;
}

// The flags of `service create`. Those that a document may also set are optionals: empty unless
// written, and a written one overrides the document whatever its value, the default included.
struct CreateOptions {
  // A plain string, since it names the document and is not a field inside it that a flag could
  // override.
  std::string confFile;  // --file

  std::optional<std::string> name;
  std::optional<std::string> resourcePoolID;
  std::optional<std::string> resourcePoolName;
  std::optional<std::string> resourcePoolType;
  std::optional<std::string> queueName;
  std::optional<std::string> acceleratorType;
  std::optional<int32_t> instanceCount;
  std::optional<std::string> priority;
  std::optional<bool> publicAccess;
  std::optional<std::string> networkType;
  std::optional<std::string> customContainers;  // --containers
  // The flags that act on the first container.
  std::optional<std::string> imageURL;
  std::optional<int32_t> cpus;
  std::optional<int32_t> memory;
  std::optional<int32_t> acceleratorCount;
  std::optional<std::string> command;
  std::optional<std::vector<std::string>> envs;
  std::optional<std::vector<std::string>> ports;
  std::optional<std::vector<std::string>> volumns;

  // Tests whether a flag was written, not its value, so --cpus 0 counts. A new per-container flag
  // must be added here as well, or applyFlagOverrides returns before reaching it when it is the
  // only one written. The accelerator type is left out because it belongs to the service.
  bool anyContainerFlag() const {
    return imageURL || cpus || memory || acceleratorCount || command || envs || ports || volumns;
  }
};

// Used both for the flag's registration and in serviceLevel, so the default shown and the default
// sent agree.
constexpr int32_t kDefaultInstanceCount = 1;

// Only the flags written on the command line change a document read from a file, whatever
// their value: a default must not overwrite what the file says.
util::Status applyFlagOverrides(const CreateOptions& o, api::ServiceConf& conf) {
  if (o.name) conf.Name = *o.name;
  if (o.instanceCount) conf.InstanceCount = *o.instanceCount;
  if (o.acceleratorType) conf.AcceleratorType = *o.acceleratorType;
  if (o.resourcePoolID) conf.ResourcePool.ResourcePoolId = *o.resourcePoolID;
  if (o.resourcePoolName) conf.ResourcePool.ResourcePoolName = *o.resourcePoolName;
  if (o.resourcePoolType) conf.ResourcePool.ResourcePoolType = *o.resourcePoolType;
  if (o.queueName) conf.ResourcePool.QueueName = *o.queueName;
  if (o.priority) conf.Deploy.Schedule.Priority = *o.priority;
  if (o.publicAccess) conf.Access.PublicAccess = *o.publicAccess;
  if (o.networkType) conf.Access.NetworkType = *o.networkType;

  // Must come before the per-container flags: the list is replaced first, and --image-url or
  // --cpus then changes the first container of the new list.
  if (o.customContainers) {
    VOKT_ASSIGN_OR_RETURN(auto containers, parseContainers(*o.customContainers));
    conf.Containers = std::move(containers);
  }

  // Stopping here keeps a document without containers from gaining a blank one when only
  // service-level flags were written.
  if (!o.anyContainerFlag()) return {};
  if (!conf.Containers || conf.Containers->empty()) {
    conf.Containers = std::vector<api::ContainerConf>{api::ContainerConf{}};
  }
  // Refers into the vector, so nothing below may add to or replace conf.Containers. Containers
  // after the first keep what the document says.
  api::ContainerConf& c = conf.Containers->front();
  if (o.imageURL) {
    c.Image.ImageUrl = *o.imageURL;
    c.Image.ImageType = 1;
  }
  if (o.cpus) c.Cpus = *o.cpus;
  if (o.memory) c.Memory = *o.memory;
  if (o.acceleratorCount) c.AcceleratorCount = *o.acceleratorCount;
  if (o.command) {
    // A written empty command removes the document's command altogether; splitting it would leave
    // a list that is present but has no items.
    if (o.command->empty()) {
      c.Command.reset();
    } else {
      c.Command = splitFields(*o.command);
    }
  }
  if (o.envs) {
    // The map replaces the document's variables and is not merged with them: a file with A=1 and
    // B=2 plus --envs A=3 ends with A=3 alone.
    VOKT_ASSIGN_OR_RETURN(auto m, parseEnvs(*o.envs));
    c.Envs = std::move(m);
  }
  if (o.ports) {
    // Collected aside, so a bad spec returns before the document's ports are touched; the finished
    // list then replaces them whole.
    std::vector<api::PortConf> parsed;
    for (const auto& p : *o.ports) {
      VOKT_ASSIGN_OR_RETURN(auto port, parseServicePortSpec(p));
      parsed.push_back(std::move(port));
    }
    c.Ports = std::move(parsed);
  }
  // Each spec yields a volume for the service and a mount for the first container, joined by the
  // volume name. Both lists are replaced whole, but the mounts of further containers stay as the
  // document wrote them, so the volumes they name must be among the new ones.
  if (o.volumns) {
    std::vector<api::VolumnConf> vols;
    std::vector<api::VolumnMountConf> mounts;
    for (const auto& v : *o.volumns) {
      VOKT_ASSIGN_OR_RETURN(auto vol, parseServiceVolumnSpec(v));
      vols.push_back(std::move(vol.first));
      mounts.push_back(std::move(vol.second));
    }
    conf.Storage.Volumns = std::move(vols);
    c.VolumeMounts = std::move(mounts);
  }
  return {};
}

// Flags are applied after parsing, which is what lets them win over the file. The image, CPU and
// memory checks of fromFlags are not repeated here.
util::Result<api::ServiceConf> fromFile(const CreateOptions& o, const std::string& path) {
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(path, util::kDocumentFileLimit));
  api::ServiceConf conf;
  VOKT_TRY(cmd::yamlOrJSONUnmarshal(data, conf), "failed to parse template file");
  VOKT_TRY(applyFlagOverrides(o, conf));
  return conf;
}

// The service-level part of a document built from flags.
api::ServiceConf serviceLevel(const CreateOptions& o) {
  api::ServiceConf conf;
  conf.Name = o.name.value_or("");
  conf.InstanceCount = o.instanceCount.value_or(kDefaultInstanceCount);
  conf.AcceleratorType = o.acceleratorType.value_or("");
  // Designated initializers must follow the declaration order of the struct's fields, so these
  // lines cannot be reordered freely.
  conf.ResourcePool = {.ResourcePoolId = o.resourcePoolID.value_or(""),
                       .ResourcePoolName = o.resourcePoolName.value_or(""),
                       .QueueName = o.queueName.value_or(""),
                       .ResourcePoolType = o.resourcePoolType.value_or("")};
  // Assigned only when there is a text, so otherwise the priority a new ServiceConf starts with is
  // kept.
  if (const std::string priority = o.priority.value_or(""); !priority.empty()) {
    conf.Deploy.Schedule.Priority = priority;
  }
  conf.Access.PublicAccess = o.publicAccess.value_or(false);
  conf.Access.NetworkType = o.networkType.value_or("");
  return conf;
}

util::Result<api::ServiceConf> fromFlags(const CreateOptions& o) {
  // An empty --containers counts as not given here, whereas applyFlagOverrides parses whatever was
  // written.
  if (const std::string containers = o.customContainers.value_or(""); !containers.empty()) {
    // The whole container list is given; the per-container flags play no part.
    VOKT_ASSIGN_OR_RETURN(auto parsed, parseContainers(containers));
    api::ServiceConf conf = serviceLevel(o);
    conf.Containers = std::move(parsed);
    return conf;
  }
  const std::string imageURL = o.imageURL.value_or("");
  // An unwritten flag becomes 0 and so fails the same test as a written 0: --cpus 8 without
  // --memory is refused.
  const int32_t cpus = o.cpus.value_or(0);
  const int32_t memory = o.memory.value_or(0);
  if (imageURL.empty()) return util::Fail("--image-url is required");
  if (cpus <= 0 || memory <= 0) return util::Fail("--cpus and --memory must be greater than 0");

  api::ServiceConf conf = serviceLevel(o);
  api::ContainerConf c;
  c.Name = "main";
  c.Image.ImageType = 1;
  c.Image.ImageUrl = imageURL;
  c.Cpus = cpus;
  c.Memory = memory;
  c.AcceleratorCount = o.acceleratorCount.value_or(0);
  if (const std::string command = o.command.value_or(""); !command.empty()) {
    c.Command = splitFields(command);
  }
  if (!cli::ItemsOf(o.envs).empty()) {
    VOKT_ASSIGN_OR_RETURN(auto m, parseEnvs(*o.envs));
    c.Envs = std::move(m);
  }
  for (const auto& p : cli::ItemsOf(o.ports)) {
    VOKT_ASSIGN_OR_RETURN(auto port, parseServicePortSpec(p));
    // The list is created with its first port, so without --ports the field stays absent instead
    // of becoming an empty list. The volume lists below follow the same rule.
    if (!c.Ports) c.Ports.emplace();
    c.Ports->push_back(std::move(port));
  }
  for (const auto& v : cli::ItemsOf(o.volumns)) {
    VOKT_ASSIGN_OR_RETURN(auto vol, parseServiceVolumnSpec(v));
    if (!conf.Storage.Volumns) conf.Storage.Volumns.emplace();
    if (!c.VolumeMounts) c.VolumeMounts.emplace();
    conf.Storage.Volumns->push_back(std::move(vol.first));
    c.VolumeMounts->push_back(std::move(vol.second));
  }
  // Comes last because `c` is moved from: its mounts must be complete by now, while the matching
  // volumes already sit in conf.
  conf.Containers = std::vector<api::ContainerConf>{std::move(c)};
  return conf;
}

// The document: -f, else the flags when a name is given, else a document in the working
// directory.
util::Result<api::ServiceConf> buildArgs(const CreateOptions& o) {
  return cmd::createDocument(o, o.confFile, "service_conf", &fromFlags, &fromFile);
}

util::Status runCreate(Context& c, const CreateOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto conf, buildArgs(o));
  // The profile is read only for a complete document: a bad one fails without it.
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res, client.CreateService(conf, ""), "failed to create service");
  // A call that went through can still carry an error in its reply, so the code is checked before
  // the service id is printed as created.
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << formatVisible("service {} created\n", res.ServiceId);
  return {};
}

// The value of a key, "" when absent.
std::string valueOf(const std::map<std::string, std::string>& kv, const char* key) {
  // An absent key and a key with an empty value look the same to the caller; where the difference
  // matters, the map itself has to be asked.
  auto it = kv.find(key);
  return it == kv.end() ? std::string() : it->second;
}

}  // namespace

// Turns one --ports value into a port: name=HTTP,port=8000 gives the name HTTP and port 8000 and
// leaves the protocol as PortConf starts it. An unknown key is an error.
util::Result<api::PortConf> parseServicePortSpec(std::string_view value) {
  VOKT_ASSIGN_OR_RETURN(auto kv, cmd::splitKV(value), "--ports format error");
  api::PortConf port;
  for (const auto& [k, v] : kv) {
    if (k == "name") {
      port.Name = v;
    } else if (k == "port") {
      auto n = util::ParseDecimal<int32_t>(v);
      if (!n) return util::Failf("--ports port must be integer: {}", v);
      port.Port = *n;
    } else if (k == "protocol") {
      port.Protocol = v;
    } else {
      return util::Failf("--ports unknown key: {}", k);
    }
  }
  // Zero stands for a missing port, so port=0 is refused with the same message as no port at all.
  if (port.Name.empty() || port.Port == 0) return util::Fail("--ports must include name and port");
  return port;
}

// Turns one --volumns value into the service's volume and the container's mount. type and mount
// are always required, and each type then checks its own keys. Keys that the chosen type does not
// read are passed over without an error.
util::Result<std::pair<api::VolumnConf, api::VolumnMountConf>> parseServiceVolumnSpec(
    std::string_view value) {
  VOKT_ASSIGN_OR_RETURN(auto kv, cmd::splitKV(value), "--volumns format error");
  // Lower-cased once, so TZQ is accepted as tzq; the lower-case form is also what goes into the
  // document and the default name.
  const std::string type = util::ToLowerASCII(valueOf(kv, "type"));
  if (type.empty()) return util::Fail("--volumns must specify type");
  const std::string mount = valueOf(kv, "mount");
  if (mount.empty()) return util::Fail("--volumns must specify mount");
  std::string volName = valueOf(kv, "name");
  // type=tzq without a name gives vol-tzq. A second unnamed volume of that type gets the same
  // name, so a caller who needs two must name them.
  if (volName.empty()) volName = "vol-" + type;

  api::VolumnConf vol;
  vol.VolumeType = type;
  vol.VolumnName = volName;
  api::VolumnMountConf m;
  m.VolumnName = volName;
  m.MountPath = mount;
  // Without the key, ReadOnly keeps its initial value. With it, just the exact texts "true" and
  // "1" turn it on; "True" or "yes" gives false.
  if (kv.contains("read-only")) {
    const std::string ro = valueOf(kv, "read-only");
    m.ReadOnly = ro == "true" || ro == "1";
  }

  const std::string source = valueOf(kv, "source");
  const std::string instanceID = valueOf(kv, "instance-id");
  if (type == "jmr") {
    api::JMRConfig jmr;
    // The capacity may be left out, and JMRConfig then keeps its own initial value; a written one
    // must be above zero, so capacity=0 fails. Neither source nor instance-id is demanded for this
    // type.
    const std::string capacity = valueOf(kv, "capacity");
    if (!capacity.empty()) {
      auto n = util::ParseDecimal<int32_t>(capacity);
      if (!n || *n <= 0) {
        return util::Fail("--volumns type=jmr capacity must be a positive integer");
      }
      jmr.Capacity = *n;
    }
    jmr.InstanceId = instanceID;
    vol.Jmr = jmr;
  } else if (type == "nwd") {
    if (instanceID.empty() || source.empty()) {
      return util::Fail("--volumns type=nwd must include instance-id and source");
    }
    // This type carries the mount path twice, in the volume itself and in the container's mount.
    vol.Nwd = api::NWDConfig{.InstanceId = instanceID, .SourcePath = source, .MountPoint = mount};
  } else if (type == "tzq") {
    if (source.empty()) return util::Fail("--volumns type=tzq must include source");
    api::TZQConfig tzq;
    tzq.SourcePath = source;
    // Optional for this type: an absent instance-id is passed on as an empty text.
    tzq.InstanceId = instanceID;
    vol.Tzq = tzq;
  } else if (type == "kvq") {
    if (source.empty()) return util::Fail("--volumns type=kvq must include source");
    api::KVQConfig kvq;
    kvq.SourcePath = source;
    vol.Kvq = kvq;
  } else if (type == "dataset") {
    const std::string datasetID = valueOf(kv, "dataset-id");
    if (datasetID.empty()) return util::Fail("--volumns type=dataset must include dataset-id");
    api::DataSetConfig ds;
    ds.DatasetId = datasetID;
    ds.VersionId = valueOf(kv, "version-id");
    vol.Dataset = ds;
  } else if (type == "hostpath") {
    if (source.empty()) return util::Fail("--volumns type=hostpath must include source");
    vol.Hostpath = api::HostPathConfig{.SourcePath = source};
  } else {
    // The message spells out the accepted types, so a new branch above needs its name added here.
    return util::Failf("--volumns unsupported type: {} (tzq/nwd/jmr/hostpath/dataset/kvq)", type);
  }
  return std::make_pair(std::move(vol), std::move(m));
}

std::unique_ptr<cli::Command> NewServiceCreateCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("create", "创建推理服务 (CreateService)");
  cmd->Long =
      "创建推理服务。支持两种使用方式：\n  1) 通过模板文件: vokt service create -f "
      "service_conf.yaml\n  2) 通过命令行参数: vokt service create -n my-svc -p <resourcePoolId> "
      "-q <queueName> --image-url <url> --cpus 8 --memory 32 ...";
  cmd->Args = cli::AnyArgs();
  // Run captures this reference and uses it after the function has returned, so the options must
  // come from the command and not be a local variable.
  auto& o = cmd->Options<CreateOptions>();
  auto& f = cmd->Flags();
  f.String("file", 'f', "",
           "推理服务创建参数文件 (yaml/json)，缺省读取当前目录的 service_conf.yaml", &o.confFile);
  f.String("name", 'n', "", "服务名称（标志模式必填）", &o.name);
  f.String("resource-pool-id", 'p', "", "资源池 ID", &o.resourcePoolID);
  f.String("resource-pool-name", 0, "", "资源池名称", &o.resourcePoolName);
  f.String("resource-pool-type", 0, "", "资源池类型（空字符串=自运维, serverless=全托管）",
           &o.resourcePoolType);
  f.String("queue-name", 'q', "", "队列名称", &o.queueName);
  f.String("image-url", 0, "", "镜像地址（作用于第一个容器）", &o.imageURL);
  f.Int32("cpus", 0, 0, "CPU 核数（第一个容器）", &o.cpus);
  f.Int32("memory", 0, 0, "内存 GB（第一个容器）", &o.memory);
  f.String("accelerator-type", 0, "", "加速卡类型（如 NVIDIA-A100）", &o.acceleratorType);
  f.Int32("accelerator-count", 0, 0, "加速卡数量（第一个容器）", &o.acceleratorCount);
  f.Int32("instance-count", 0, kDefaultInstanceCount, "实例副本数", &o.instanceCount);
  f.String("priority", 0, "", "调度优先级 (low/normal/high)", &o.priority);
  f.String("command", 0, "", "启动命令（第一个容器）", &o.command);
  f.String("containers", 0, "", "自定义容器 JSON 字符串（多容器场景，与逐参数标志互斥）",
           &o.customContainers);
  f.StringArray("envs", 0, "环境变量（key=value，可重复）", &o.envs);
  // Each occurrence has to reach the parser as one item, commas included, since
  // name=HTTP,port=8000 describes a single port. The same holds for a volume.
  f.StringArray("ports", 0, "端口映射（name=HTTP,port=8000，可重复）", &o.ports);
  f.StringArray("volumns", 0, "存储卷（type=tzq,source=/mnt,mount=/workspace，可重复）",
                &o.volumns);
  f.Bool("public-access", 0, false, "开启公网访问", &o.publicAccess);
  f.String("network-type", 0, "", "网络类型：aiGateway / wuq", &o.networkType);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runCreate(c, o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::service
