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
#include "cmd/root.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

namespace v1 = services::vokt::api::v1;

std::unique_ptr<cli::Command> buildCreateCommand(Context& c);
void addCreateCommandFlags(cli::Command& cmd);

// The three roads; each prints its own result lines.
util::Status createSingleJobFromFlags(Context& c, cli::RunContext& rc);
util::Status createRayJobFromFlags(Context& c, cli::RunContext& rc);
util::Status createJobFromFile(Context& c, cli::RunContext& rc, const std::string& path);
util::Status createJobsFromFiles(Context& c, cli::RunContext& rc,
                                 const std::vector<std::string>& paths);

// key=value list flags: split at the first "=", items without one skipped, the last of a key
// kept.
std::map<std::string, std::string> parseLabelMap(const cli::Command& cmd);
std::map<std::string, std::string> parseEnvMap(const cli::Command& cmd);
// --gpu: the counts must be decimal 64-bit integers ("invalid gpu count: %s").
util::Result<std::map<std::string, int64_t>> parseGpuMap(const cli::Command& cmd);
util::Result<std::map<std::string, int64_t>> parseGpuMapSlice(const std::vector<std::string>& items);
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
