/*
 * Holds the YAML starting document as one constant text, with its explanations for the user inside
 * it. It is written by hand, apart from the JSON one, so a default shared by both, such as 4 CPUs,
 * 16 of memory or the "normal" priority, has to be changed in both places.
 */
#include "cmd/dev/dev.hpp"

namespace vokt::cmd::dev {

// The header's extern declaration gives this constant external linkage; without it a const at
// namespace level would be private to its source file. Everything between the raw string's
// delimiters is output, including the # lines and the indentation, which carries the YAML
// structure.
const char* const devCreateTemplateYAML =
    R"(# 开发机创建模板，修改后通过 vokt dev create -f dev_conf.yaml 提交
name: my-dev-instance
# 创建者信息（必填，由平台 API 校验）
creator: ""
creatorId: ""
# 是否公共管理（可选）
isPublicMgmt: false

conf:
  # 资源池与队列
  resourcePool:
    resourcePoolType: "common"          # 资源池类型：common / dedicated
    resourcePoolId: ""                  # 资源池 ID
    resourcePoolName: ""                # 资源池名称（可选）
    queueName: "default"                # 队列名称（必填）

  # 资源规格
  resources:
    cpus: 4                             # CPU 核数（必填）
    memory: 16                          # 内存 GB（必填）
    acceleratorType: ""                 # 加速卡类型，如 NVIDIA_A100；不需要时留空
    acceleratorCount: 0                 # 加速卡数量
    shmSize: 0                          # /dev/shm 大小 GB

  # 镜像
  image:
    imageType: 0                        # 0 公共镜像，1 自定义镜像
    imageUrl: "registry.example.invalid/library/pytorch:2.1.0"
    username: ""
    password: ""

  # 访问配置
  access:
    wuqId: ""                           # WUQ 实例 ID
    sshEnable: false
    sshRSAPubKey: ""                    # SSH RSA 公钥内容
    portInfo:
      - name: jupyter
        port: 8888
        accessPort: 30001

  # 调度配置
  scheduleConf:
    cpuNodeAffinity: false
    priority: "normal"                  # 调度优先级：low / normal / high

  # 数据卷（必填，至少一个）
  volumnConfs:
    - volumnType: jmr                   # 类型：jmr / tzq / nwd / dataset / kvq
      mountPath: /home/work
      readOnly: false
      jmr:
        capacity: 100                   # GB
    # - volumnType: tzq
    #   mountPath: /mnt/tzq
    #   tzq:
    #     instanceId: ""
    #     sourcePath: "/"

# 可见范围（可选）
# visibleScope:
#   type: 0

# 通知规则（可选）
# notify:
#   notifyRuleId: ""
#   isOpen: false
)";

}  // namespace vokt::cmd::dev
