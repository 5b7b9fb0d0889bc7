#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/documents.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::service {

namespace {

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
  c.Ports = std::vector<api::PortConf>{port};
  c.Command = std::vector<std::string>{"python", "/workspace/app.py"};
  conf.Containers = std::vector<api::ContainerConf>{std::move(c)};
  return conf;
}

struct TemplateOptions {
  std::string path;
  std::string format = "json";
};

util::Status runTemplate(const TemplateOptions& o, cli::Io& io) {
  // The directory is judged before the format.
  VOKT_ASSIGN_OR_RETURN(auto dir, cmd::templateDir(o.path));
  VOKT_ASSIGN_OR_RETURN(auto fmtWord, cmd::documentFormat(o.format, false));
  const bool yaml = fmtWord == "yaml";
  const std::string file = util::JoinPath(dir, yaml ? "service_conf.yaml" : "service_conf.json");
  const std::string text =
      yaml ? std::string(serviceCreateTemplateYAML) : serviceCreateTemplateJSON();
  if (auto st = cmd::writeDocumentFile(file, text, false); !st) {
    return util::Failf("failed to write template file: {}", st.error().message());
  }
  io.out << fmt::format("service create template generated: {}\n", file);
  return {};
}

}  // namespace

const std::string& serviceCreateTemplateJSON() {
  static const std::string text = [] {
    auto json = codec::json::EncodeIndented(templateDocument());
    // A document of plain values always encodes.
    return json ? *json : std::string();
  }();
  return text;
}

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

std::unique_ptr<cli::Command> NewServiceTemplateCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("template", "生成推理服务创建模板");
  cmd->Long =
      "生成推理服务创建模板，默认 JSON 格式。通过 -f json|yaml 切换格式，通过 -p 指定输出目录。";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<TemplateOptions>();
  cmd->Flags().String("path", 'p', "", "模板生成目录，未指定则生成到当前目录", &o.path);
  cmd->Flags().String("format", 'f', "json", "模板格式：json 或 yaml（默认 json）", &o.format);
  cmd->Run = [&o](cli::RunContext& rc) { return runTemplate(o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::service
