#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"

namespace vokt::cmd::service {

namespace {

util::Status runDelete(Context& c, const ServiceIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  // The id goes out exactly as typed: the platform, not the client, judges it.
  VOKT_ASSIGN_OR_RETURN(auto res, client.DeleteService({.ServiceId = o.serviceID}),
                        "failed to delete service");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << fmt::format("service {} was deleted\n", o.serviceID);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceDeleteCmd(Context& c) {
  return newServiceIdCommand(c, "delete <serviceID>", "删除推理服务 (DeleteService)", nullptr,
                             runDelete);
}

}  // namespace vokt::cmd::service
