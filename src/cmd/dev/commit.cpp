#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevCommitCmd(Context& c) {
  auto rec = std::make_shared<DevCommitCmd>();
  rec->ctx = &c;
  auto cmd =
      oneInstanceCommand(rec, "commit <devID>", "提交开发机为镜像 (CreateDevInstanceImagePackJob)");
  auto& f = cmd->Flags();
  f.String("image-name", 0, "", "镜像名称（必填）", &rec->imageName);
  f.String("namespace", 0, "", "镜像命名空间（必填）", &rec->namespace_);
  f.String("registry", 0, "", "镜像仓库地址（必填）", &rec->registry);
  f.String("image-tag", 0, "latest", "镜像 Tag", &rec->imageTag);
  f.String("username", 0, "", "镜像仓库用户名", &rec->username);
  f.String("password", 0, "", "镜像仓库密码", &rec->password);
  return cmd;
}

util::Status DevCommitCmd::run(cli::Io& io, const std::string& devID) const {
  if (imageName.empty()) return util::Fail("--image-name is required");
  if (namespace_.empty()) return util::Fail("--namespace is required");
  if (registry.empty()) return util::Fail("--registry is required");
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  // The password travels only in the request body; it is never printed.
  auto res = client.CreateDevInstanceImagePackJob({.ImageName = imageName,
                                                   .ImageTag = imageTag,
                                                   .Registry = registry,
                                                   .Namespace = namespace_,
                                                   .Username = username,
                                                   .Password = password,
                                                   .DevInstanceID = devID});
  if (!res) return util::Failf("failed to submit image pack job: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << formatVisible("image pack job submitted successfully for dev {}, imagePackJobId: {}\n",
                          devID, res->ImagePackJobId);
  return {};
}

}  // namespace vokt::cmd::dev
