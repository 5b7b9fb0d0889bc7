// The create request of a training job and its parts: the body of CreateJob, the JSON form of
// JSON job files and of job exports.
//
// Lists of the records that are written (std::optional<std::vector<...>>) keep apart a list
// that was never filled, written as null, from an empty one, written as [].
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "util/error.hpp"

namespace services::vokt::api::v1 {

// Texts whose values the platform defines; passed through as they come.
using StorageMedium = std::string;
using HostPathType = std::string;

struct OpenAPIImageConfig {
  std::string Username;
  std::string Password;
};
VOKT_RECORD_DECL(OpenAPIImageConfig);

struct OpenAPIResource {
  std::string Name;
  double Quantity = 0;
};
VOKT_RECORD_DECL(OpenAPIResource);

struct OpenAPIEnv {
  std::string Name;
  std::string Value;
};
VOKT_RECORD_DECL(OpenAPIEnv);

struct OpenAPILabel {
  std::string Key;
  std::string Value;
};
VOKT_RECORD_DECL(OpenAPILabel);

// The containers of one role of a job.
struct OpenAPIAIJobSpec {
  std::string Command;
  std::string Image;
  OpenAPIImageConfig ImageConfig;
  int32_t Replicas = 0;
  std::optional<std::vector<OpenAPIResource>> Resources;
  std::optional<std::vector<OpenAPIEnv>> Envs;
  bool EnableRDMA = false;
  std::optional<bool> HostNetwork;
  std::optional<bool> Privileged;
};
VOKT_RECORD_DECL(OpenAPIAIJobSpec);

// Ray settings shared by all roles.
struct AdvancedSettings {
  std::string RuntimeEnv;
  int32_t SubmitterBackoffLimit = 0;
  std::string RedisInstanceId;
  std::string RedisUsername;
  std::string RedisPassword;
};
VOKT_RECORD_DECL(AdvancedSettings);

struct AIJobDatasourceOptions {
  int64_t SizeLimit = 0;
  StorageMedium Medium;
  std::string HostPath;
  v1::HostPathType HostPathType;
  bool ReadOnly = false;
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
VOKT_RECORD_DECL(AIJobDatasourceOptions);

struct OpenAPIDatasource {
  std::string ID;
  std::string Type;
  std::string SourcePath;
  std::string MountPath;
  std::string Name;
  AIJobDatasourceOptions Options;
};
VOKT_RECORD_DECL(OpenAPIDatasource);

struct OpenAPIJobFaultToleranceConfig {
  bool EnabledHangDetection = false;
  int64_t HangDetectionTimeoutMinutes = 0;
  int64_t FaultToleranceLimit = 0;
  std::optional<std::vector<std::string>> CustomFaultTolerancePattern;
};
VOKT_RECORD_DECL(OpenAPIJobFaultToleranceConfig);

// Uploaded code to mount; a job without code sends it with every text empty.
struct CodeSourceV3 {
  std::string FilePath;
  std::string MountPath;
  std::string ID;
  std::string KvqObjectName;
  std::string KvqTemporaryToken;
  std::string KvqEndpoint;
  std::string KvqBucket;
};
VOKT_RECORD_DECL(CodeSourceV3);

struct AlertRuleReq {
  std::optional<std::vector<std::string>> AlertIDs;
  std::string PlixoInstanceID;
  std::string AlertName;
  std::optional<std::vector<std::string>> AlertItems;
  std::string For;
  std::string Description;
  std::string NotifyRuleID;
  std::string Severity;
};
VOKT_RECORD_DECL(AlertRuleReq);

struct PortConfig {
  int32_t ContainerPort = 0;
  std::string Usage;
  std::string Path;
};
VOKT_RECORD_DECL(PortConfig);

// Ports that a job exposes for metrics collection.
struct PortConfigs {
  std::optional<std::vector<struct PortConfig>> PortConfig;
  std::string InstanceID;
  std::string AgentID;
};
VOKT_RECORD_DECL(PortConfigs);

// What "jobSpec" carries: one typed spec (every framework but Ray), a map from role name to
// spec (Ray: "Head" and the worker roles), or, for a document whose "jobSpec" fits neither,
// the value as it was read. JSON reading always gives the generic value; TypeAsSingle and
// TypeAsRoles turn it into a typed form.
class jobSpec {
 public:
  using RoleMap = std::map<std::string, OpenAPIAIJobSpec>;

  jobSpec() = default;  // the generic null
  jobSpec(OpenAPIAIJobSpec spec) : v_(std::move(spec)) {}
  jobSpec(RoleMap roles) : v_(std::move(roles)) {}
  jobSpec(codec::Value generic) : v_(std::move(generic)) {}

  // The held form, or nullptr when another form is held.
  const OpenAPIAIJobSpec* Single() const { return std::get_if<OpenAPIAIJobSpec>(&v_); }
  OpenAPIAIJobSpec* Single() { return std::get_if<OpenAPIAIJobSpec>(&v_); }
  const RoleMap* Roles() const { return std::get_if<RoleMap>(&v_); }
  RoleMap* Roles() { return std::get_if<RoleMap>(&v_); }
  const codec::Value* Generic() const { return std::get_if<codec::Value>(&v_); }
  codec::Value* Generic() { return std::get_if<codec::Value>(&v_); }
  // A generic null: nothing was given (written as null).
  bool IsNull() const;

  // Re-reads the held value as one spec / as a role map, by the JSON reading rules (keys the
  // spec does not define are dropped; null gives an empty spec or map). On failure the held
  // value stays as it was and the reading error is returned. A held typed form is converted
  // the same way.
  util::Status TypeAsSingle();
  util::Status TypeAsRoles();

  // The held value as a generic JSON value (typed forms as they would be written).
  util::Result<codec::Value> ToValue() const;

  // JSON text: a typed spec with its keys in field order, a role map with its roles in byte
  // order, a generic value as it is. Indented output starts at `depth` levels of two spaces
  // (the opening bracket is not indented, the lines after it are).
  util::Status AppendJson(std::string& out, bool indent = false, int depth = 0) const;

 private:
  std::variant<codec::Value, OpenAPIAIJobSpec, RoleMap> v_;
};

struct OpenAPIJobCreateRequest {
  std::string Name;
  std::string Queue;
  std::string JobFramework;
  jobSpec JobSpec;
  std::optional<struct AdvancedSettings> AdvancedSettings;
  std::string PreInitCommand;
  std::optional<int64_t> VisibleScope;  // 0 only the creator, 1 everyone in the queue
  bool FaultTolerance = false;
  std::optional<std::vector<OpenAPILabel>> Labels;
  std::string Priority;  // "low", "normal" or "high"
  std::optional<std::vector<OpenAPIDatasource>> Datasources;
  std::optional<OpenAPIJobFaultToleranceConfig> FaultToleranceConfig;
  std::optional<std::string> FaultToleranceArgs;
  CodeSourceV3 CodeSource;
  std::optional<AlertRuleReq> AlertConfig;
  bool EnableHvnq = false;
  std::optional<std::vector<std::string>> LogCollectionFilePatterns;
  std::optional<std::vector<std::string>> RequiredNodeAffinity;
  std::optional<std::vector<std::string>> PreferredNodeAffinity;
  std::string RunningTimeoutStopTimeUnit;
  std::string RetentionPeriod;  // a number and "m", "h" or "d"
  std::optional<struct PortConfigs> PortConfigs;
  bool IdleTask = false;
};

// Options of CreateJob that travel in the query.
struct CreateAIJobOptions {
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string Username{};        // query "username" when non-empty
};
VOKT_RECORD_DECL(CreateAIJobOptions);

struct OpenAPIJobCreateResponseResult {
  std::string JobID;
  std::string JobName;
};
VOKT_RECORD_DECL(OpenAPIJobCreateResponseResult);

struct OpenAPIJobCreateResponse {
  std::string RequestID;
  OpenAPIJobCreateResponseResult Result;
};
VOKT_RECORD_DECL(OpenAPIJobCreateResponse);

// The create request as JSON with "jobSpec" in its exact form (see jobSpec::AppendJson):
// compact for the wire, or indented by two spaces for files, without a final line break.
// codec::json::Encode and EncodeIndented of a request come here as well (specialised below), so
// the request builder's body and job files get the same text. Only a request nested inside
// another record is written by the codec's tables alone; its typed "jobSpec" then appears as a
// generic value, with its keys in byte order.
util::Result<std::string> EncodeJobCreateRequest(const OpenAPIJobCreateRequest& request,
                                                 bool indent = false);

}  // namespace services::vokt::api::v1

// The codec sees jobSpec as an optional generic value: reading a "jobSpec" key replaces what the
// jobSpec held with the generic value read (null clears it), and writing gives the held value
// in its generic form. EncodeJobCreateRequest writes the exact form.
template <>
struct codec::detail::Traits<services::vokt::api::v1::jobSpec> {
  static bool Has(const void* p);
  static const void* Get(const void* p);
  static void* Emplace(void* p);
  static void Reset(void* p);
  static TypeInfo Make() {
    return {.kind = Kind::Optional,
            .elem = TypeOf<Value>(),
            .has = &Has,
            .get = &Get,
            .emplace = &Emplace,
            .reset = &Reset};
  }
};

namespace services::vokt::api::v1 {

VOKT_RECORD_DECL(OpenAPIJobCreateRequest);

}  // namespace services::vokt::api::v1

template <>
util::Result<std::string> codec::json::Encode<services::vokt::api::v1::OpenAPIJobCreateRequest>(
    const services::vokt::api::v1::OpenAPIJobCreateRequest& value);
template <>
util::Result<std::string>
codec::json::EncodeIndented<services::vokt::api::v1::OpenAPIJobCreateRequest>(
    const services::vokt::api::v1::OpenAPIJobCreateRequest& value);
