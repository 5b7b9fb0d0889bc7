/*
 * Lists resource pools as a table, one page at a time. Each fetch makes two requests: one for the
 * page of pools and one for the overview, which holds the type and the per-node GPU figures.
 * displayPoolsv2 then joins the two by pool id while printing. The fetch and display callbacks
 * given to RunPager share the pools and overview variables, so both are replaced together.
 */
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "cmd/pool/pool.hpp"
#include "cmd/shared/pager.hpp"
#include "services/vokt/v2/interface.hpp"
#include "util/text.hpp"

namespace vokt::cmd::pool {

namespace api = services::vokt::v2::api;

// Pads by estimated terminal columns, not bytes: a rune above 0x1FFF counts as two, others as one.
// Two Chinese characters padded to 6 count as 4 and get 2 blanks. Text that already fills the
// width is returned whole, with nothing added.
std::string padString(std::string_view text, size_t width) {
  size_t shown = 0;
  for (size_t pos = 0; pos < text.size();) {
    const auto d = util::DecodeRune(text, pos);
    shown += d.rune > 0x1FFF ? 2 : 1;
    // A decoded size of 0 still moves one byte on, so the loop always ends.
    pos += d.size == 0 ? 1 : d.size;
  }
  std::string out(text);
  if (width > shown) out.append(width - shown, ' ');
  return out;
}

std::string formatUTC(int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds t{seconds(unixSeconds)};
  // floor rounds towards the past, which keeps the time of day non-negative before 1970 as well:
  // -1 gives 1969-12-31 23:59:59, and 90061 gives 1970-01-02 01:01:01.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

namespace {

struct listOptions {
  int64_t pageNo = 1;
  int64_t pageSize = 50;
  std::string orderBy = "createTime";
  std::string order = "ASC";
  // An empty type or keyword type stands for the default.
  std::string resourcePoolType = "common";
  std::string keyWordType = "resourcePoolName";
  std::string keyWord;
  int64_t limit = 100;
  int64_t offset = 0;
};

// One width per column, in the order of the headers and cells in displayPoolsv2. They add up to
// 150, the length of the dashed line there; a new column also means raising the loop bounds of 7.
constexpr size_t kWidths[] = {45, 15, 25, 20, 15, 15, 15};

void displayPoolsv2(std::ostream& out, const std::vector<api::ResourcePool>& pools,
                    const api::DescribeResourcePoolOverviewResponse& ov) {
  const char* headers[] = {"NAME", "TYPE", "ID", "STATUS", "NODECOUNT", "GPU_COUNT", "CREATEDAT"};
  for (size_t i = 0; i < 7; ++i) out << padString(headers[i], kWidths[i]);
  out << '\n' << std::string(150, '-') << '\n';

  for (const auto& p : pools) {
    // These values stand when the overview has no entry for the pool, which then shows an empty
    // type, 0 nodes and 0/0.
    std::string type;
    size_t nodes = 0;
    int64_t capacity = 0;
    int64_t allocated = 0;
    for (const auto& group : ov.ResourcePoolsStatisticWithType) {
      for (const auto& st : group.ResourcePoolStatistics) {
        if (st.ResourcePoolID != p.ResourcePoolID) continue;
        type = st.Type;
        // The count includes nodes whose entry is null, although the loop below skips those when
        // summing.
        nodes = st.NodeResourceStatistic.size();
        for (const auto& [name, node] : st.NodeResourceStatistic) {
          if (!node) continue;
          // Each node's amount is cut to whole cards before it is summed.
          if (node->Capacity) capacity += static_cast<int64_t>(node->Capacity->GPUNum);
          if (node->Allocated) allocated += static_cast<int64_t>(node->Allocated->GPUNum);
        }
      }
    }
    // GPU_COUNT reads capacity/allocated: two nodes of 8 cards with 3 allocated in total show as
    // 16/3.
    const std::string cells[] = {p.Name,
                                 type,
                                 p.ResourcePoolID,
                                 p.Phase,
                                 std::to_string(nodes),
                                 fmt::format("{}/{}", capacity, allocated),
                                 formatUTC(p.CreatedAt.Unix())};
    // The visible form is made first, so the padding is measured on the text that is printed.
    for (size_t i = 0; i < 7; ++i) out << padString(util::Visible(cells[i]), kWidths[i]);
    out << '\n';
  }
}

util::Status handleListCommandv2(const services::vokt::v2::Interface& client,
                                 const listOptions& opts, cli::Io& io) {
  const std::string type = opts.resourcePoolType.empty() ? "common" : opts.resourcePoolType;
  const std::string keywordType = opts.keyWordType.empty() ? "resourcePoolName" : opts.keyWordType;
  std::vector<api::ResourcePool> pools;
  api::DescribeResourcePoolOverviewResponse overview;
  auto fetch = [&](int64_t pageNo) -> util::Result<int64_t> {
    VOKT_ASSIGN_OR_RETURN(auto page, client.DescribeResourcePools({.ResourcePoolType = type,
                                                                   .KeywordType = keywordType,
                                                                   .Keyword = opts.keyWord,
                                                                   .OrderBy = opts.orderBy,
                                                                   .Order = opts.order,
                                                                   .PageNumber = pageNo,
                                                                   .PageSize = opts.pageSize}));
    // The overview is requested again for every page. Both answers must arrive before either
    // variable is assigned; if one request fails, the earlier pools and overview stay as a
    // matching pair.
    VOKT_ASSIGN_OR_RETURN(auto ov, client.DescribeResourcePoolOverview());
    pools = std::move(page.ResourcePools);
    overview = std::move(ov);
    return page.TotalCount;
  };
  int64_t pageNo = opts.pageNo;
  return RunPager(io, kPoolListPager, pageNo, opts.pageSize, fetch,
                  [&](std::ostream& out) { displayPoolsv2(out, pools, overview); });
}

util::Status runList(Context& c, const listOptions& o, cli::Io& io) {
  // Checked before the client is created, so a size of 0 or less is refused without a request.
  if (o.pageSize < 1) {
    return util::Failf("pageSize must be greater than 0, current value: {}", o.pageSize);
  }
  VOKT_ASSIGN_OR_RETURN(auto client, c.PlatformV2());
  return handleListCommandv2(*client, o, io);
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("list", "List resource pools with pagination");
  cmd->Long = "列出所有资源池，支持分页和排序";
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  // The flag defaults repeat the initializers of listOptions, so the two must be changed together.
  // The Run closure refers to o and c rather than copying them, so c has to outlive the command.
  auto& o = cmd->Options<listOptions>();
  auto& f = cmd->Flags();
  f.Int64("pageNo", 'p', 1, "Page number", &o.pageNo);
  f.Int64("pageSize", 's', 50, "Page size", &o.pageSize);
  f.String("orderBy", 'o', "createTime", "Order by field (name, createTime)", &o.orderBy);
  f.String("order", 0, "ASC", "Sort order (asc, desc)", &o.order);
  f.String("resourcePoolType", 't', "common", "(common,dedicatedV2,wexna)", &o.resourcePoolType);
  f.String("keyWordType", 'k', "resourcePoolName", "keyWordType", &o.keyWordType);
  f.String("keyWord", 'w', "", "keyWord", &o.keyWord);
  f.Int64("limit", 'l', 100, "Number of resource pools to return", &o.limit);
  f.Int64("offset", 0, 0, "Offset of the first resource pool to return", &o.offset);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runList(c, o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::pool
