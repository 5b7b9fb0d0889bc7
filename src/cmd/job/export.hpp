// Copying a job into a JSON job description file that `job create -f` reads back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codec/record.hpp"
#include "services/vokt/api/v1/job.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

namespace v1 = services::vokt::api::v1;

// The export of a RayJob: the create request with its roles as a map ("Head", "Worker"),
// without the fault-tolerance, HVNQ and retention keys, and with advancedSettings always
// written (the Redis settings the roles share).
struct exportRayJobReq {
  std::string Name;
  std::string Queue;
  std::string JobFramework;
  std::map<std::string, v1::OpenAPIAIJobSpec> JobSpec;
  std::optional<v1::AdvancedSettings> AdvancedSettings;
  std::string PreInitCommand;
  std::optional<int64_t> VisibleScope;
  std::optional<std::vector<v1::OpenAPILabel>> Labels;
  std::string Priority;
  std::optional<std::vector<v1::OpenAPIDatasource>> Datasources;
  v1::CodeSourceV3 CodeSource;
  std::optional<v1::AlertRuleReq> AlertConfig;
  std::optional<std::vector<std::string>> LogCollectionFilePatterns;
  std::optional<std::vector<std::string>> RequiredNodeAffinity;
  std::optional<std::vector<std::string>> PreferredNodeAffinity;
  std::string RunningTimeoutStopTimeUnit;
  std::optional<v1::PortConfigs> PortConfigs;
  bool IdleTask = false;
};
VOKT_RECORD_DECL(exportRayJobReq);

using ExportJobReq = std::variant<exportRayJobReq, v1::OpenAPIJobCreateRequest>;

// The create request for a copy of the job, addressed to `queue`.
ExportJobReq buildExportJobReq(const std::string& queue,
                               const v1::OpenAPIGetJobDetailResponseResult& detail);
// The export's file text: two-space indentation, no final line break.
util::Result<std::string> EncodeExportJobReq(const ExportJobReq& req);
// Whether the export holds a password, so that its file is kept private to its owner.
bool CarriesPassword(const ExportJobReq& req);

// "job.train" → "traincopy1", "traincopy1" → "traincopy2", "my-copy-job" → "my-copy1".
std::string generateCopyName(std::string_view name);
// "lowest" is not a priority a new job may ask for: it is left out.
std::string exportPriority(std::string_view priority);
// The datasources without the scratch volumes ("emptydir"); null when none is left.
std::optional<std::vector<v1::OpenAPIDatasource>> filterDatasources(
    const std::vector<v1::OpenAPIDatasource>& datasources);
// The export's file name inside the export directory: the job name without one leading
// "job.", then "-copy.json"; path separators and NUL bytes become "_" so the file never lands
// outside the directory.
std::string exportFileName(std::string_view jobName);

}  // namespace vokt::cmd::job
