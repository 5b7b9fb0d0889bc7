// Job description files: what `vokt job create -f` reads. A ".json" file holds the create request
// itself; any other file is YAML, in the Ray shape (one container spec per role) when its
// jobFramework is Ray, else in the ordinary shape (one container spec). Keys are matched exactly;
// unknown keys are ignored; a value of the wrong kind fails the whole file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"
#include "codec/yaml_document.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

namespace v1 = services::vokt::api::v1;

// A record of a job file whose members are those of the request's record goes in as that record
// (a copy of its base): the file's field table is its own, the members are the request's.

struct Env : v1::OpenAPIEnv {};
VOKT_RECORD_DECL(Env);

struct Resource {
  std::string Name;
  int64_t Quantity = 0;
};
VOKT_RECORD_DECL(Resource);

struct Label : v1::OpenAPILabel {};
VOKT_RECORD_DECL(Label);

// One container spec.
struct JobSpec {
  std::string Command;
  std::string Image;
  v1::OpenAPIImageConfig ImageConfig;
  int32_t Replicas = 0;
  std::vector<Env> Envs;
  std::vector<Resource> Resources;
  bool RDMA = false;
  bool HostNetwork = false;
  std::optional<bool> Privileged;
};
VOKT_RECORD_DECL(JobSpec);

struct FileDatasourceOptions {
  int64_t SizeLimit = 0;
  std::string Medium;
  bool ReadOnly = false;
  std::string Path;
  std::string TzqL1ClusterIP;
  std::string TzqL1ClusterPort;
  std::string TzqL1ParentDir;
  std::string TZQPath;
  std::vector<std::string> TzqL2MountTargetID;
  std::string TzqL2HostMountPath;
  std::string NwdInstanceID;
  std::string NwdMountPoint;
  std::string DatasetVersion;
  std::string TzqL3InstanceID;
  std::string TzqL3MountPoint;
};
VOKT_RECORD_DECL(FileDatasourceOptions);

struct FileDatasource {
  std::string Type;
  std::string SourcePath;
  std::string Name;
  std::string ID;
  std::string MountPath;
  std::optional<FileDatasourceOptions> Options;
};
VOKT_RECORD_DECL(FileDatasource);

struct FaultToleranceConfig {
  bool EnabledHangDetection = false;
  int64_t HangDetectionTimeoutMinutes = 0;
  int64_t FaultToleranceLimit = 0;
  std::string CustomFaultTolerancePattern;
};
VOKT_RECORD_DECL(FaultToleranceConfig);

struct AlertItem {
  std::string Expr;
};
VOKT_RECORD_DECL(AlertItem);

struct AlertConfig {
  std::optional<std::vector<std::string>> AlertIDs;
  std::string PlixoInstanceID;
  std::string AlertName;
  std::string For;
  std::string Description;
  std::string NotifyRuleID;
  std::string Severity;
  std::vector<AlertItem> AlertItems;
};
VOKT_RECORD_DECL(AlertConfig);

struct FilePortConfig : v1::PortConfig {};
VOKT_RECORD_DECL(FilePortConfig);

struct FilePortConfigs {
  std::vector<FilePortConfig> PortConfig;
};
VOKT_RECORD_DECL(FilePortConfigs);

// Code location of a job file; only its mount path is used.
struct FileCodeSource : v1::CodeSourceV3 {};
VOKT_RECORD_DECL(FileCodeSource);

// Ray settings of a Ray file, copied whole into the request.
struct FileAdvancedSettings : v1::AdvancedSettings {};
VOKT_RECORD_DECL(FileAdvancedSettings);

// The ordinary shape.
struct JobConfig {
  std::string Name;
  std::string JobFramework;
  std::string Queue;
  std::string Priority;
  struct JobSpec JobSpec;
  std::string PreInitCommand;
  std::vector<Label> Labels;
  std::vector<FileDatasource> Datasources;
  bool FaultTolerance = false;
  std::optional<struct FaultToleranceConfig> FaultToleranceConfig;
  bool EnableHvnq = false;
  std::optional<struct AlertConfig> AlertConfig;
  std::optional<std::string> FaultToleranceArgs;
  std::optional<std::vector<std::string>> LogCollectionFilePatterns;
  std::optional<FileCodeSource> CodeSource;
  std::optional<std::vector<std::string>> RequiredNodeAffinity;
  std::optional<std::vector<std::string>> PreferredNodeAffinity;
  std::string Username;
  std::string RetentionPeriod;
  std::optional<int64_t> VisibleScope;
  std::optional<FilePortConfigs> PortConfigs;
  bool IdleTask = false;
};
VOKT_RECORD_DECL(JobConfig);

// The Ray shape: one spec per role.
struct RayJobConfig {
  std::string Name;
  std::string JobFramework;
  std::string Queue;
  std::string Priority;
  std::string Command;
  std::string PreInitCommand;
  std::map<std::string, struct JobSpec> JobSpec;
  std::vector<Label> Labels;
  std::vector<FileDatasource> Datasources;
  std::optional<FileCodeSource> CodeSource;
  std::optional<FileAdvancedSettings> AdvancedSettings;
  std::optional<int64_t> VisibleScope;
  std::optional<std::vector<std::string>> RequiredNodeAffinity;
  std::optional<std::vector<std::string>> PreferredNodeAffinity;
  std::string Username;
  std::optional<std::vector<std::string>> LogCollectionFilePatterns;
  std::optional<FilePortConfigs> PortConfigs;
  bool IdleTask = false;
};
VOKT_RECORD_DECL(RayJobConfig);

// A file turned into a create request, with the decoded ordinary shape beside it (for a Ray file
// only its Username is filled; for a JSON file it is empty).
struct ParsedJobFile {
  v1::OpenAPIJobCreateRequest request;
  JobConfig config;
};

util::Result<ParsedJobFile> parseJobFile(const std::string& path);
util::Result<ParsedJobFile> parseRayJobFile(const codec::yaml::tree::Document& doc);

v1::OpenAPIAIJobSpec localSpecToV1(const JobSpec& spec);
std::optional<v1::PortConfigs> localPortConfigsToV1(const std::optional<FilePortConfigs>& pc);
// Every port entry without a path gets "/metrics".
void defaultPortConfigsPath(std::optional<v1::PortConfigs>& pc);
void setRayRolesCommand(v1::jobSpec::RoleMap& roles, const std::string& command);

}  // namespace vokt::cmd::job
