#include "cmd/job/job.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/websocket/websocket.hpp"
#include "services/vokt/interface.hpp"

namespace vokt::cmd::job {

namespace api = services::vokt::api::v1;

namespace {

// The flags of `job exec`, its arguments (job id and pod name) and the group's --queue.
struct ExecOptions {
  std::vector<std::string> args;
  std::string queue;
  bool interactive = true;
  bool tty = true;
  std::string container = "pytorch";
  std::string pool;
  std::string namespace_;
};

util::Status runExec(Context& c, const ExecOptions& o, cli::Io& io, const util::Context& ctx) {
  if (o.args.size() < 2) return util::Fail("需要指定任务ID和Pod名称");
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "创建客户端失败");
  api::GetWebShellURLRequest req;
  req.JobID = o.args[0];
  req.ResourcePoolID = pool;
  req.PodName = o.args[1];
  req.Namespace = o.namespace_;
  req.QueueID = queue;
  VOKT_ASSIGN_OR_RETURN(auto r, client->GetWebSSHUrl(req), "获取WebSocket URL失败");
  io.out.flush();
  return websocket::connectWebSocket(r.Result.WebTerminalURL, ctx);
}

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
  cmd->Run = [&c, &group, &o](cli::RunContext& rc) {
    o.args = rc.args;
    o.queue = group.queue;
    return runExec(c, o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::job
