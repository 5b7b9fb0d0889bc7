#include "cmd/job/jobfile.hpp"

#include "cmd/job/framework.hpp"
#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::job {

namespace {

// Only the framework, to choose the shape.
struct FrameworkProbe {
  std::string JobFramework;
};
VOKT_RECORD(FrameworkProbe, VOKT_FIELD(JobFramework, "jobFramework", codec::YamlAsJson));

v1::CodeSourceV3 MountOnly(const std::optional<FileCodeSource>& cs) {
  v1::CodeSourceV3 out;
  if (cs) out.MountPath = cs->MountPath;
  return out;
}

std::optional<std::vector<v1::OpenAPILabel>> ConvertLabels(const std::vector<Label>& labels) {
  if (labels.empty()) return std::nullopt;
  return std::vector<v1::OpenAPILabel>(labels.begin(), labels.end());
}

std::optional<std::vector<v1::OpenAPIDatasource>> ConvertDatasources(
    const std::vector<FileDatasource>& sources) {
  if (sources.empty()) return std::nullopt;
  std::vector<v1::OpenAPIDatasource> out;
  for (const auto& d : sources) {
    v1::OpenAPIDatasource r;
    r.ID = d.ID;
    r.Type = d.Type;
    r.SourcePath = d.SourcePath;
    r.MountPath = d.MountPath;
    r.Name = d.Name;
    if (d.Options) {
      const auto& o = *d.Options;
      r.Options.SizeLimit = o.SizeLimit;
      r.Options.Medium = o.Medium;
      r.Options.ReadOnly = o.ReadOnly;
      r.Options.HostPath = o.Path;
      r.Options.NwdInstanceID = o.NwdInstanceID;
      r.Options.NwdMountPoint = o.NwdMountPoint;
      r.Options.DatasetVersion = o.DatasetVersion;
      r.Options.TzqL3InstanceID = o.TzqL3InstanceID;
      r.Options.TzqL3MountPoint = o.TzqL3MountPoint;
    }
    out.push_back(std::move(r));
  }
  return out;
}

// What the ordinary and the Ray shape both carry, into the request: as it is, or, for the
// labels, data sources, code source and ports, converted as above.
template <class Config>
void CopySharedKeys(const Config& c, v1::OpenAPIJobCreateRequest& r) {
  r.Name = c.Name;
  r.Queue = c.Queue;
  r.Priority = c.Priority;
  r.PreInitCommand = c.PreInitCommand;
  r.LogCollectionFilePatterns = c.LogCollectionFilePatterns;
  r.RequiredNodeAffinity = c.RequiredNodeAffinity;
  r.PreferredNodeAffinity = c.PreferredNodeAffinity;
  r.IdleTask = c.IdleTask;
  if (c.VisibleScope) r.VisibleScope = c.VisibleScope;
  r.CodeSource = MountOnly(c.CodeSource);
  r.Labels = ConvertLabels(c.Labels);
  r.Datasources = ConvertDatasources(c.Datasources);
  r.PortConfigs = localPortConfigsToV1(c.PortConfigs);
}

v1::OpenAPIJobCreateRequest ConvertOrdinary(const JobConfig& c) {
  v1::OpenAPIJobCreateRequest r;
  CopySharedKeys(c, r);
  r.JobSpec = v1::jobSpec(localSpecToV1(c.JobSpec));
  r.JobFramework = normalizeJobFramework(c.JobFramework);
  r.FaultTolerance = c.FaultTolerance;
  r.EnableHvnq = c.EnableHvnq;
  r.FaultToleranceArgs = c.FaultToleranceArgs;
  r.RetentionPeriod = c.RetentionPeriod;
  if (c.FaultToleranceConfig) {
    const auto& f = *c.FaultToleranceConfig;
    r.FaultToleranceConfig = v1::OpenAPIJobFaultToleranceConfig{
        .EnabledHangDetection = f.EnabledHangDetection,
        .HangDetectionTimeoutMinutes = f.HangDetectionTimeoutMinutes,
        .FaultToleranceLimit = f.FaultToleranceLimit,
        .CustomFaultTolerancePattern = std::vector<std::string>{f.CustomFaultTolerancePattern}};
  }
  if (c.AlertConfig) {
    const auto& a = *c.AlertConfig;
    v1::AlertRuleReq out;
    out.AlertIDs = a.AlertIDs;
    out.PlixoInstanceID = a.PlixoInstanceID;
    out.AlertName = a.AlertName;
    out.For = a.For;
    out.Description = a.Description;
    out.NotifyRuleID = a.NotifyRuleID;
    out.Severity = a.Severity;
    if (!a.AlertItems.empty()) {
      std::vector<std::string> exprs;
      for (const auto& item : a.AlertItems) exprs.push_back(item.Expr);
      out.AlertItems = std::move(exprs);
    }
    r.AlertConfig = std::move(out);
  }
  return r;
}

util::Result<ParsedJobFile> ParseJson(std::string_view data) {
  ParsedJobFile parsed;
  auto& r = parsed.request;
  VOKT_TRY(codec::json::Decode(data, r), "failed to parse json file");
  std::string_view fw = r.JobFramework;
  if (fw.ends_with("Job")) fw.remove_suffix(3);
  r.JobFramework = normalizeJobFramework(fw);
  // A spec that fits neither typed form is sent on as it was read.
  if (r.JobFramework == "RayJob") {
    (void)r.JobSpec.TypeAsRoles();
  } else {
    (void)r.JobSpec.TypeAsSingle();
  }
  defaultPortConfigsPath(r.PortConfigs);
  return parsed;
}

}  // namespace

v1::OpenAPIAIJobSpec localSpecToV1(const JobSpec& spec) {
  v1::OpenAPIAIJobSpec out;
  out.Command = spec.Command;
  out.Image = spec.Image;
  out.ImageConfig = spec.ImageConfig;
  out.Replicas = spec.Replicas;
  if (!spec.Envs.empty())
    out.Envs = std::vector<v1::OpenAPIEnv>(spec.Envs.begin(), spec.Envs.end());
  if (!spec.Resources.empty()) {
    std::vector<v1::OpenAPIResource> res;
    for (const auto& x : spec.Resources) {
      res.push_back({.Name = x.Name, .Quantity = static_cast<double>(x.Quantity)});
    }
    out.Resources = std::move(res);
  }
  out.EnableRDMA = spec.RDMA;
  out.HostNetwork = spec.HostNetwork;
  out.Privileged = spec.Privileged;
  return out;
}

std::optional<v1::PortConfigs> localPortConfigsToV1(const std::optional<FilePortConfigs>& pc) {
  if (!pc) return std::nullopt;
  v1::PortConfigs out;
  out.PortConfig = std::vector<v1::PortConfig>(pc->PortConfig.begin(), pc->PortConfig.end());
  std::optional<v1::PortConfigs> r = std::move(out);
  defaultPortConfigsPath(r);
  return r;
}

void defaultPortConfigsPath(std::optional<v1::PortConfigs>& pc) {
  if (!pc || !pc->PortConfig) return;
  for (auto& p : *pc->PortConfig) {
    if (p.Path.empty()) p.Path = "/metrics";
  }
}

void setRayRolesCommand(v1::jobSpec::RoleMap& roles, const std::string& command) {
  for (auto& [name, spec] : roles) spec.Command = command;
}

util::Result<ParsedJobFile> parseRayJobFile(const codec::yaml::tree::Document& doc) {
  RayJobConfig c;
  VOKT_TRY(codec::yaml::Decode(doc, c), "failed to parse rayjob yaml");
  v1::jobSpec::RoleMap roles;
  for (const auto& [key, spec] : c.JobSpec) {
    const std::string lower = util::ToLowerASCII(key);
    roles[(lower == "head" || lower == "master") ? std::string("Head") : key] = localSpecToV1(spec);
  }
  ParsedJobFile parsed;
  auto& r = parsed.request;
  CopySharedKeys(c, r);
  r.JobFramework = "RayJob";
  if (!c.Command.empty()) setRayRolesCommand(roles, c.Command);
  r.JobSpec = v1::jobSpec(std::move(roles));
  if (c.AdvancedSettings) r.AdvancedSettings = v1::AdvancedSettings(*c.AdvancedSettings);
  parsed.config.Username = c.Username;
  return parsed;
}

util::Result<ParsedJobFile> parseJobFile(const std::string& path) {
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(path, util::kDocumentFileLimit),
                        "failed to read job file");
  if (path.ends_with(".json")) return ParseJson(data);

  // The text is parsed once. The framework chooses the shape. Most files have the ordinary one, so
  // that is read first and its framework looked at; only a file that it does not fit is probed
  // for the framework alone.
  codec::yaml::tree::Document doc;
  VOKT_TRY(codec::yaml::tree::Parse(data, doc), "failed to parse yaml");
  ParsedJobFile parsed;
  auto st = codec::yaml::Decode(doc, parsed.config);
  bool ray = st && normalizeJobFramework(parsed.config.JobFramework) == "RayJob";
  if (!st) {
    FrameworkProbe probe;
    ray = codec::yaml::Decode(doc, probe) && normalizeJobFramework(probe.JobFramework) == "RayJob";
  }
  if (ray) return parseRayJobFile(doc);
  if (!st) return util::PassUp(st, "failed to parse yaml");
  parsed.request = ConvertOrdinary(parsed.config);
  return parsed;
}

// ---- Field tables of the records of jobfile.hpp -------------------------------------------------

// clang-format off
VOKT_RECORD_DEF(Env, VOKT_FIELD(Name, "name", codec::YamlAsJson),
            VOKT_FIELD(Value, "value", codec::YamlAsJson));

VOKT_RECORD_DEF(Resource, VOKT_FIELD(Name, "name", codec::YamlAsJson),
            VOKT_FIELD(Quantity, "quantity", codec::YamlAsJson));

VOKT_RECORD_DEF(Label, VOKT_FIELD(Key, "key", codec::YamlAsJson),
            VOKT_FIELD(Value, "value", codec::YamlAsJson));

VOKT_RECORD_DEF(JobSpec,
    VOKT_FIELD(Command, "command", codec::YamlAsJson),
    VOKT_FIELD(Image, "image", codec::YamlAsJson),
    VOKT_FIELD(ImageConfig, "imageConfig", codec::YamlAsJson),
    VOKT_FIELD(Replicas, "replicas", codec::YamlAsJson),
    VOKT_FIELD(Envs, "envs", codec::YamlAsJson),
    VOKT_FIELD(Resources, "resources", codec::YamlAsJson),
    VOKT_FIELD(RDMA, "rdma", codec::YamlAsJson),
    VOKT_FIELD(HostNetwork, "hostNetwork", codec::YamlAsJson),
    VOKT_FIELD(Privileged, "privileged", codec::YamlAsJson, codec::WhenSet));

VOKT_RECORD_DEF(FileDatasourceOptions,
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

VOKT_RECORD_DEF(FileDatasource,
    VOKT_FIELD(Type, "type", codec::YamlAsJson),
    VOKT_FIELD(SourcePath, "sourcePath", codec::YamlAsJson),
    VOKT_FIELD(Name, "name", codec::YamlAsJson),
    VOKT_FIELD(ID, "id", codec::YamlAsJson, codec::OmitEmpty),
    VOKT_FIELD(MountPath, "mountPath", codec::YamlAsJson),
    VOKT_FIELD(Options, "options", codec::YamlAsJson, codec::WhenSet));

VOKT_RECORD_DEF(FaultToleranceConfig,
    VOKT_FIELD(EnabledHangDetection, "enabledHangDetection", codec::YamlAsJson),
    VOKT_FIELD(HangDetectionTimeoutMinutes, "hangDetectionTimeoutMinutes", codec::YamlAsJson),
    VOKT_FIELD(FaultToleranceLimit, "faultToleranceLimit", codec::YamlAsJson),
    VOKT_FIELD(CustomFaultTolerancePattern, "customFaultTolerancePattern", codec::YamlAsJson));
// clang-format on

VOKT_RECORD_DEF(AlertItem, VOKT_FIELD(Expr, "expr", codec::YamlAsJson));

// clang-format off
VOKT_RECORD_DEF(AlertConfig,
    VOKT_FIELD(AlertIDs, "alertIds", codec::YamlAsJson),
    VOKT_FIELD(PlixoInstanceID, "plixoInstanceId", codec::YamlAsJson),
    VOKT_FIELD(AlertName, "alertName", codec::YamlAsJson),
    VOKT_FIELD(For, "for", codec::YamlAsJson),
    VOKT_FIELD(Description, "description", codec::YamlAsJson),
    VOKT_FIELD(NotifyRuleID, "notifyRuleId", codec::YamlAsJson),
    VOKT_FIELD(Severity, "severity", codec::YamlAsJson),
    VOKT_FIELD(AlertItems, "alertItems", codec::YamlAsJson));

VOKT_RECORD_DEF(FilePortConfig,
    VOKT_FIELD(ContainerPort, "containerPort", codec::YamlAsJson),
    VOKT_FIELD(Usage, "usage", codec::YamlAsJson),
    VOKT_FIELD(Path, "path", codec::YamlAsJson));
// clang-format on

VOKT_RECORD_DEF(FilePortConfigs, VOKT_FIELD(PortConfig, "portConfig", codec::YamlAsJson));

// clang-format off
VOKT_RECORD_DEF(FileCodeSource,
    VOKT_FIELD(FilePath, "filePath", codec::YamlAsJson),
    VOKT_FIELD(MountPath, "mountPath", codec::YamlAsJson),
    VOKT_FIELD(ID, "id", codec::YamlAsJson),
    VOKT_FIELD(KvqObjectName, "kvqObjectName", codec::YamlAsJson),
    VOKT_FIELD(KvqTemporaryToken, "kvqTemporaryToken", codec::YamlAsJson),
    VOKT_FIELD(KvqEndpoint, "kvqEndpoint", codec::YamlAsJson),
    VOKT_FIELD(KvqBucket, "kvqBucket", codec::YamlAsJson));

VOKT_RECORD_DEF(FileAdvancedSettings,
    VOKT_FIELD(RuntimeEnv, "runtimeEnv", codec::YamlAsJson),
    VOKT_FIELD(SubmitterBackoffLimit, "submitterBackoffLimit", codec::YamlAsJson),
    VOKT_FIELD(RedisInstanceId, "redisInstanceId", codec::YamlAsJson),
    VOKT_FIELD(RedisUsername, "redisUsername", codec::YamlAsJson),
    VOKT_FIELD(RedisPassword, "redisPassword", codec::YamlAsJson));

VOKT_RECORD_DEF(JobConfig,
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

VOKT_RECORD_DEF(RayJobConfig,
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
// clang-format on

}  // namespace vokt::cmd::job
