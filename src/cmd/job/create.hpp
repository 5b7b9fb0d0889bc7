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
#include "util/error.hpp"

namespace vokt::cmd::job {

namespace v1 = services::vokt::api::v1;

// The flags of `job create`, bound where addCreateCommandFlags defines them. The queue is the
// job group's --queue.
struct CreateOptions {
  std::string name;
  std::string priority = "normal";
  std::string command;
  std::string scriptFile;
  std::string framework = "pytorch";
  std::string image;
  int32_t replicas = 1;
  std::vector<std::string> label;
  std::vector<std::string> gpu;
  std::vector<std::string> env;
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
  bool enableFaultTolerance = false;
  std::string faultToleranceArgs;
  bool privileged = false;
  bool enableHvnq = false;
  bool enableRDMA = false;
  bool hostNetwork = false;
  std::string username;
  std::string retentionPeriod;
  int visibleScope = 1;
  bool idleTask = false;
  int32_t metricsPort = 2333;
  std::string metricsPath = "/metrics";
  std::vector<std::string> workerName;
  std::vector<int> workerReplicas;
  std::vector<std::string> workerGpu;
  std::string runtimeEnv;
  int32_t submitterBackoffLimit = 0;
  std::string redisInstanceID;
  std::string redisUsername;
  std::string redisPassword;
  std::string preInitCommand;
};

std::unique_ptr<cli::Command> buildCreateCommand(Context& c, const JobOptions& group);
// Defines the flags of `job create` on `cmd`, bound into its CreateOptions record; the builders
// below that take the command read that record (and ask the command which flags were written).
void addCreateCommandFlags(cli::Command& cmd);
const CreateOptions& createOptions(const cli::Command& cmd);

// The three roads; each prints its own result lines. `group` holds the group's --queue.
util::Status createSingleJobFromFlags(Context& c, cli::RunContext& rc, const JobOptions& group);
util::Status createRayJobFromFlags(Context& c, cli::RunContext& rc, const JobOptions& group);
util::Status createJobFromFile(Context& c, cli::RunContext& rc, const JobOptions& group,
                               const std::string& path);
util::Status createJobsFromFiles(Context& c, cli::RunContext& rc, const JobOptions& group,
                                 const std::vector<std::string>& paths);

// key=value list flags: split at the first "=", items without one skipped, the last of a key
// kept.
std::map<std::string, std::string> parseLabelMap(const cli::Command& cmd);
std::map<std::string, std::string> parseEnvMap(const cli::Command& cmd);
// --gpu: the counts must be decimal 64-bit integers ("invalid gpu count: %s").
util::Result<std::map<std::string, int64_t>> parseGpuMap(const cli::Command& cmd);
util::Result<std::map<std::string, int64_t>> parseGpuMapSlice(
    const std::vector<std::string>& items);
// One --worker-gpu entry: several type=count items joined by commas, or nothing.
util::Result<std::map<std::string, int64_t>> parseWorkerGpuEntry(const std::string& entry);

std::vector<v1::OpenAPILabel> convertToLabels(const std::map<std::string, std::string>& m);
std::vector<v1::OpenAPIEnv> convertToEnvs(const std::map<std::string, std::string>& m);
std::vector<v1::OpenAPIResource> convertToResources(const std::map<std::string, int64_t>& m);

// The datasource of the ds-* flags, when any of id, type, name, source path or tzql3 instance is
// given.
std::optional<v1::OpenAPIDatasource> buildDatasourceFromFlags(const cli::Command& cmd);
// One "Metrics" port from --metrics-port (when written) and --metrics-path.
std::optional<v1::PortConfigs> buildPortConfigsFromFlags(const cli::Command& cmd);
util::Status applyPortConfigsFromFlags(const cli::Command& cmd, v1::OpenAPIJobCreateRequest* req);
void applyIdleTaskFromFlags(const cli::Command& cmd, v1::OpenAPIJobCreateRequest* req);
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
util::Status validateRayJobRequest(const v1::OpenAPIJobCreateRequest& req);

// Overrides of the one-file road: only flags written on the command line act.
util::Status applyFlagOverrides(const cli::Command& cmd, v1::OpenAPIJobCreateRequest& req);
util::Status applyRayFlagOverrides(const cli::Command& cmd, v1::OpenAPIJobCreateRequest& req);

}  // namespace vokt::cmd::job
