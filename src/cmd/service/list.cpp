/*
 * Lists services in one of two ways. Without a filter, runList gives the pager a fetch callback
 * and a render callback that share one vector: the first replaces its contents, the second prints
 * them. With a pool id or name filter, listWithFilter gathers pages up to a fixed limit, filters
 * them in memory and prints the result once, without the pager. Both ways fetch through
 * fetchServices, which turns an API error code into a failed result, and print through
 * renderServiceList.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/list_command.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/pager.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// The filtered listing reads at most this many pages of this size.
constexpr int32_t kFilterPageSize = 200;
// Ten pages of 200 put the ceiling at 2000 services.
constexpr int32_t kFilterMaxPages = 10;

void renderServiceList(std::ostream& out, const std::vector<api::ServiceBriefInfo>& services) {
  if (services.empty()) {
    out << "(no data)\n";
    return;
  }
  // The widths, the header and the row cells below match by position, so a new column has to be
  // added to all three.
  constexpr std::array<size_t, 6> kWidths = {35, 50, 25, 30, 10, 25};
  printVisibleRow(out, kWidths,
                  {"NAME", "SERVICE_ID", "RESOURCE", "POOL/QUEUE", "PUBLIC", "CREATED_AT"});
  for (const auto& s : services) {
    std::string resource;
    const auto& spec = s.ResourceSpec;
    // With neither CPU nor memory the cell stays blank, whatever the accelerator count. Otherwise
    // 8 CPUs, 32 memory and two accelerators of type T give "8C/32G T*2", and a count of 0 gives
    // "8C/32G".
    if (spec.Cpus > 0 || spec.Memory > 0) {
      resource = fmt::format("{}C/{}G", spec.Cpus, spec.Memory);
      if (spec.AcceleratorCount >= 1) {
        resource += fmt::format(" {}*{}", spec.AcceleratorType, spec.AcceleratorCount);
      }
    }
    printVisibleRow(out, kWidths,
                    {s.Name, s.Id, resource, s.ResourcePoolName + "/" + s.QueueName,
                     s.PublicAccess ? "Yes" : "No", cmd::formatLocalTime(s.CreatedAt)});
  }
}

// A service must pass both filters, and an empty filter lets everything through. The pool id has
// to match exactly, the name only to contain the text; the fetched order is kept.
std::vector<api::ServiceBriefInfo> filterServices(const std::vector<api::ServiceBriefInfo>& all,
                                                  const std::string& poolID,
                                                  const std::string& nameFilter) {
  // Both sides case-folded over the whole of Unicode, so "café" finds "CAFÉ-Ω".
  const std::string needle = util::FoldCase(nameFilter);
  std::vector<api::ServiceBriefInfo> kept;
  for (const auto& s : all) {
    if (!poolID.empty() && s.ResourcePoolId != poolID) continue;
    if (!needle.empty() && util::FoldCase(s.Name).find(needle) == std::string::npos) continue;
    kept.push_back(s);
  }
  return kept;
}

struct ListOptions {
  int pageNo = 1;
  int pageSize = 50;
  std::string resourcePoolID;
  std::string nameFilter;
  std::string orderBy;
  std::string order;
};

util::Result<api::ListServiceResult> fetchServices(const ListOptions& o, const api::Client& client,
                                                   int32_t page, int32_t size) {
  api::ListServiceArgs args;
  args.PageNumber = page;
  args.PageSize = size;
  args.OrderBy = o.orderBy;
  args.Order = o.order;
  VOKT_ASSIGN_OR_RETURN(auto res, client.ListService(args), "failed to list services");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  return res;
}

// The platform cannot filter, so the first pages are fetched whole and filtered here.
util::Status listWithFilter(const ListOptions& o, cli::Io& io, const api::Client& client) {
  std::vector<api::ServiceBriefInfo> fetched;
  int64_t total = 0;
  bool incomplete = false;
  for (int32_t page = 1; page <= kFilterMaxPages; ++page) {
    VOKT_ASSIGN_OR_RETURN(auto res, fetchServices(o, client, page, kFilterPageSize));
    // This is the platform's count before local filtering, taken from the latest page read.
    total = res.TotalCount;
    const size_t got = res.Services ? res.Services->size() : 0;
    if (res.Services) {
      fetched.insert(fetched.end(), res.Services->begin(), res.Services->end());
    }
    // A short page is the last one: 450 services arrive as 200, 200 and 50, and the loop stops
    // after the third request. A missing list counts as zero and stops it too.
    if (got < static_cast<size_t>(kFilterPageSize)) break;
    // Reached only when the tenth page is full. Exactly 2000 services also set the flag, hence the
    // "may be" in the warning.
    if (page == kFilterMaxPages) incomplete = true;
  }
  const auto kept = filterServices(fetched, o.resourcePoolID, o.nameFilter);
  io.out << fmt::format("\nTotal: {}, Filtered: {} (fetched: {})\n", total, kept.size(),
                        fetched.size());
  if (incomplete) {
    io.out << fmt::format(
        "Warning: data exceeds local fetch limit ({}), filtered results may be incomplete.\n",
        fetched.size());
  }
  io.out << "\n";
  renderServiceList(io.out, kept);
  return {};
}

util::Status runList(Context& c, const ListOptions& o, cli::Io& io) {
  if (o.pageSize <= 0) return util::Failf("pageSize 必须大于 0，当前值: {}", o.pageSize);
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  // The filtered way does not use pageNo or pageSize, though the size check above applies to it as
  // well; the sort options still reach the platform.
  if (!o.resourcePoolID.empty() || !o.nameFilter.empty()) return listWithFilter(o, io, client);

  std::vector<api::ServiceBriefInfo> services;
  auto fetchPage = [&](int64_t page) -> util::Result<int64_t> {
    // The page stays in 32 bits: it moves up only while page × size is below a 32-bit total.
    VOKT_ASSIGN_OR_RETURN(auto res, fetchServices(o, client, static_cast<int32_t>(page),
                                                  static_cast<int32_t>(o.pageSize)));
    // Replaced, not appended to, so the renderer sees the current page alone. An absent list
    // becomes an empty one, which prints "(no data)".
    services = std::move(res.Services).value_or(std::vector<api::ServiceBriefInfo>{});
    return res.TotalCount;
  };
  return RunPagerFrom(io, kServiceListPager, o.pageNo, o.pageSize, fetchPage,
                      [&](std::ostream& out) { renderServiceList(out, services); });
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceListCmd(Context& c) {
  auto cmd = NewPagedListCmd(c, "查询推理服务列表 (DescribeServices)", runList);
  auto& o = cmd->Options<ListOptions>();
  auto& f = cmd->Flags();
  f.String("resource-pool-id", 'p', "", "按资源池 ID 过滤（客户端过滤）", &o.resourcePoolID);
  f.String("name", 'n', "", "按名称关键字过滤（客户端过滤）", &o.nameFilter);
  // The sort options go to the platform with each request, unlike the two filters above, which are
  // applied here to what was fetched.
  f.String("order-by", 0, "", "排序字段：createdAt(创建时间)/updatedAt(更新时间)/name(名称)",
           &o.orderBy);
  f.String("order", 0, "", "排序方向：asc(升序)/desc(降序)", &o.order);
  return cmd;
}

}  // namespace vokt::cmd::service
