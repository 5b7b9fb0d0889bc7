#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

std::string changeTypeText(int32_t code) {
  switch (code) {
    case 0: return "CreateService";
    case 1: return "ModifyService";
    case 2: return "ModifyServiceReplicas";
    case 3: return "ModifyServiceNetConfig";
    case 4: return "DeleteService";
    default: return fmt::format("unknown({})", code);
  }
}

// The flags of `service changelog` and its arguments: the service id, and the id of one change.
struct ChangelogOptions {
  std::string serviceID;
  std::optional<std::string> changeID;
  int pageNo = 1;
  int pageSize = 50;
};

util::Status listChanges(Context& c, const ChangelogOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  // No change type, sort field or order: the platform's defaults.
  api::ListChangeArgs args;
  args.ServiceId = o.serviceID;
  args.PageNumber = static_cast<int32_t>(o.pageNo);
  args.PageSize = static_cast<int32_t>(o.pageSize);
  VOKT_ASSIGN_OR_RETURN(auto res, client.ListChange(args), "failed to list changelogs");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  if (!res.ChangeLogs || res.ChangeLogs->empty()) {
    io.out << "(no changelogs)\n";
    return {};
  }
  constexpr std::array<size_t, 5> kWidths = {25, 25, 25, 25, 50};
  printVisibleRow(io.out, kWidths, {"CHANGE_ID", "TIME", "TYPE", "OPERATOR", "DESCRIPTION"});
  for (const auto& r : *res.ChangeLogs) {
    printVisibleRow(io.out, kWidths,
                    {r.ChangeId, cmd::formatLocalTime(r.CreatedAt), changeTypeText(r.ChangeType),
                     r.Creator, r.Description});
  }
  io.out << fmt::format("\nTotal: {}\n", res.TotalCount);
  return {};
}

util::Status showChange(Context& c, const std::string& changeID, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res, client.ChangeDetail({.ChangeId = changeID}),
                        "failed to get changelog detail");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << formatVisible("ChangeID: {}\n", res.ChangeId);
  io.out << formatVisible("Type: {}\n", changeTypeText(res.ChangeType));
  io.out << formatVisible("Operator: {}\n", res.Creator);
  io.out << formatVisible("Time: {}\n", cmd::formatLocalTime(res.CreatedAt));
  io.out << formatVisible("Description: {}\n", res.Description);
  if (!res.Prev.empty()) {
    // The previous configuration is the service document as text, registry password included;
    // a document of several lines keeps them.
    io.out << "Previous Config:\n" << util::AsVisibleLines(maskPasswordsInText(res.Prev)) << "\n";
  }
  return {};
}

util::Status runChangelog(Context& c, const ChangelogOptions& o, cli::Io& io) {
  // The service id only names the change's service for the reader; the platform finds a change
  // by its own id.
  if (o.changeID) return showChange(c, *o.changeID, io);
  return listChanges(c, o, io);
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceChangelogCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>(
      "changelog <serviceID> [changeID]",
      "查看变更记录 (DescribeServiceChangelogs / DescribeServiceChangelog)");
  cmd->Long =
      "查看推理服务的变更记录。\n  仅传 serviceID: 列出变更记录列表\n  传入 changeID:  "
      "查看某条变更详情";
  cmd->Args = cli::RangeArgs(1, 2);
  auto& o = cmd->Options<ChangelogOptions>();
  cmd->Flags().Int("pageNo", 0, 1, "页码（从 1 开始）", &o.pageNo);
  cmd->Flags().Int("pageSize", 's', 50, "每页数量", &o.pageSize);
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.serviceID = rc.args[0];
    if (rc.args.size() == 2) o.changeID = rc.args[1];
    return runChangelog(c, o, rc.io);
  };
  return cmd;
}

}  // namespace vokt::cmd::service
