#include "cmd/job/job.hpp"

#include "cmd/job/create.hpp"

namespace vokt::cmd::job {

cli::Completion completeJobVerbs(const cli::CompletionRequest&) {
  return {{{"create\t创建任务"},
           {"delete\t删除任务"},
           {"get\t获取任务详情"},
           {"list\t列出任务"},
           {"logs\t查看任务日志"},
           {"exec\t进入任务容器"},
           {"export\t导出任务配置"},
           {"stop\t停止任务"}},
          cli::Directive::NoFileComp};
}

std::unique_ptr<cli::Command> jobCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("job", "Job management");
  cmd->Long = "Job management commands,用于管理Velto的训练任务。";
  auto& group = cmd->Options<JobOptions>();
  cmd->PersistentFlags()
      .String("queue", 'q', "", "队列ID", &group.queue)
      .Complete([](const cli::CompletionRequest&) {
        return cli::Completion{{"default", "training", "inference"}, cli::Directive::NoFileComp};
      });
  cmd->ValidArgsFunction = completeJobVerbs;
  cmd->AddCommand(buildCreateCommand(c, group));
  cmd->AddCommand(getCmd(c, group));
  cmd->AddCommand(listCmd(c));
  cmd->AddCommand(deleteCmd(c, group));
  cmd->AddCommand(stopCmd(c, group));
  cmd->AddCommand(exportCmd(c, group));
  cmd->AddCommand(jobLogsCmd(c));
  cmd->AddCommand(execCmd(c, group));
  return cmd;
}

}  // namespace vokt::cmd::job
