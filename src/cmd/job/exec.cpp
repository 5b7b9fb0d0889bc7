#include "cmd/job/job.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/websocket/websocket.hpp"
#include "services/vokt/interface.hpp"

namespace vokt::cmd::job {

namespace api = services::vokt::api::v1;

namespace {

struct ExecOptions {
  bool interactive = true;
  bool tty = true;
  std::string container = "pytorch";
  std::string pool;
  std::string namespace_;
};

}  // namespace

std::unique_ptr<cli::Command> execCmd(Context& c, const JobOptions& group) {
  auto cmd = std::make_unique<cli::Command>(
      "exec JOB_ID -it POD_NAME [-c CONTAINER_NAME] -- [COMMAND]", "在容器中执行命令");
  cmd->Long = "在指定任务的Pod容器中执行命令支持交互式终端";
  cmd->Args = cli::AnyArgs();
  auto& f = cmd->Flags();
  auto& o = cmd->Options<ExecOptions>();
  // -i, -t and -c are accepted for the familiar form of the command line; the terminal is
  // always interactive and opens in the pod's default container.
  f.Bool("interactive", 'i', true, "保持标准输入打开", &o.interactive);
  f.Bool("tty", 't', true, "分配伪终端", &o.tty);
  f.String("container", 'c', "pytorch", "容器名称", &o.container);
  f.String("pool", 'p', "", "资源池ID (必需)", &o.pool);
  f.String("namespace", 'n', "", "命名空间 (默认为 default)", &o.namespace_);
  Context* ctx = &c;
  const JobOptions* g = &group;
  cmd->Run = [ctx, g](cli::RunContext& rc) -> util::Status {
    const ExecOptions& o = rc.cmd.Options<ExecOptions>();
    if (rc.args.size() < 2) return util::Fail("需要指定任务ID和Pod名称");
    VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(*ctx, o.pool));
    VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(*ctx, g->queue));
    auto client = ctx->Platform();
    if (!client) return util::Failf("创建客户端失败: {}", client.error().message());
    api::GetWebShellURLRequest req;
    req.JobID = rc.args[0];
    req.ResourcePoolID = pool;
    req.PodName = rc.args[1];
    req.Namespace = o.namespace_;
    req.QueueID = queue;
    auto r = (*client)->GetWebSSHUrl(req);
    if (!r) return util::Failf("获取WebSocket URL失败: {}", r.error().message());
    rc.io.out.flush();
    return websocket::connectWebSocket(r->Result.WebTerminalURL, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::job
