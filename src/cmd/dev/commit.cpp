/*
 * Submits a job that packs one dev instance into an image and prints the id of that job. The
 * builder binds the flags to an options record, and the runner checks the required ones before it
 * asks the context for a client, so a missing flag fails without any request. The answer is
 * checked for an API error before the success line is written.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/dev/client.hpp"

namespace vokt::cmd::dev {

namespace {

struct CommitOptions {
  // No flag below writes this field; it stands for the `<devID>` of the usage text.
  std::string devID;
  std::string imageName, imageTag, registry, namespace_, username, password;
};

util::Status runCommit(Context& c, const CommitOptions& o, cli::Io& io) {
  // Each check tests for empty text, so `--registry ""` fails just like an omitted flag. The first
  // one missing is the one reported.
  if (o.imageName.empty()) return util::Fail("--image-name is required");
  if (o.namespace_.empty()) return util::Fail("--namespace is required");
  if (o.registry.empty()) return util::Fail("--registry is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  // The password travels only in the request body; it is never printed.
  VOKT_ASSIGN_OR_RETURN(auto res,
                        client.CreateDevInstanceImagePackJob({.ImageName = o.imageName,
                                                              .ImageTag = o.imageTag,
                                                              .Registry = o.registry,
                                                              .Namespace = o.namespace_,
                                                              .Username = o.username,
                                                              .Password = o.password,
                                                              .DevInstanceID = o.devID}),
                        "failed to submit image pack job");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << formatVisible("image pack job submitted successfully for dev {}, imagePackJobId: {}\n",
                          o.devID, res.ImagePackJobId);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevCommitCmd(Context& c) {
  auto cmd = oneInstanceCommand(c, "commit <devID>",
                                "提交开发机为镜像 (CreateDevInstanceImagePackJob)", runCommit);
  // The flags write through pointers into this record, so it has to live as long as the command
  // does.
  auto& o = cmd->Options<CommitOptions>();
  auto& f = cmd->Flags();
  f.String("image-name", 0, "", "镜像名称（必填）", &o.imageName);
  f.String("namespace", 0, "", "镜像命名空间（必填）", &o.namespace_);
  f.String("registry", 0, "", "镜像仓库地址（必填）", &o.registry);
  // An omitted tag becomes "latest", but one written as empty text is sent as it is.
  f.String("image-tag", 0, "latest", "镜像 Tag", &o.imageTag);
  f.String("username", 0, "", "镜像仓库用户名", &o.username);
  f.String("password", 0, "", "镜像仓库密码", &o.password);
  return cmd;
}

}  // namespace vokt::cmd::dev
