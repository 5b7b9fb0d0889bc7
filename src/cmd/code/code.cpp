/*
 * Builds the code command with its upload subcommand and carries out the upload. The flags fill an
 * UploadOptions, which the Run handler passes to runUpload; that checks the folder, settles pool
 * and queue, then packs and uploads and prints the resulting key. Each step returns its error at
 * once, so nothing is packed until the earlier checks have passed.
 */
#include "cmd/code/code.hpp"

#include "cmd/shared/resolve.hpp"
#include "common/config.hpp"
#include "util/fs.hpp"
#include "util/walk.hpp"

namespace vokt::cmd::code {

std::unique_ptr<cli::Command> codeCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("code", "代码管理命令");
  cmd->Long = "代码管理相关命令，包括上传等操作";
  cmd->AddCommand(uploadCmd(c));
  return cmd;
}

std::unique_ptr<cli::Command> uploadCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("upload", "上传代码");
  cmd->Long = "上传本地目录或代码文件到服务器";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<UploadOptions>();
  cmd->Flags().String("folder", 'f', "", "指定要上传的代码文件夹路径", &o.folder).Required();
  cmd->Flags().String("pool", 'p', "", "指定资源池ID，如未指定则使用配置文件中的默认值", &o.pool);
  cmd->Flags().String("queue", 'q', "", "指定队列ID", &o.queue);
  // Both captures are references, so the context and the options must outlive the command's run.
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runUpload(c, o, rc.io); };
  return cmd;
}

util::Status runUpload(Context& c, const UploadOptions& o, cli::Io& io) {
  const std::string folder = o.folder;
  std::string pool = o.pool;
  // A required flag can still be written with an empty value, which this catches.
  if (folder.empty()) {
    return util::Fail("请指定要上传的文件夹路径，使用方式: vokt code upload --folder <path>");
  }
  VOKT_ASSIGN_OR_RETURN(auto abs, util::AbsPath(folder), "failed to get absolute path");
  // Only a definite "does not exist" stops here; if the check itself fails, the walk below gets to
  // report the problem.
  if (auto exists = util::PathExists(abs); exists && !*exists) {
    return util::Failf("路径不存在: {}", abs);
  }
  // The callback ignores the entries and only passes errors on, so an unreadable part of the tree
  // ends the command before packing starts.
  VOKT_TRY(util::WalkTree(abs,
                          [](const std::string&, const struct stat*,
                             const std::optional<util::Error>& err) -> util::Status {
                            if (err) return std::unexpected(*err);
                            return util::Ok();
                          }),
           "failed to walk directory");

  // The profile is loaded here only when --pool is empty, so a given pool does not depend on a
  // default being configured.
  if (pool.empty()) {
    // The profile this run loaded (--config, the profile list, ./.vokt/config or the default
    // one), whose keys sign the request and whose queue GetQueueID takes.
    VOKT_ASSIGN_OR_RETURN(auto cfg, c.Profile(), "加载配置文件失败");
    if (cfg.DefaultPool.empty()) {
      return util::Fail("未指定资源池 ID，请使用 --pool/-p 参数指定，或在配置文件中设置默认值");
    }
    pool = cfg.DefaultPool;
  }
  auto queue = GetQueueID(c, o.queue);
  if (!queue) return util::PassUp(queue);
  // Comes after the fallback so that a pool from the flag and one from the profile are normalized
  // alike.
  pool = normalizePoolID(pool);

  VOKT_ASSIGN_OR_RETURN(auto key, PackAndUpload(c, abs, {.ResourcePoolID = pool, .QueueID = *queue},
                                                {.prefix = "",
                                                 .compressFailed = "failed to compress directory",
                                                 .uploadFailed = nullptr}));
  io.out << "code upload success: " << key << "\n";
  return util::Ok();
}

}  // namespace vokt::cmd::code
