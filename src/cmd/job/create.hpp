// `vokt job create`: one job from flags (ordinary or Ray), one job from a file with the flags
// written on the command line as overrides, or one job per file submitted side by side. The
// builders below are shared by the roads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "cmd/job/job.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

namespace v1 = services::vokt::api::v1;

// The flags of `job create`, bound where addCreateCommandFlags defines them, and the group's
// --queue, copied in when the command runs. The flags that a job file may also set are optionals:
// empty unless written, and a written one overrides the file whatever its value, the default
// included.
struct CreateOptions {
  std::string queue;  // the job group's --queue

  // Flags that a job file may also set.
  std::optional<std::string> name;
  std::optional<std::string> priority;
  std::optional<std::string> command;
  std::optional<std::string> framework;
  std::optional<std::string> image;
  std::optional<int32_t> replicas;
  std::optional<std::vector<std::string>> label;
  std::optional<std::vector<std::string>> gpu;
  std::optional<std::vector<std::string>> env;
  std::optional<bool> enableFaultTolerance;
  std::optional<std::string> faultToleranceArgs;
  std::optional<bool> privileged;
  std::optional<bool> enableHvnq;
  std::optional<bool> enableRDMA;
  std::optional<bool> hostNetwork;
  std::optional<std::string> username;
  std::optional<std::string> retentionPeriod;
  std::optional<int> visibleScope;
  std::optional<bool> idleTask;
  std::optional<int32_t> metricsPort;
  std::optional<std::string> metricsPath;
  std::optional<std::vector<std::string>> workerName;
  std::optional<std::vector<int>> workerReplicas;
  std::optional<std::vector<std::string>> workerGpu;
  std::optional<std::string> runtimeEnv;
  std::optional<int32_t> submitterBackoffLimit;
  std::optional<std::string> redisInstanceID;
  std::optional<std::string> redisUsername;
  std::optional<std::string> redisPassword;
  std::optional<std::string> preInitCommand;

  // Flags that only the roads from flags read, and the files, pool and code of every road.
  std::string scriptFile;
  std::string dsType;
  std::string dsName;
  std::string dsMountPath;
  std::string dsSourcePath;
  std::string dsID;
  std::string dsVersion;
  std::string dsTzqL3InstanceID;
  std::string dsTzqL3MountPoint;
  std::vector<std::string> jobFile;
  std::string pool;
  std::string codeURL;
  std::string localCode;
  std::string codeDir;
};

// The defaults of the flags above that the roads from flags read when they are not written.
inline constexpr const char* kDefaultPriority = "normal";
inline constexpr const char* kDefaultFramework = "pytorch";
inline constexpr int32_t kDefaultReplicas = 1;
inline constexpr int kDefaultVisibleScope = 1;

std::unique_ptr<cli::Command> buildCreateCommand(Context& c, const JobOptions& group);
// Defines the flags of `job create` on `cmd`, bound into its CreateOptions record.
void addCreateCommandFlags(cli::Command& cmd);

// `job create`: no file, one file or several, as --job-file says.
util::Status runCreate(Context& c, const CreateOptions& o, cli::Io& io, const util::Context& ctx);

// The three roads; each prints its own result lines.
util::Status createSingleJobFromFlags(Context& c, const CreateOptions& o, cli::Io& io);
util::Status createRayJobFromFlags(Context& c, const CreateOptions& o, cli::Io& io);
util::Status createJobFromFile(Context& c, const CreateOptions& o, cli::Io& io,
                               const std::string& path);
// `ctx` is the run's cancellation: an interrupt stops the submissions not yet sent.
util::Status createJobsFromFiles(Context& c, const CreateOptions& o, cli::Io& io,
                                 const util::Context& ctx, const std::vector<std::string>& paths);

// key=value items (--label, --env): split at the first "=", items without one skipped, the last
// of a key kept.
std::map<std::string, std::string> keyValueMap(const std::vector<std::string>& items);
// type=count items (--gpu): the counts must be decimal 64-bit integers ("invalid gpu count: %s").
util::Result<std::map<std::string, int64_t>> parseGpuMapSlice(
    const std::vector<std::string>& items);
// One --worker-gpu entry: several type=count items joined by commas, or nothing.
util::Result<std::map<std::string, int64_t>> parseWorkerGpuEntry(const std::string& entry);

std::vector<v1::OpenAPILabel> convertToLabels(const std::map<std::string, std::string>& m);
std::vector<v1::OpenAPIEnv> convertToEnvs(const std::map<std::string, std::string>& m);
std::vector<v1::OpenAPIResource> convertToResources(const std::map<std::string, int64_t>& m);

// The datasource of the ds-* flags, when any of id, type, name, source path or tzql3 instance is
// given.
std::optional<v1::OpenAPIDatasource> buildDatasourceFromFlags(const CreateOptions& o);
// One "Metrics" port from --metrics-port (when written) and --metrics-path.
std::optional<v1::PortConfigs> buildPortConfigsFromFlags(const CreateOptions& o);
util::Status applyPortConfigsFromFlags(const CreateOptions& o, v1::OpenAPIJobCreateRequest* req);
void applyIdleTaskFromFlags(const CreateOptions& o, v1::OpenAPIJobCreateRequest* req);
util::Status validatePreInitCommand(const v1::OpenAPIJobCreateRequest& req);

// The job id as the result line shows it: blanks, "&", "{" and "}" trimmed from both ends, and
// the second blank-separated word when there are blanks left.
std::string cleanJobID(const std::string& jobID);

// Ray roles.
util::Status validateWorkerRoleName(const std::string& name);
util::Result<v1::jobSpec::RoleMap> buildWorkerRoles(const std::vector<std::string>& names,
                                                    const std::vector<int>& replicas,
                                                    const std::vector<std::string>& gpus,
                                                    const v1::OpenAPIAIJobSpec& head);
// A worker role copied from the Head: command, image, RDMA, privileged and envs.
v1::OpenAPIAIJobSpec workerFromHead(const v1::OpenAPIAIJobSpec& head);
// The role map of the request, or null when jobSpec holds none.
v1::jobSpec::RoleMap* rayRoles(v1::OpenAPIJobCreateRequest& req);
const v1::jobSpec::RoleMap* rayRoles(const v1::OpenAPIJobCreateRequest& req);
// The rules of a RayJob request, whose jobSpec holds a role map (every road checks rayRoles
// first, or builds the map itself).
util::Status validateRayJobRequest(const v1::OpenAPIJobCreateRequest& req);

// Overrides of the one-file road: only flags written on the command line act.
util::Status applyFlagOverrides(const CreateOptions& o, v1::OpenAPIJobCreateRequest& req);
util::Status applyRayFlagOverrides(const CreateOptions& o, v1::OpenAPIJobCreateRequest& req);

}  // namespace vokt::cmd::job
