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
#include "services/vokt/api/v1/job_create.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

namespace v1 = services::vokt::api::v1;

struct Env {
  std::string Name;
  std::string Value;
};
VOKT_RECORD(Env, VOKT_FIELD(Name, "name", codec::YamlAsJson),
            VOKT_FIELD(Value, "value", codec::YamlAsJson));

struct Resource {
  std::string Name;
  int64_t Quantity = 0;
};
VOKT_RECORD(Resource, VOKT_FIELD(Name, "name", codec::YamlAsJson),
            VOKT_FIELD(Quantity, "quantity", codec::YamlAsJson));

struct Label {
  std::string Key;
  std::string Value;
};
VOKT_RECORD(Label, VOKT_FIELD(Key, "key", codec::YamlAsJson),
            VOKT_FIELD(Value, "value", codec::YamlAsJson));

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
VOKT_RECORD(JobSpec,
    VOKT_FIELD(Command, "command", codec::YamlAsJson),
    VOKT_FIELD(Image, "image", codec::YamlAsJson),
    VOKT_FIELD(ImageConfig, "imageConfig", codec::YamlAsJson),
    VOKT_FIELD(Replicas, "replicas", codec::YamlAsJson),
    VOKT_FIELD(Envs, "envs", codec::YamlAsJson),
    VOKT_FIELD(Resources, "resources", codec::YamlAsJson),
    VOKT_FIELD(RDMA, "rdma", codec::YamlAsJson),
    VOKT_FIELD(HostNetwork, "hostNetwork", codec::YamlAsJson),
    VOKT_FIELD(Privileged, "privileged", codec::YamlAsJson, codec::WhenSet));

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
VOKT_RECORD(FileDatasourceOptions,
    VOKT_FIELD(SizeLimit, "sizeLimit", codec::YamlAsJson),
    VOKT_FIELD(Medium, "medium", codec::YamlAsJson),
    VOKT_FIELD(ReadOnly, "readOnly", codec::YamlAsJson),
    VOKT_FIELD(Path, "path", codec::YamlAsJson),
    VOKT_FIELD(TzqL1ClusterIP, "tzqL1ClusterIp", codec::YamlAsJson),
    VOKT_FIELD(TzqL1ClusterPort, "tzqL1ClusterPort", codec::YamlAsJson),
    VOKT_FIELD(TzqL1ParentDir, "tzqL1ParentDir", codec::YamlAsJson),
    VOKT_FIELD(TZQPath, "tzqPath", codec::YamlAsJson),
    VOKT_FIELD(TzqL2MountTargetID, "tzqL2MountTargetId"),   // YAML: tzql2mounttargetid
    VOKT_FIELD(TzqL2HostMountPath, "tzqL2HostMountPath"),   // YAML: tzql2hostmountpath
    VOKT_FIELD(NwdInstanceID, "nwdInstanceId", codec::YamlAsJson),
    VOKT_FIELD(NwdMountPoint, "nwdMountPoint", codec::YamlAsJson),
    VOKT_FIELD(DatasetVersion, "datasetVersion", codec::YamlAsJson),
    VOKT_FIELD(TzqL3InstanceID, "tzqL3InstanceId", codec::YamlAsJson),
    VOKT_FIELD(TzqL3MountPoint, "tzqL3MountPoint", codec::YamlAsJson));

struct FileDatasource {
  std::string Type;
  std::string SourcePath;
  std::string Name;
  std::string ID;
  std::string MountPath;
  std::optional<FileDatasourceOptions> Options;
};
VOKT_RECORD(FileDatasource,
    VOKT_FIELD(Type, "type", codec::YamlAsJson),
    VOKT_FIELD(SourcePath, "sourcePath", codec::YamlAsJson),
    VOKT_FIELD(Name, "name", codec::YamlAsJson),
    VOKT_FIELD(ID, "id", codec::YamlAsJson, codec::OmitEmpty),
    VOKT_FIELD(MountPath, "mountPath", codec::YamlAsJson),
    VOKT_FIELD(Options, "options", codec::YamlAsJson, codec::WhenSet));

struct FaultToleranceConfig {
  bool EnabledHangDetection = false;
  int64_t HangDetectionTimeoutMinutes = 0;
  int64_t FaultToleranceLimit = 0;
  std::string CustomFaultTolerancePattern;
};
VOKT_RECORD(FaultToleranceConfig,
    VOKT_FIELD(EnabledHangDetection, "enabledHangDetection", codec::YamlAsJson),
    VOKT_FIELD(HangDetectionTimeoutMinutes, "hangDetectionTimeoutMinutes", codec::YamlAsJson),
    VOKT_FIELD(FaultToleranceLimit, "faultToleranceLimit", codec::YamlAsJson),
    VOKT_FIELD(CustomFaultTolerancePattern, "customFaultTolerancePattern", codec::YamlAsJson));

struct AlertItem {
  std::string Expr;
};
VOKT_RECORD(AlertItem, VOKT_FIELD(Expr, "expr", codec::YamlAsJson));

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
VOKT_RECORD(AlertConfig,
    VOKT_FIELD(AlertIDs, "alertIds", codec::YamlAsJson),
    VOKT_FIELD(PlixoInstanceID, "plixoInstanceId", codec::YamlAsJson),
    VOKT_FIELD(AlertName, "alertName", codec::YamlAsJson),
    VOKT_FIELD(For, "for", codec::YamlAsJson),
    VOKT_FIELD(Description, "description", codec::YamlAsJson),
    VOKT_FIELD(NotifyRuleID, "notifyRuleId", codec::YamlAsJson),
    VOKT_FIELD(Severity, "severity", codec::YamlAsJson),
    VOKT_FIELD(AlertItems, "alertItems", codec::YamlAsJson));

struct FilePortConfig {
  int32_t ContainerPort = 0;
  std::string Usage;
  std::string Path;
};
VOKT_RECORD(FilePortConfig,
    VOKT_FIELD(ContainerPort, "containerPort", codec::YamlAsJson),
    VOKT_FIELD(Usage, "usage", codec::YamlAsJson),
    VOKT_FIELD(Path, "path", codec::YamlAsJson));

struct FilePortConfigs {
  std::vector<FilePortConfig> PortConfig;
};
VOKT_RECORD(FilePortConfigs, VOKT_FIELD(PortConfig, "portConfig", codec::YamlAsJson));

// Code location of a job file; only its mount path is used.
struct FileCodeSource {
  std::string FilePath;
  std::string MountPath;
  std::string ID;
  std::string KvqObjectName;
  std::string KvqTemporaryToken;
  std::string KvqEndpoint;
  std::string KvqBucket;
};
VOKT_RECORD(FileCodeSource,
    VOKT_FIELD(FilePath, "filePath", codec::YamlAsJson),
    VOKT_FIELD(MountPath, "mountPath", codec::YamlAsJson),
    VOKT_FIELD(ID, "id", codec::YamlAsJson),
    VOKT_FIELD(KvqObjectName, "kvqObjectName", codec::YamlAsJson),
    VOKT_FIELD(KvqTemporaryToken, "kvqTemporaryToken", codec::YamlAsJson),
    VOKT_FIELD(KvqEndpoint, "kvqEndpoint", codec::YamlAsJson),
    VOKT_FIELD(KvqBucket, "kvqBucket", codec::YamlAsJson));

// Ray settings of a Ray file, copied whole into the request.
struct FileAdvancedSettings {
  std::string RuntimeEnv;
  int32_t SubmitterBackoffLimit = 0;
  std::string RedisInstanceId;
  std::string RedisUsername;
  std::string RedisPassword;
};
VOKT_RECORD(FileAdvancedSettings,
    VOKT_FIELD(RuntimeEnv, "runtimeEnv", codec::YamlAsJson),
    VOKT_FIELD(SubmitterBackoffLimit, "submitterBackoffLimit", codec::YamlAsJson),
    VOKT_FIELD(RedisInstanceId, "redisInstanceId", codec::YamlAsJson),
    VOKT_FIELD(RedisUsername, "redisUsername", codec::YamlAsJson),
    VOKT_FIELD(RedisPassword, "redisPassword", codec::YamlAsJson));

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
VOKT_RECORD(JobConfig,
    VOKT_FIELD(Name, "name", codec::YamlAsJson),
    VOKT_FIELD(JobFramework, "jobFramework", codec::YamlAsJson),
    VOKT_FIELD(Queue, "queue", codec::YamlAsJson),
    VOKT_FIELD(Priority, "priority", codec::YamlAsJson),
    VOKT_FIELD(JobSpec, "jobSpec", codec::YamlAsJson),
    VOKT_FIELD(PreInitCommand, "preInitCommand", codec::YamlAsJson),
    VOKT_FIELD(Labels, "labels", codec::YamlAsJson),
    VOKT_FIELD(Datasources, "datasources", codec::YamlAsJson),
    VOKT_FIELD(FaultTolerance, "faultTolerance", codec::YamlAsJson),
    VOKT_FIELD(FaultToleranceConfig, "faultToleranceConfig", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(EnableHvnq, "enableHvnq", codec::YamlAsJson),
    VOKT_FIELD(AlertConfig, "alertConfig", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(FaultToleranceArgs, "faultToleranceArgs", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(LogCollectionFilePatterns, "logCollectionFilePatterns", codec::YamlAsJson),
    VOKT_FIELD(CodeSource, "codeSource", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(RequiredNodeAffinity, "requiredNodeAffinity", codec::YamlAsJson),
    VOKT_FIELD(PreferredNodeAffinity, "preferredNodeAffinity", codec::YamlAsJson),
    VOKT_FIELD(Username, "username", codec::YamlAsJson),
    VOKT_FIELD(RetentionPeriod, "retentionPeriod", codec::YamlAsJson),
    VOKT_FIELD(VisibleScope, "visibleScope", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(PortConfigs, "portConfigs", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(IdleTask, "idleTask", codec::YamlAsJson));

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
VOKT_RECORD(RayJobConfig,
    VOKT_FIELD(Name, "name", codec::YamlAsJson),
    VOKT_FIELD(JobFramework, "jobFramework", codec::YamlAsJson),
    VOKT_FIELD(Queue, "queue", codec::YamlAsJson),
    VOKT_FIELD(Priority, "priority", codec::YamlAsJson),
    VOKT_FIELD(Command, "command", codec::YamlAsJson),
    VOKT_FIELD(PreInitCommand, "preInitCommand", codec::YamlAsJson),
    VOKT_FIELD(JobSpec, "jobSpec", codec::YamlAsJson),
    VOKT_FIELD(Labels, "labels", codec::YamlAsJson),
    VOKT_FIELD(Datasources, "datasources", codec::YamlAsJson),
    VOKT_FIELD(CodeSource, "codeSource", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(AdvancedSettings, "advancedSettings", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(VisibleScope, "visibleScope", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(RequiredNodeAffinity, "requiredNodeAffinity", codec::YamlAsJson),
    VOKT_FIELD(PreferredNodeAffinity, "preferredNodeAffinity", codec::YamlAsJson),
    VOKT_FIELD(Username, "username", codec::YamlAsJson),
    VOKT_FIELD(LogCollectionFilePatterns, "logCollectionFilePatterns", codec::YamlAsJson),
    VOKT_FIELD(PortConfigs, "portConfigs", codec::YamlAsJson, codec::WhenSet),
    VOKT_FIELD(IdleTask, "idleTask", codec::YamlAsJson));

// A file turned into a create request, with the decoded ordinary shape beside it (for a Ray file
// only its Username is filled; for a JSON file it is empty).
struct ParsedJobFile {
  v1::OpenAPIJobCreateRequest request;
  JobConfig config;
};

util::Result<ParsedJobFile> parseJobFile(const std::string& path);
util::Result<ParsedJobFile> parseRayJobFile(std::string_view data);

v1::OpenAPIAIJobSpec localSpecToV1(const JobSpec& spec);
std::optional<v1::PortConfigs> localPortConfigsToV1(const std::optional<FilePortConfigs>& pc);
// Every port entry without a path gets "/metrics".
void defaultPortConfigsPath(std::optional<v1::PortConfigs>& pc);
void setRayRolesCommand(v1::jobSpec::RoleMap& roles, const std::string& command);

}  // namespace vokt::cmd::job
