/*
 * Lists instances page by page, with optional filters and ordering. runList hands the pager two
 * callbacks that share one vector: fetch requests a page, stores its rows there and returns the
 * total count, and the other draws the table from what is stored. A page must therefore be fetched
 * before it is drawn.
 */
#include <fmt/format.h>

#include <cstdint>

#include "cmd/dev/dev.hpp"
#include "cmd/shared/list_command.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/pager.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/status_names.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/dev/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

namespace {

// The header and each data row are built here, which keeps the columns in line.
std::string listRow(std::string_view name, std::string_view id, std::string_view status,
                    std::string_view resource, std::string_view poolQueue,
                    std::string_view created) {
  return visibleCell(name, 25) + " " + visibleCell(id, 50) + " " + visibleCell(status, 20) + " " +
         visibleCell(resource, 25) + " " + visibleCell(poolQueue, 35) + " " +
         visibleCell(created, 25) + "\n";
}

// Absent resources give an empty cell. With 8 CPUs and 32 of memory the text is "8C/32G", and "
// X*2" is added when there are two accelerators of type X.
std::string resourceText(const std::optional<api::Resources>& r) {
  if (!r) return "";
  std::string out = fmt::format("{}C/{}G", r->CPUs, r->Memory);
  if (r->AcceleratorCount != 0)
    out += fmt::format(" {}*{}", r->AcceleratorType, r->AcceleratorCount);
  return out;
}

}  // namespace

void renderDevList(std::ostream& out,
                   const std::vector<std::optional<api::DevInstanceBrief>>& instances) {
  // An empty page prints this line in place of a header with nothing under it.
  if (instances.empty()) {
    out << "(no data)\n";
    return;
  }
  out << listRow("NAME", "DEV_ID", "STATUS", "RESOURCE", "POOL/QUEUE", "CREATED_AT");
  for (const auto& entry : instances) {
    // A null entry becomes a row of default values and is not dropped. The pool cell is joined
    // without a check, so it reads "/" when both names are empty.
    const api::DevInstanceBrief d = entry.value_or(api::DevInstanceBrief{});
    out << listRow(d.Name, d.ID, cmd::devStatusText(d.Status), resourceText(d.Resources),
                   d.ResourcePoolName + "/" + d.QueueName, cmd::formatLocalTime(d.CreatedAt));
  }
}

namespace {

// A name filter takes the place of queryKey and queryVal when the request is built.
struct ListOptions {
  int pageNo = 1;
  int pageSize = 50;
  std::string resourcePoolID, queueName, queryKey, queryVal, nameFilter, status, orderBy, order;
  bool onlyMyDevs = false;
};

util::Status runList(Context& c, const ListOptions& o, cli::Io& io) {
  // A page size of zero or less is refused before a client is made or anything is requested.
  if (o.pageSize <= 0) {
    return util::Failf("pageSize must be greater than 0, current value: {}", o.pageSize);
  }
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  std::vector<std::optional<api::DevInstanceBrief>> instances;
  // Both callbacks capture locals of runList by reference, so they must not be kept beyond this
  // call.
  auto fetch = [&](int64_t page) -> util::Result<int64_t> {
    // Built anew for each page from the unchanged options; between pages only the page number
    // differs.
    api::ListDevInstanceArgs args{.QueryKey = o.queryKey,
                                  .QueryVal = o.queryVal,
                                  .ResourcePoolId = o.resourcePoolID,
                                  .QueueName = o.queueName,
                                  .OnlyMyDevs = o.onlyMyDevs,
                                  .PageNumber = page,
                                  .PageSize = o.pageSize,
                                  .Status = o.status,
                                  .OrderBy = o.orderBy,
                                  .Order = o.order};
    // The name filter wins over the general pair: --name abc together with --query-key k sends
    // devInstanceName and abc, and k is dropped.
    if (!o.nameFilter.empty()) {
      args.QueryKey = "devInstanceName";
      args.QueryVal = o.nameFilter;
    }
    VOKT_ASSIGN_OR_RETURN(auto res, client.ListDevInstance(args), "failed to list devs");
    VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
    // The rows replace those of the page before. A reply without a list clears them, so old rows
    // are not drawn again under a new page number.
    instances = std::move(res.DevInstances).value_or(decltype(instances){});
    return res.TotalCount;
  };
  return RunPagerFrom(io, kDevListPager, o.pageNo, o.pageSize, fetch,
                      [&](std::ostream& out) { renderDevList(out, instances); });
}

}  // namespace

// The flags below add the filters and the ordering to the command that NewPagedListCmd makes; they
// write into the same record that runList reads.
std::unique_ptr<cli::Command> NewDevListCmd(Context& c) {
  auto cmd = NewPagedListCmd(c, "查询开发机列表 (DescribeDevInstances)", runList);
  auto& o = cmd->Options<ListOptions>();
  auto& f = cmd->Flags();
  f.String("resource-pool-id", 'p', "", "按资源池 ID 过滤", &o.resourcePoolID);
  f.String("queue-name", 'q', "", "按队列名称过滤", &o.queueName);
  f.String("name", 0, "", "按开发机名称模糊过滤", &o.nameFilter);
  f.String("query-key", 0, "", "查询字段名（高级过滤；与 --name 互斥）", &o.queryKey);
  f.String("query-val", 0, "", "查询字段值（高级过滤；与 --name 互斥）", &o.queryVal);
  f.Bool("only-my-devs", 0, false, "仅显示我创建的开发机", &o.onlyMyDevs);
  f.String("status", 0, "", "按状态过滤（数字状态码，例如 3=运行中、5=已关机）", &o.status);
  f.String("order-by", 0, "", "排序字段：createdAt(创建时间) / updatedAt(更新时间) / name(名称)",
           &o.orderBy);
  f.String("order", 0, "", "排序方向：asc(升序) / desc(降序)", &o.order);
  return cmd;
}

}  // namespace vokt::cmd::dev
