/*
 * Prints the events of one instance as a table of fixed columns, one page per request. runEvents
 * settles the time window once, before its loop, so each page it then asks for covers the same
 * span even while the clock moves on. Each pass requests a page, checks the reply, prints it and,
 * in interactive mode, lets the user's answer choose the next page number.
 */
#include <fmt/format.h>
#include <ctime>

#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/paging_prompt.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/dev/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

namespace {

// RFC 3339 in the local zone with its offset ("Z" when the offset is zero).
std::string rfc3339Local(const struct tm& lt) {
  // The struct counts years from 1900 and months from 0, hence the two additions.
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", lt.tm_year + 1900,
                                lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  long off = lt.tm_gmtoff;
  if (off == 0) return out + "Z";
  // The sign is taken before the offset is made positive, so the division and remainder work on
  // its size: -12600 seconds gives '-', 3 and 30, printed as "-03:30".
  const char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return out + fmt::format("{}{:02d}:{:02d}", sign, off / 3600, (off % 3600) / 60);
}

// Now and the same wall-clock time seven calendar days earlier.
std::pair<std::string, std::string> lastWeek() {
  const time_t now = time(nullptr);
  struct tm end {};
  localtime_r(&now, &end);
  struct tm start = end;
  // The day may drop to zero or below; mktime carries it into the month before. 3 March less 7 is
  // day -4, which becomes 24 February in a year without a leap day.
  start.tm_mday -= 7;
  // With -1, mktime works out for itself whether summer time holds on the earlier day. Keeping
  // today's flag would move the hour if the clocks changed during the week.
  start.tm_isdst = -1;
  const time_t startT = mktime(&start);
  // Broken down again from the time value, so that the offset printed for the start is that of its
  // own day, which can differ from the end's.
  struct tm startLocal {};
  localtime_r(&startT, &startLocal);
  return {rfc3339Local(startLocal), rfc3339Local(end)};
}

// The header and the data rows both pass through here, so a changed width keeps them aligned.
std::string eventRow(std::string_view type, std::string_view reason, std::string_view count,
                     std::string_view first, std::string_view last, std::string_view message) {
  return visibleCell(type, 15) + " " + visibleCell(reason, 25) + " " + visibleCell(count, 8) + " " +
         visibleCell(first, 25) + " " + visibleCell(last, 25) + " " + visibleCell(message, 50) +
         "\n";
}

}  // namespace

void renderDevEvents(std::ostream& out, const std::vector<std::optional<api::Event>>& events) {
  if (events.empty()) {
    out << "(no events)\n";
    return;
  }
  out << eventRow("TYPE", "REASON", "COUNT", "FIRST_TIME", "LAST_TIME", "MESSAGE");
  for (const auto& entry : events) {
    // A null entry still gets a row, filled from a default Event, so the table has as many rows as
    // the reply has entries.
    const api::Event e = entry.value_or(api::Event{});
    out << eventRow(e.Type, e.Reason, std::to_string(e.Count),
                    cmd::formatLocalTime(e.FirstTimestamp), cmd::formatLocalTime(e.LastTimestamp),
                    e.Message);
  }
}

namespace {

// The defaults for the page number and size are given again where the flags are registered; change
// both together.
struct EventsOptions {
  std::string devID;
  int pageNo = 1;
  int pageSize = 10;
  std::string startTime, endTime, eventType, message;
  bool interactive = false;
};

util::Status runEvents(Context& c, const EventsOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  std::string startTime = o.startTime;
  std::string endTime = o.endTime;
  // A bound given by the user is passed on as typed. One left out is filled from a single reading
  // of the clock: the end is now, and the start is seven days before now, not before a given end.
  if (startTime.empty() || endTime.empty()) {
    auto [weekAgo, now] = lastWeek();
    if (startTime.empty()) startTime = weekAgo;
    if (endTime.empty()) endTime = now;
  }
  // The loop has no condition or step: it ends by a return, and the switch below moves the page
  // number.
  for (int pageNo = o.pageNo;;) {
    VOKT_ASSIGN_OR_RETURN(auto res,
                          client.ListDevInstanceEvent({.DevInstanceId = o.devID,
                                                       .PageNumber = pageNo,
                                                       .PageSize = o.pageSize,
                                                       .StartTime = startTime,
                                                       .EndTime = endTime,
                                                       .EventType = o.eventType,
                                                       .Message = o.message}),
                          "failed to query events");
    VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
    io.out << fmt::format("\nTotal events: {}, Page {} (size: {})\n\n", res.TotalCount, pageNo,
                          o.pageSize);
    // A reply with no list at all is shown like an empty one.
    renderDevEvents(io.out, res.Events.value_or(std::vector<std::optional<api::Event>>{}));
    if (!o.interactive) return {};

    // These tell the prompt which moves exist. With 25 events and a size of 10, page 2 has a next
    // page since 20 < 25, and page 3 has none since 30 is not. The switch does not check the
    // number again.
    const bool hasPrev = pageNo > 1;
    // The product wraps as the platform's 32-bit arithmetic does.
    const bool hasNext = static_cast<int32_t>(static_cast<uint32_t>(pageNo) *
                                              static_cast<uint32_t>(o.pageSize)) < res.TotalCount;
    VOKT_ASSIGN_OR_RETURN(auto action, cmd::readPagingAction(io, hasPrev, hasNext));
    switch (action) {
      case cmd::PagingNext: ++pageNo; break;
      case cmd::PagingPrev: --pageNo; break;
      case cmd::PagingQuit: return {};
    }
  }
}

}  // namespace

std::unique_ptr<cli::Command> NewDevEventsCmd(Context& c) {
  auto cmd = oneInstanceCommand(c, "events <devID>", "查询开发机事件 (DescribeDevInstanceEvents)",
                                runEvents);
  auto& o = cmd->Options<EventsOptions>();
  auto& f = cmd->Flags();
  f.Int("pageNo", 0, 1, "页码（从 1 开始）", &o.pageNo);
  f.Int("pageSize", 's', 10, "页大小", &o.pageSize);
  f.String("start-time", 0, "", "开始时间", &o.startTime);
  f.String("end-time", 0, "", "结束时间", &o.endTime);
  f.String("event-type", 't', "", "事件类型（如 Normal/Warning）", &o.eventType);
  f.String("message", 0, "", "按消息内容过滤", &o.message);
  f.Bool("interactive", 'i', false, "启用交互式翻页 (n/p/q)", &o.interactive);
  return cmd;
}

}  // namespace vokt::cmd::dev
