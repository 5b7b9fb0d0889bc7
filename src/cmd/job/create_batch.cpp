// Several job files submitted side by side: one task per file, results printed together.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

#include "cmd/job/create.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/interface.hpp"
#include "util/exception.hpp"

namespace vokt::cmd::job {

namespace {

struct JobResult {
  std::string FilePath{};
  std::string JobID{};
  std::optional<util::Error> Error{};
};

// Results from the tasks to the main task; it has room for every result, so a send never waits.
class ResultQueue {
 public:
  void Send(JobResult r) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(r));
    }
    cv_.notify_one();
  }
  // The next result, or nothing when ctx ended first.
  std::optional<JobResult> Receive(const util::Context& ctx) {
    std::unique_lock lock(mu_);
    while (items_.empty()) {
      if (ctx.Done()) return std::nullopt;
      // The interrupt has no wake-up of its own, so the wait looks at it a few times a second.
      cv_.wait_for(lock, std::chrono::milliseconds(100));
    }
    JobResult r = std::move(items_.front());
    items_.pop_front();
    return r;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<JobResult> items_;
};

// What every task reads and nobody changes once the tasks run.
struct Shared {
  Context* ctx = nullptr;
  std::string pool, queue, codePath, codeMountPath, username;
  std::shared_ptr<services::vokt::Interface> client;
  ResultQueue results;
};

JobResult RunTask(const std::stop_token& stop, const Shared& s, const std::string& path) {
  JobResult r{.FilePath = path};
  auto parsed = parseJobFile(path);
  if (!parsed) {
    r.Error = parsed.error();
    return r;
  }
  auto& req = parsed->request;
  if (!s.codePath.empty()) {
    req.CodeSource = v1::CodeSourceV3{};
    req.CodeSource.FilePath = s.codePath;
    req.CodeSource.MountPath = s.codeMountPath;
  }
  req.Queue = s.queue;
  std::string username = s.username;
  if (username.empty()) username = getUsernameFromConfig(*s.ctx).value_or("");
  if (auto st = validatePreInitCommand(req); !st) {
    r.Error = st.error();
    return r;
  }
  if (rayRoles(req) != nullptr) {
    if (auto st = validateRayJobRequest(req); !st) {
      r.Error = st.error();
      return r;
    }
  }
  if (stop.stop_requested()) {
    r.Error = util::Error(util::kContextCanceled);
    return r;
  }
  auto resp = s.client->CreateJob(req, {.ResourcePoolID = s.pool, .Username = username});
  if (!resp) {
    r.Error = resp.error();
    return r;
  }
  r.JobID = resp->Result.JobID;
  return r;
}

}  // namespace

util::Status createJobsFromFiles(Context& c, const CreateOptions& o, cli::Io& io,
                                 const util::Context& ctx, const std::vector<std::string>& paths) {
  auto shared = std::make_shared<Shared>();
  shared->ctx = &c;
  VOKT_ASSIGN_OR_RETURN(shared->pool, getPoolID(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(shared->queue, GetQueueID(c, o.queue));
  auto client = c.Platform();
  if (!client) return util::Failf("failed to create client: {}", client.error().message());
  shared->client = *client;

  VOKT_TRY(checkCodeFlags(o));
  shared->codeMountPath = o.codeDir.empty() ? "/workspace" : o.codeDir;
  if (!o.localCode.empty()) {
    VOKT_ASSIGN_OR_RETURN(shared->codePath, uploadLocalCode(c, io, o.localCode,
                                                            {.ResourcePoolID = shared->pool,
                                                             .QueueID = shared->queue},
                                                            "", "failed to compress code: {}"));
  } else {
    shared->codePath = o.codeURL;
  }
  // Read once here, so the tasks never touch the command's flags.
  shared->username = o.username.value_or("");

  std::vector<std::jthread> tasks;
  tasks.reserve(paths.size());
  for (const auto& path : paths) {
    tasks.emplace_back([shared, path](std::stop_token stop) {
      try {
        JobResult r;
        try {
          r = RunTask(stop, *shared, path);
        } catch (...) {
          r = JobResult{.FilePath = path, .Error = util::Error(util::CurrentExceptionText())};
        }
        shared->results.Send(std::move(r));
      } catch (...) {
        // Not even the failure could be reported: the main task would wait for it for ever.
        util::ExitOnCurrentException();
      }
    });
  }

  std::vector<JobResult> received;
  received.reserve(paths.size());
  bool interrupted = false;
  while (received.size() < paths.size()) {
    auto r = shared->results.Receive(ctx);
    if (!r) {
      interrupted = true;
      break;
    }
    received.push_back(std::move(*r));
  }
  // An interrupt also ends the platform requests in flight, so the tasks that have not sent yet
  // are told to stop and every task is done soon after. The last results may have come in
  // before the interrupt was seen here; it still counts as one.
  if (ctx.Done()) interrupted = true;
  if (interrupted) {
    for (auto& t : tasks) t.request_stop();
  }
  for (auto& t : tasks) t.join();

  bool failed = false;
  for (const auto& r : received) {
    if (r.Error) {
      failed = true;
      io.out << formatVisible("Failed to create job from {}: {}\n", r.FilePath, r.Error->message());
    } else {
      io.out << formatVisible("Successfully created job {} from {}\n", r.JobID, r.FilePath);
    }
  }
  if (interrupted) return util::Fail(ctx.Err());
  if (failed) return util::Fail("some jobs failed to create");
  return util::Ok();
}

}  // namespace vokt::cmd::job
