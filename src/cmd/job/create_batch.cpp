// Several job files submitted side by side: a fixed number of workers take the files in turn,
// results printed together.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "cmd/job/create.hpp"
#include "cmd/job/create_internal.hpp"
#include "cmd/job/jobfile.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/interface.hpp"
#include "util/context.hpp"
#include "util/exception.hpp"
#include "util/worker_pool.hpp"

namespace vokt::cmd::job {

namespace {

// The creates in flight at once (the README states it); the other files wait for a worker.
constexpr size_t kMaxCreatesInFlight = 32;

struct JobResult {
  std::string FilePath{};
  std::string JobID{};
  std::optional<util::Error> Error{};
};

// The results as they come from the workers, in that order, and the main task's wait for all of
// them. There is room for every result, so adding one never waits.
class Results {
 public:
  explicit Results(size_t expected) : expected_(expected) { items_.reserve(expected); }
  void Add(JobResult r) {
    std::lock_guard lock(mu_);
    items_.push_back(std::move(r));
    if (items_.size() == expected_) cv_.notify_one();
  }
  // Waits until every result is in (true) or ctx ended first (false): the last result or a
  // cancel of ctx wakes it.
  bool WaitAll(const util::Context& ctx) {
    std::unique_lock lock(mu_);
    return ctx.Wait(lock, cv_, [&] { return items_.size() >= expected_; });
  }
  // The results in so far.
  std::vector<JobResult> Take() {
    std::lock_guard lock(mu_);
    return std::move(items_);
  }

 private:
  const size_t expected_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<JobResult> items_;
};

// What every worker reads and nobody changes once the workers run, and the results.
struct Shared {
  util::Context ctx;  // the command's: once done, no worker starts another file
  std::string pool, queue, codePath, codeMountPath, username;
  std::shared_ptr<services::vokt::Interface> client;
  std::optional<Results> results;
};

JobResult RunTask(const Shared& s, const std::string& path) {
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
  if (s.ctx.Done()) {
    r.Error = util::Error(util::kContextCanceled);
    return r;
  }
  auto resp = s.client->CreateJob(req, {.ResourcePoolID = s.pool, .Username = s.username});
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
  Shared shared;
  shared.ctx = ctx;
  shared.results.emplace(paths.size());
  VOKT_ASSIGN_OR_RETURN(shared.pool, getPoolID(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(shared.queue, GetQueueID(c, o.queue));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform(), "failed to create client");
  shared.client = client;

  VOKT_TRY(checkCodeFlags(o));
  shared.codeMountPath = o.codeDir.empty() ? "/workspace" : o.codeDir;
  if (!o.localCode.empty()) {
    VOKT_ASSIGN_OR_RETURN(shared.codePath,
                          uploadLocalCode(c, io, o.localCode,
                                          {.ResourcePoolID = shared.pool, .QueueID = shared.queue},
                                          "", "failed to compress code"));
  } else {
    shared.codePath = o.codeURL;
  }
  // Read once here, so the workers never touch the command's flags or the profile.
  shared.username = creatorName(c, o);

  // Each worker takes the next file until none is left or the batch's context is done; a file
  // is read only when its turn comes.
  auto create = [&shared, &paths](size_t, size_t i) {
    try {
      const std::string& path = paths[i];
      JobResult r;
      try {
        r = RunTask(shared, path);
      } catch (...) {
        r = JobResult{.FilePath = path, .Error = util::Error(util::CurrentExceptionText())};
      }
      shared.results->Add(std::move(r));
    } catch (...) {
      // Not even the failure could be reported: the main task would wait for it for ever.
      util::ExitOnCurrentException();
    }
  };
  util::WorkerPool tasks({.workers = kMaxCreatesInFlight, .bound = paths.size(), .ctx = ctx},
                         create);

  bool interrupted = !shared.results->WaitAll(ctx);
  std::vector<JobResult> received = shared.results->Take();
  // An interrupt also ends the platform requests in flight, and no worker starts another file
  // once it came, so every worker is done soon after. The last results may have come in before
  // the interrupt was seen here; it still counts as one.
  if (ctx.Done()) interrupted = true;
  tasks.Join();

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
