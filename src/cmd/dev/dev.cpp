/*
 * Assembles the `dev` command from its subcommands and holds two helpers for the image password in
 * an instance's configuration. Each subcommand is built by its own function and gets the same
 * context, which has to outlive the command tree.
 */
#include "cmd/dev/dev.hpp"

#include "cmd/shared/documents.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevCommand(Context& c) {
  auto cmd = std::make_unique<cli::Command>("dev", "开发机管理 (Development Machine)");
  cmd->Long =
      "开发机管理：create/template/list/get/update/delete/start/stop/timed-stop/commit/img-list/"
      "events/export";
  // In each entry the text before the tab is the word to complete and the rest is its description.
  // The list is written by hand, so a subcommand added below must be added here and to the long
  // text too.
  cmd->ValidArgsFunction = [](const cli::CompletionRequest&) {
    return cli::Completion{{{"create\t创建开发机"},
                            {"template\t生成开发机创建模板"},
                            {"list\t列出开发机"},
                            {"get\t查询开发机详情"},
                            {"update\t更新开发机配置"},
                            {"delete\t删除开发机"},
                            {"start\t启动开发机"},
                            {"stop\t停止开发机"},
                            {"timed-stop\t设置开发机定时关机"},
                            {"commit\t提交镜像制作任务"},
                            {"img-list\t查询镜像制作任务"},
                            {"events\t查询开发机事件"},
                            {"export\t导出开发机配置"}},
                           cli::Directive::NoFileComp};
  };
  cmd->AddCommand(NewDevCreateCmd(c));
  cmd->AddCommand(NewDevCreateTemplateCmd(c));
  cmd->AddCommand(NewDevListCmd(c));
  cmd->AddCommand(NewDevGetCmd(c));
  cmd->AddCommand(NewDevUpdateCmd(c));
  cmd->AddCommand(NewDevDeleteCmd(c));
  cmd->AddCommand(NewDevPowerOnCmd(c));
  cmd->AddCommand(NewDevPowerOffCmd(c));
  cmd->AddCommand(NewDevTimedStopCmd(c));
  cmd->AddCommand(NewDevCommitCmd(c));
  cmd->AddCommand(NewImageListCmd(c));
  cmd->AddCommand(NewDevEventsCmd(c));
  cmd->AddCommand(NewDevExportCmd(c));
  return cmd;
}

// Changes the record in place, so the real password is gone from it afterwards. An empty password
// stays empty, which keeps "none set" distinct from "hidden".
void maskSecrets(std::optional<api::DevInstanceConf>& conf) {
  if (conf && conf->Image && !conf->Image->Password.empty()) {
    conf->Image->Password = cmd::kMaskedSecret;
  }
}

// Uses the same condition as maskSecrets, so it is true just when that function would overwrite a
// password; the two must change together.
bool holdsSecret(const std::optional<api::DevInstanceConf>& conf) {
  return conf && conf->Image && !conf->Image->Password.empty();
}

}  // namespace vokt::cmd::dev
