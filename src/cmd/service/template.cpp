/*
 * Supplies the starting documents for creating a service and the command that hands them out. The
 * JSON form is encoded from a filled ServiceConf, so its field names follow the record's own
 * encoding, while the YAML form is fixed text that can carry explanations. The command passes both
 * to the shared template command.
 */
#include "cmd/shared/template.hpp"
#include "cmd/service/service.hpp"
#include "codec/json.hpp"

namespace vokt::cmd::service {

namespace {

// Sets only the values worth suggesting; the other fields keep what ServiceConf gives them by
// default.
api::ServiceConf templateDocument() {
  api::ServiceConf conf;
  conf.InstanceCount = 1;
  conf.Storage.ShmSize = 10;
  conf.Access.NetworkType = "aiGateway";
  conf.Access.AiGateway.EnableAuth = true;
  conf.Deploy.Schedule.Priority = "normal";
  conf.Misc.GracePeriodSec = 30;
  api::ContainerConf c;
  c.Name = "main";
  c.Cpus = 8;
  c.Memory = 32;
  c.AcceleratorCount = 1;
  c.Image.ImageType = 1;
  api::PortConf port;
  port.Name = "HTTP";
  port.Port = 8000;
  // Ports, like Command and Containers, is assigned as a whole list, because setting it is what
  // makes the field present.
  c.Ports = std::vector<api::PortConf>{port};
  c.Command = std::vector<std::string>{"python", "/workspace/app.py"};
  // The container is moved from here, so its fields have to be filled in before this line.
  conf.Containers = std::vector<api::ContainerConf>{std::move(c)};
  return conf;
}

}  // namespace

const std::string& serviceCreateTemplateJSON() {
  // Encoded on the first call and kept for the life of the program, which is why returning a
  // reference is sound. Initialization of a local static is also thread-safe.
  static const std::string text = [] {
    auto json = codec::json::EncodeIndented(templateDocument());
    // A document of plain values always encodes.
    return json ? *json : std::string();
  }();
  return text;
}

// Written by hand and not derived from templateDocument, so a changed default, such as 1 instance,
// 8 CPUs, port 8000 or shmSize 10, has to be changed in both. The leading spaces inside the
// strings are YAML structure, and each line needs its own line break. The name model-tzq appears
// twice because the mount refers to the storage volume by it.
const char* const serviceCreateTemplateYAML =
    "# 推理服务创建模板，填写后执行: vokt service create -f service_conf.yaml\n"
    "name: \"\"                          # 服务名称（必填）\n"
    "instanceCount: 1                  # 实例副本数\n"
    "acceleratorType: \"\"               # 加速卡类型，如 NVIDIA-A100\n"
    "\n"
    "# === 容器配置 ===\n"
    "containers:\n"
    "  - name: main                    # 容器名称\n"
    "    cpus: 8                       # CPU 核数\n"
    "    memory: 32                    # 内存（GB）\n"
    "    acceleratorCount: 1           # GPU 卡数\n"
    "    command:                      # 启动命令\n"
    "      - python\n"
    "      - /workspace/app.py\n"
    "    image:\n"
    "      imageType: 1                # 镜像类型：0 公共镜像，1 自定义镜像\n"
    "      imageUrl: \"\"                # 镜像地址\n"
    "      username: \"\"\n"
    "      password: \"\"\n"
    "    ports:                        # 端口映射\n"
    "      - name: HTTP\n"
    "        port: 8000\n"
    "    envs:                         # 环境变量\n"
    "      MODEL_NAME: deepseek-r1\n"
    "    volumeMounts:                 # 挂载 storage.volumns 中的存储卷\n"
    "      - volumnName: model-tzq\n"
    "        mountPath: /mnt/models\n"
    "\n"
    "# === 存储配置 ===\n"
    "storage:\n"
    "  shmSize: 10                     # 共享内存大小（GB）\n"
    "  volumns:\n"
    "    - volumeType: tzq\n"
    "      volumnName: model-tzq\n"
    "      tzq:\n"
    "        sourcePath: /mnt/models\n"
    "\n"
    "# === 资源池配置 ===\n"
    "resourcePool:\n"
    "  resourcePoolId: \"\"              # 资源池 ID\n"
    "  resourcePoolName: \"\"            # 资源池名称\n"
    "  queueName: \"\"                   # 队列名称\n"
    "\n"
    "# === 调度配置 ===\n"
    "deploy:\n"
    "  schedule:\n"
    "    priority: normal              # 调度优先级：low / normal / high\n"
    "\n"
    "# === 流量接入配置 ===\n"
    "access:\n"
    "  publicAccess: false\n"
    "  networkType: aiGateway          # 网络类型：aiGateway / wuq\n"
    "  aiGateway:\n"
    "    enableAuth: true\n"
    "\n"
    "# === 高级配置 ===\n"
    "misc:\n"
    "  gracePeriodSec: 30\n"
    "  fedPodsPerIns: 0\n";

// The context stays unnamed because producing a template needs no client or profile. The JSON is
// passed as a function, so it is built when that function is called, whereas the YAML is passed as
// ready text.
std::unique_ptr<cli::Command> NewServiceTemplateCmd(Context&) {
  return newTemplateCmd(
      "生成推理服务创建模板",
      "生成推理服务创建模板，默认 JSON 格式。通过 -f json|yaml 切换格式，通过 -p 指定输出目录。",
      {"service create", "service_conf", serviceCreateTemplateJSON, serviceCreateTemplateYAML});
}

}  // namespace vokt::cmd::service
