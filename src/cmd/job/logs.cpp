#include "cmd/job/logs.hpp"

#include <chrono>
#include <string>

#include "cmd/job/job.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/verbose.hpp"
#include "ondemand/lazy_library.hpp"
#include "qiz/client.hpp"
#include "services/vokt/interface.hpp"

namespace vokt::cmd::job {

namespace api = services::vokt::api::v1;

namespace {

std::string UnixNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

cli::CompletionFunc Values(std::vector<cli::Candidate> values) {
  return [values = std::move(values)](const cli::CompletionRequest&) {
    return cli::Completion{values, cli::Directive::NoFileComp};
  };
}

cli::CompletionFunc NoValues() { return Values({}); }

util::Status oneShot(services::vokt::Interface& client, api::GetPodLogsRequest req,
                     std::ostream& out) {
  VOKT_ASSIGN_OR_RETURN(auto r, client.GetPodLogs(req), "failed to get pod logs");
  out << formatVisible("jobId: {}\npodName: {}\n", r.Result.JobID, r.Result.PodName);
  out << "logs:\n";
  // The lines are the job's own output, passed on as it wrote them.
  for (const auto& line : r.Result.Logs) out << "- " << line << "\n";
  return {};
}

// Polls until the run is interrupted, which ends it successfully. Each successful poll moves the
// window to the moment just before its wait, so lines that arrive meanwhile fall into the next
// window; a failed poll keeps the window and tries again sooner. The waits end early on an
// interrupt, so the command ends promptly.
util::Status follow(services::vokt::Interface& client, api::GetPodLogsRequest req,
                    const std::string& defaultStart, const FollowTiming& timing, cli::Io& io,
                    const util::Context& ctx) {
  auto& out = io.out;
  std::string windowStart = req.StartTime.empty() ? defaultStart : req.StartTime;
  // The label ends in a blank and one more blank separates it from the number.
  out << "dangqianshijian shi " << ' ' << defaultStart << "\n";
  for (;;) {
    if (ctx.Done()) return {};
    req.StartTime = windowStart;
    out << "请求参数: " << codec::Verbose(req) << "\n";
    out.flush();
    auto r = client.GetPodLogs(req);
    if (!r && ctx.Done()) return {};
    // A library the request needs that cannot be loaded is missing at the next poll too.
    if (!r && r.error().As<ondemand::LoadError>() != nullptr) return util::PassUp(r);
    out << "返回结果: "
        << (r ? codec::Verbose(*r)
              : codec::Verbose(static_cast<const api::GetPodLogResponse*>(nullptr)))
        << "\n";
    if (!r) {
      out.flush();
      io.err << formatVisible("日志获取失败，2秒后重试... ({})\n", r.error().message());
      io.err.flush();
      qiz::SleepFor(timing.retry, &ctx);
      continue;
    }
    for (const auto& line : r->Result.Logs) out << line << "\n";
    out << "xiayixie shijian: " << ' ' << windowStart << "\n";
    out.flush();
    windowStart = UnixNow();
    qiz::SleepFor(timing.poll, &ctx);
  }
}

}  // namespace

util::Status runLogs(Context& c, const LogsOptions& o, cli::Io& io, const util::Context& ctx) {
  if (o.args.empty()) return util::Fail("job ID is required");
  const std::string jobID = o.args[0];
  if (o.podname.empty()) return util::Fail("--podname is required");
  VOKT_ASSIGN_OR_RETURN(auto pool, getPoolID(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));

  api::GetPodLogsRequest req;
  req.JobID = jobID;
  req.ResourcePoolID = pool;
  req.PodName = o.podname;
  req.QueueID = queue;
  req.Namespace = o.namespace_;
  req.StartTime = o.startTime;
  req.EndTime = o.endTime;
  req.MaxLines = o.maxLines;
  req.Chunk = o.chunk;
  req.Marker = o.marker;
  req.Container = o.container;
  req.FilePath = o.filepath;
  req.LogSource = o.logSource;
  if (req.Namespace.empty()) req.Namespace = "default";

  // An interrupt from here on cancels ctx, which the follow loop watches.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string defaultStart =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count() - 300);

  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  if (!o.follow) return oneShot(*client, req, io.out);
  return follow(*client, req, defaultStart, o.timing, io, ctx);
}

std::unique_ptr<cli::Command> jobLogsCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("logs", "查看任务日志");
  cmd->Long = "查询指定任务pod的日志。";
  cmd->Args = cli::AnyArgs();
  cmd->ValidArgsFunction = NoValues();
  auto& f = cmd->Flags();
  auto& o = cmd->Options<LogsOptions>();
  f.String("podname", 0, "", "Pod名称", &o.podname)
      .Complete(Values({{"master-0"}, {"worker-0"}, {"worker-1"}, {"worker-2"}}));
  f.String("pool", 'p', "", "资源池ID", &o.pool)
      .Complete(Values({{"default-pool"}, {"training-pool"}, {"inference-pool"}}));
  f.String("namespace", 'n', "", "命名空间 (默认为 default)", &o.namespace_)
      .Complete(Values({{"default"}, {"kube-system"}, {"vokt-system"}}));
  f.String("queue", 'q', "", "队列ID", &o.queue)
      .Complete(Values({{"default"}, {"training"}, {"inference"}}));
  f.String("start-time", 's', "", "日志的起始时间,unix时间戳", &o.startTime)
      .Complete(Values({{"1648771200"}, {"1648857600"}, {"1648944000"}}));
  f.String("max-lines", 'm', "", "日志的最大行数", &o.maxLines)
      .Complete(Values({{"100"}, {"500"}, {"1000"}, {"5000"}}));
  f.String("chunk", 'k', "", "输出日志按着chunk数进行汇聚,例如将10行日志为1条记录,默认0", &o.chunk)
      .Complete(Values({{"0"}, {"10"}, {"50"}, {"100"}}));
  f.String("marker", 0, "", "日志的起始位置,用于分页查询", &o.marker).Complete(NoValues());
  f.String("filepath", 0, "", "日志文件路径", &o.filepath).Complete(NoValues());
  f.String("log-source", 0, "", "日志来源,例如node", &o.logSource).Complete(NoValues());
  f.Bool("follow", 'f', false, "实时跟踪日志", &o.follow).Complete(NoValues());
  f.String("end-time", 'e', "", "日志的结束时间,unix时间戳", &o.endTime).Complete(NoValues());
  f.String("container", 'c', "", "容器名称", &o.container).Complete(NoValues());
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.args = rc.args;
    return runLogs(c, o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::job
