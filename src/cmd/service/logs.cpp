#include <fmt/format.h>

#include <ctime>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "ondemand/lazy_library.hpp"
#include "qiz/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// The logs request, keys in byte order.
struct logsRequestBody {
  std::string container;
  std::string endTime;
  std::string instanceId;
  std::string marker;
  int32_t maxLines = 0;
  std::string namespace_;
  std::string serviceId;
  std::string startTime;
};
// clang-format off
VOKT_RECORD(logsRequestBody,
    VOKT_FIELD(container, "container", codec::OmitEmpty),
    VOKT_FIELD(endTime, "endTime", codec::OmitEmpty),
    VOKT_FIELD(instanceId, "instanceId"),
    VOKT_FIELD(marker, "marker", codec::OmitEmpty),
    VOKT_FIELD(maxLines, "maxLines"),
    VOKT_FIELD(namespace_, "namespace"),
    VOKT_FIELD(serviceId, "serviceId"),
    VOKT_FIELD(startTime, "startTime", codec::OmitEmpty));
// clang-format on

struct logsAPIResult {
  std::optional<std::vector<std::string>> logs;
  std::string nextMarker;
  std::string code;
  std::string message;
  std::string requestId;
};
// clang-format off
VOKT_RECORD(logsAPIResult,
    VOKT_FIELD(logs, "logs"),
    VOKT_FIELD(nextMarker, "nextMarker"),
    VOKT_FIELD(code, "code"),
    VOKT_FIELD(message, "message"),
    VOKT_FIELD(requestId, "requestId"));
// clang-format on

// One logs request for the window and marker given. ctx ends a request under way (follow mode's
// interrupt).
util::Result<logsAPIResult> callLogsAPI(const ServiceLogsOptions& o, const LogsWindow& window,
                                        const qiz::Client& core,
                                        const std::optional<util::Context>& ctx) {
  const logsRequestBody params{.container = o.container,
                               .endTime = window.endTime,
                               .instanceId = o.instanceID,
                               .marker = window.marker,
                               .maxLines = o.maxLines,
                               .namespace_ = o.namespace_.empty() ? "default" : o.namespace_,
                               .serviceId = o.serviceID,
                               .startTime = window.startTime};
  VOKT_ASSIGN_OR_RETURN(auto body, jsonRequestBody(params, "request"));

  qiz::QizRequest req;
  prepareActionRequest(req, "DescribeServiceLogs", body, ctx);
  qiz::QizResponse resp;
  VOKT_TRY(core.SendRequest(req, resp), "failed to query logs");
  logsAPIResult out;
  VOKT_TRY(resp.ParseJsonBody(out), "failed to parse logs response");
  VOKT_TRY(cmd::checkAPIErr(out.code, out.message, out.requestId));
  return out;
}

void printLines(cli::Io& io, const logsAPIResult& r) {
  if (!r.logs) return;
  for (const auto& line : *r.logs) io.out << line << "\n";
  // Followed lines are read as they come, often through a pipe.
  io.out.flush();
}

}  // namespace

std::string formatUTCRFC3339(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

followTiming defaultFollowTiming() {
  followTiming t;
  t.wait = [](std::chrono::milliseconds d, const util::Context& ctx) {
    return qiz::SleepFor(d, &ctx);
  };
  t.now = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  return t;
}

util::Status runLogs(Context& c, const ServiceLogsOptions& o, cli::Io& io,
                     const util::Context& ctx) {
  if (util::TrimSpace(o.serviceID).empty()) return util::Fail("serviceID is required");
  if (o.instanceID.empty()) return util::Fail("--instance-id/-i is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  const auto core = client.GetQizClient();
  LogsWindow window{.startTime = o.startTime, .endTime = o.endTime, .marker = o.marker};
  if (o.follow) return followLogs(o, window, ctx.WithCancel(), io, *core);

  VOKT_ASSIGN_OR_RETURN(auto res, callLogsAPI(o, window, *core, ctx));
  if (res.logs && !res.logs->empty()) {
    io.out << fmt::format("serviceId: {}\n", o.serviceID);
    io.out << fmt::format("instanceId: {}\n", o.instanceID);
    io.out << "logs:\n";
    for (const auto& line : *res.logs) io.out << "- " << line << "\n";
  } else {
    io.out << "(no logs)\n";
  }
  if (!res.nextMarker.empty()) {
    io.out << formatVisible("\n--- more logs available ---\nnext marker: {}\n", res.nextMarker);
  }
  return {};
}

// An interrupt or terminate signal ends the loop with success. It also ends a request under
// way, so the command never waits on a slow platform after the user asked it to stop.
util::Status followLogs(const ServiceLogsOptions& o, LogsWindow& window, const util::Context& ctx,
                        cli::Io& io, const qiz::Client& core) {
  const followTiming& timing = o.timing;
  const int64_t start = timing.now();
  if (window.startTime.empty()) window.startTime = formatUTCRFC3339(start - 300);
  if (window.endTime.empty()) window.endTime = formatUTCRFC3339(start);
  for (;;) {
    auto res = callLogsAPI(o, window, core, ctx);
    if (!res) {
      // The interrupt ended the request itself: no retry, no notice.
      if (ctx.Done()) return {};
      // A library the request needs that cannot be loaded is missing at the next poll too.
      if (res.error().As<ondemand::LoadError>() != nullptr) return util::PassUp(res);
      io.err << formatVisible("failed to fetch logs, retrying in 2s... ({})\n",
                              res.error().message());
      io.err.flush();
      if (!timing.wait(timing.retry, ctx)) return {};
      continue;
    }
    printLines(io, *res);
    // Pages of the same window; a failing page ends the paging of this round quietly.
    std::string next = res->nextMarker;
    while (!next.empty()) {
      window.marker = next;
      auto page = callLogsAPI(o, window, core, ctx);
      if (!page) break;
      printLines(io, *page);
      next = page->nextMarker;
    }
    if (ctx.Done()) return {};
    // The next window starts where this one ended, so no time range is skipped.
    window.marker.clear();
    window.startTime = window.endTime;
    window.endTime = formatUTCRFC3339(timing.now() + 10);
    if (!timing.wait(timing.poll, ctx)) return {};
  }
}

std::unique_ptr<cli::Command> NewServiceLogsCmd(Context& c) {
  auto cmd =
      std::make_unique<cli::Command>("logs <serviceID>", "查看推理服务日志 (DescribeServiceLogs)");
  cmd->Long = "获取推理服务指定实例的日志，支持分页（通过 marker 翻页）和实时跟踪（--follow）。";
  cmd->Args = cli::ExactArgs(1);
  auto& o = cmd->Options<ServiceLogsOptions>();
  auto& f = cmd->Flags();
  f.String("instance-id", 'i', "", "实例 ID（必填）", &o.instanceID);
  f.String("start-time", 's', "", "日志起始时间（RFC3339 格式，如 2026-03-20T01:40:35Z）",
           &o.startTime);
  f.String("end-time", 'e', "", "日志结束时间（RFC3339 格式，如 2026-03-27T01:40:35Z）",
           &o.endTime);
  f.Int32("max-lines", 'm', 100, "最大行数", &o.maxLines);
  f.String("marker", 0, "", "日志起始位置，用于分页（取上一次返回的 nextMarker）", &o.marker);
  f.Bool("follow", 'f', false, "实时跟踪日志", &o.follow);
  f.String("container", 'c', "", "容器名称", &o.container);
  f.String("namespace", 'n', "", "命名空间（默认为 default）", &o.namespace_);
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.serviceID = rc.args[0];
    return runLogs(c, o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::service
