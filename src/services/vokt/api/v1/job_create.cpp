/*
 * Writes and converts job creation requests, whose jobSpec holds a single spec, a map of roles or
 * a generic JSON value. Conversions between these forms go through JSON text: the held form is
 * encoded, then decoded as the wanted one. A whole request is first written from its field table,
 * then the value of "jobSpec" in that text is replaced by the held form's own encoding. The
 * codec's table code sees a jobSpec as a generic value through the Traits hooks, and the Encode
 * specialisations lead callers to the replacing writer.
 */
#include "services/vokt/api/v1/job_create.hpp"

#include <limits>
#include <string_view>

#include "codec/json.hpp"

namespace services::vokt::api::v1 {
namespace {

// The held alternative as JSON text, through the codec's own writers.
template <class T>
util::Result<std::string> EncodeForm(const T& value, bool indent) {
  return indent ? codec::json::EncodeIndented(value) : codec::json::Encode(value);
}

// Generic() is dereferenced unchecked because a jobSpec that is neither single nor roles must be
// generic. A fourth form would need its own branch here and in AppendJson. The text is compact
// because it is only read back.
util::Result<std::string> EncodeHeld(const jobSpec& spec) {
  if (const auto* s = spec.Single()) return EncodeForm(*s, false);
  if (const auto* r = spec.Roles()) return EncodeForm(*r, false);
  return EncodeForm(*spec.Generic(), false);
}

// Re-reads what the jobSpec holds as T; the jobSpec is replaced only when that succeeds.
template <class T>
util::Status TypeAs(jobSpec& spec) {
  // The text is a separate copy of the held form, so the assignment at the end may destroy that
  // form. A generic {"image":"a"} becomes this text, then an OpenAPIAIJobSpec whose Image is "a".
  VOKT_ASSIGN_OR_RETURN(auto text, EncodeHeld(spec));
  T typed{};
  VOKT_TRY(codec::json::Decode(text, typed));
  spec = jobSpec(std::move(typed));
  return util::Ok();
}

// End of the JSON string whose opening quote is at s[i]: the index just past its closing quote.
size_t SkipString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // For "a\"b" starting at 0, the backslash at 2 skips the quote at 3, and the quote at 5 ends
    // it with result 6.
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  // An unclosed string ends at the end of the text, also when a final backslash has pushed i past
  // it.
  return s.size();
}

// End of the JSON value that starts at s[i].
size_t SkipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return SkipString(s, i);
  if (s[i] != '{' && s[i] != '[') {
    // Numbers, true, false and null have no closing mark, so they run to the next separator: "12,"
    // gives 2.
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' &&
           s[i] != '\n') {
      ++i;
    }
    return i;
  }
  // One counter serves braces and brackets, which is enough because well-formed JSON nests them
  // properly. Strings are jumped over so that a brace inside one is not counted: {"a":"}"} ends at
  // 9, not at 7.
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      i = SkipString(s, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return i;
}

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Where the value of the member `key` of the outermost object of a JSON text written by the
// codec starts and ends; npos when the object has no such member.
std::pair<size_t, size_t> FindTopLevelValue(std::string_view s, std::string_view key) {
  int depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = SkipString(s, i);
      size_t j = end;
      while (j < s.size() && IsBlank(s[j])) ++j;
      // A string is a key only when a colon follows, and only depth 1 belongs to the outermost
      // object. In {"name":"jobSpec","jobSpec":{}} the first "jobSpec" is followed by a comma and
      // passed over; the second matches and gives 28 and 30. The comparison is on raw text, so the
      // key must be one that needs no escaping.
      if (depth == 1 && j < s.size() && s[j] == ':' && s.substr(i + 1, end - i - 2) == key) {
        ++j;
        while (j < s.size() && IsBlank(s[j])) ++j;
        return {j, SkipValue(s, j)};
      }
      i = end;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++i;
  }
  return {std::string_view::npos, std::string_view::npos};
}

}  // namespace

// Only the generic form can be null; a typed form counts as present even when all its members are
// empty.
bool jobSpec::IsNull() const {
  const auto* g = Generic();
  return g != nullptr && g->is_null();
}

// A spec already in this form is left untouched, without a round trip through text. Otherwise
// success replaces the held form, so pointers taken earlier from Roles() or Generic() must be
// fetched again.
util::Status jobSpec::TypeAsSingle() {
  if (Single() != nullptr) return util::Ok();
  return TypeAs<OpenAPIAIJobSpec>(*this);
}

util::Status jobSpec::TypeAsRoles() {
  if (Roles() != nullptr) return util::Ok();
  return TypeAs<RoleMap>(*this);
}

// The result is an independent copy and the jobSpec keeps its form. A typed form is encoded and
// read back, so this can fail where the generic branch cannot.
util::Result<codec::Value> jobSpec::ToValue() const {
  if (const auto* g = Generic()) return *g;
  VOKT_ASSIGN_OR_RETURN(auto text, EncodeHeld(*this));
  codec::Value v;
  VOKT_TRY(codec::json::Decode(text, v));
  return v;
}

util::Status jobSpec::AppendJson(std::string& out, bool indent, int depth) const {
  // The form is encoded in full before out is touched, so a failure leaves out as it was.
  util::Result<std::string> text;
  if (const auto* s = Single()) {
    text = EncodeForm(*s, indent);
  } else if (const auto* r = Roles()) {
    text = EncodeForm(*r, indent);
  } else {
    text = EncodeForm(*Generic(), indent);
  }
  if (!text) return util::PassUp(text);
  if (!indent || depth <= 0) {
    out.append(*text);
    return util::Ok();
  }
  // Line breaks in the codec's indented text are layout only (a break inside a text is
  // written as \n), so shifting every line is safe.
  const std::string shift(static_cast<size_t>(depth) * 2, ' ');
  // The first line follows its key and gets no shift; each later line gets two spaces per level.
  // At depth 1, a closing brace at column 0 moves to column 2, under the start of "jobSpec".
  for (const char c : *text) {
    out.push_back(c);
    if (c == '\n') out.append(shift);
  }
  return util::Ok();
}

util::Result<std::string> EncodeJobCreateRequest(const OpenAPIJobCreateRequest& request,
                                                 bool indent) {
  // The table's own writer (not Encode, which comes back here), then the exact "jobSpec".
  auto text = codec::json::EncodeAny(&request, codec::TypeOf<OpenAPIJobCreateRequest>(), indent);
  // A typed spec that could not be converted shows up here, as the writer's error on the NaN that
  // Traits<jobSpec>::Get hands out.
  if (!text) return text;
  const auto [start, end] = FindTopLevelValue(*text, "jobSpec");
  if (start == std::string_view::npos) return text;  // unreachable: "jobSpec" is always written
  std::string spec;
  VOKT_TRY(request.JobSpec.AppendJson(spec, indent, 1));
  // The offsets count from the start of the unchanged text, so they hold until this replacement.
  // In {"jobSpec":{}} they are 11 and 13, and only those two characters give way to the new text.
  text->replace(start, end - start, spec);
  return text;
}

}  // namespace services::vokt::api::v1

using services::vokt::api::v1::jobSpec;
using services::vokt::api::v1::OpenAPIJobCreateRequest;

// Generic helpers that call Encode on a record, such as a body builder, get the exact jobSpec
// through this without knowing the type. C++ requires the specialisation to be declared before any
// use that would instantiate the general template.
template <>
util::Result<std::string> codec::json::Encode<OpenAPIJobCreateRequest>(
    const OpenAPIJobCreateRequest& value) {
  return services::vokt::api::v1::EncodeJobCreateRequest(value, false);
}

template <>
util::Result<std::string> codec::json::EncodeIndented<OpenAPIJobCreateRequest>(
    const OpenAPIJobCreateRequest& value) {
  return services::vokt::api::v1::EncodeJobCreateRequest(value, true);
}

// A null spec is reported as absent, which lets the field table treat a jobSpec much like an
// optional value.
bool codec::detail::Traits<jobSpec>::Has(const void* p) {
  return !static_cast<const jobSpec*>(p)->IsNull();
}

// The pointer leads either into the jobSpec itself or to the thread's scratch value, so it must
// not be kept or freed. A second call for a typed form on the same thread overwrites what the
// first one returned.
const void* codec::detail::Traits<jobSpec>::Get(const void* p) {
  const auto* spec = static_cast<const jobSpec*>(p);
  if (const auto* g = spec->Generic()) return g;
  // A typed form is handed out as a generic copy, made per use on the writing thread; the
  // writers consume it before they ask for the next one.
  thread_local Value scratch;
  auto v = spec->ToValue();
  // A typed form fails to convert only when it holds a number JSON cannot carry; a NaN then
  // makes the writer report it.
  scratch = v ? std::move(*v) : Value(std::numeric_limits<double>::quiet_NaN());
  return &scratch;
}

// Gives the reader a generic value to fill. A typed form is discarded first, so a decoded request
// holds the generic form until TypeAsSingle or TypeAsRoles is called.
void* codec::detail::Traits<jobSpec>::Emplace(void* p) {
  auto* spec = static_cast<jobSpec*>(p);
  if (spec->Generic() == nullptr) *spec = jobSpec(Value());
  return spec->Generic();
}

void codec::detail::Traits<jobSpec>::Reset(void* p) { *static_cast<jobSpec*>(p) = jobSpec(); }

// ---- Field tables of the records of job_create.hpp ----------------------------------------------

namespace services::vokt::api::v1 {

// clang-format off
VOKT_RECORD_DEF(OpenAPIImageConfig,
    VOKT_FIELD(Username, "username"),
    VOKT_FIELD(Password, "password"));
// clang-format on

VOKT_RECORD_DEF(OpenAPIResource, VOKT_FIELD(Name, "name"), VOKT_FIELD(Quantity, "quantity"));

VOKT_RECORD_DEF(OpenAPIEnv, VOKT_FIELD(Name, "name"), VOKT_FIELD(Value, "value"));

// Labels are keyed by "key" where environment variables use "name", so the two records are not
// interchangeable although both pair with "value".
VOKT_RECORD_DEF(OpenAPILabel, VOKT_FIELD(Key, "key"), VOKT_FIELD(Value, "value"));

// clang-format off
VOKT_RECORD_DEF(OpenAPIAIJobSpec,
    VOKT_FIELD(Command, "command"),
    VOKT_FIELD(Image, "image"),
    VOKT_FIELD(ImageConfig, "imageConfig"),
    VOKT_FIELD(Replicas, "replicas"),
    VOKT_FIELD(Resources, "resources"),
    VOKT_FIELD(Envs, "envs"),
    VOKT_FIELD(EnableRDMA, "enableRDMA"),
    VOKT_FIELD(HostNetwork, "hostNetwork", codec::WhenSet),
    VOKT_FIELD(Privileged, "privileged", codec::WhenSet));

// With every member empty this record is written as {}. Leaving the whole object out is decided by
// the WhenSet mark in the request's table.
VOKT_RECORD_DEF(AdvancedSettings,
    VOKT_FIELD(RuntimeEnv, "runtimeEnv", codec::OmitEmpty),
    VOKT_FIELD(SubmitterBackoffLimit, "submitterBackoffLimit", codec::OmitEmpty),
    VOKT_FIELD(RedisInstanceId, "redisInstanceId", codec::OmitEmpty),
    VOKT_FIELD(RedisUsername, "redisUsername", codec::OmitEmpty),
    VOKT_FIELD(RedisPassword, "redisPassword", codec::OmitEmpty));

// The unmarked keys, such as "sizeLimit", "readOnly" and "nwdInstanceId", are written even when
// empty, whatever the type of the datasource. Marking one OmitEmpty changes the request for every
// datasource.
VOKT_RECORD_DEF(AIJobDatasourceOptions,
    VOKT_FIELD(SizeLimit, "sizeLimit"),
    VOKT_FIELD(Medium, "medium"),
    VOKT_FIELD(HostPath, "hostPath", codec::OmitEmpty),
    VOKT_FIELD(HostPathType, "hostPathType", codec::OmitEmpty),
    VOKT_FIELD(ReadOnly, "readOnly"),
    VOKT_FIELD(TzqL1ClusterIP, "tzqL1ClusterIp", codec::OmitEmpty),
    VOKT_FIELD(TzqL1ClusterPort, "tzqL1ClusterPort", codec::OmitEmpty),
    VOKT_FIELD(TzqL1ParentDir, "tzqL1ParentDir", codec::OmitEmpty),
    VOKT_FIELD(TZQPath, "tzqPath", codec::OmitEmpty),
    VOKT_FIELD(TzqL2MountTargetID, "tzqL2MountTargetId", codec::OmitEmpty),
    VOKT_FIELD(TzqL2HostMountPath, "tzqL2HostMountPath", codec::OmitEmpty),
    VOKT_FIELD(NwdInstanceID, "nwdInstanceId"),
    VOKT_FIELD(NwdMountPoint, "nwdMountPoint"),
    VOKT_FIELD(DatasetVersion, "datasetVersion"),
    VOKT_FIELD(TzqL3InstanceID, "tzqL3InstanceId", codec::OmitEmpty),
    VOKT_FIELD(TzqL3MountPoint, "tzqL3MountPoint", codec::OmitEmpty));

VOKT_RECORD_DEF(OpenAPIDatasource,
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(SourcePath, "sourcePath", codec::OmitEmpty),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Options, "options"));

VOKT_RECORD_DEF(OpenAPIJobFaultToleranceConfig,
    VOKT_FIELD(EnabledHangDetection, "enabledHangDetection"),
    VOKT_FIELD(HangDetectionTimeoutMinutes, "hangDetectionTimeoutMinutes"),
    VOKT_FIELD(FaultToleranceLimit, "faultToleranceLimit"),
    VOKT_FIELD(CustomFaultTolerancePattern, "customFaultTolerancePattern"));

VOKT_RECORD_DEF(CodeSourceV3,
    VOKT_FIELD(FilePath, "filePath"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(KvqObjectName, "kvqObjectName"),
    VOKT_FIELD(KvqTemporaryToken, "kvqTemporaryToken"),
    VOKT_FIELD(KvqEndpoint, "kvqEndpoint"),
    VOKT_FIELD(KvqBucket, "kvqBucket"));

// PlixoInstanceID goes out as "instanceId", a key that PortConfigs also uses for a different
// member in its own object.
VOKT_RECORD_DEF(AlertRuleReq,
    VOKT_FIELD(AlertIDs, "alertIds"),
    VOKT_FIELD(PlixoInstanceID, "instanceId"),
    VOKT_FIELD(AlertName, "alertName"),
    VOKT_FIELD(AlertItems, "alertItems"),
    VOKT_FIELD(For, "for"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(NotifyRuleID, "notifyRuleId"),
    VOKT_FIELD(Severity, "severity", codec::OmitEmpty));

VOKT_RECORD_DEF(PortConfig,
    VOKT_FIELD(ContainerPort, "containerPort"),
    VOKT_FIELD(Usage, "usage"),
    VOKT_FIELD(Path, "path", codec::OmitEmpty));

VOKT_RECORD_DEF(PortConfigs,
    VOKT_FIELD(PortConfig, "portConfig"),
    VOKT_FIELD(InstanceID, "instanceId", codec::OmitEmpty),
    VOKT_FIELD(AgentID, "agentId", codec::OmitEmpty));

// The two members part ways: ResourcePoolID stays out of the JSON, while Username is written into
// it.
VOKT_RECORD_DEF(CreateAIJobOptions,
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(Username, "username"));

VOKT_RECORD_DEF(OpenAPIJobCreateResponseResult,
    VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(JobName, "jobName"));

VOKT_RECORD_DEF(OpenAPIJobCreateResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// JobSpec must keep the exact key "jobSpec" and stay without an omission mark, because
// EncodeJobCreateRequest searches for that text. If the search failed, the request would go out
// with the table's generic copy instead of the held form's own encoding. Unmarked members are
// always written, so a new optional one needs OmitEmpty or WhenSet to stay out when unused.
VOKT_RECORD_DEF(OpenAPIJobCreateRequest,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Queue, "queue"),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(JobSpec, "jobSpec"),
    VOKT_FIELD(AdvancedSettings, "advancedSettings", codec::WhenSet),
    VOKT_FIELD(PreInitCommand, "preInitCommand", codec::OmitEmpty),
    VOKT_FIELD(VisibleScope, "visibleScope", codec::WhenSet),
    VOKT_FIELD(FaultTolerance, "faultTolerance"),
    VOKT_FIELD(Labels, "labels"),
    VOKT_FIELD(Priority, "priority", codec::OmitEmpty),
    VOKT_FIELD(Datasources, "datasources"),
    VOKT_FIELD(FaultToleranceConfig, "faultToleranceConfig", codec::WhenSet),
    VOKT_FIELD(FaultToleranceArgs, "faultToleranceArgs", codec::WhenSet),
    VOKT_FIELD(CodeSource, "codeSource"),
    VOKT_FIELD(AlertConfig, "alertConfig"),
    VOKT_FIELD(EnableHvnq, "enableHvnq"),
    VOKT_FIELD(LogCollectionFilePatterns, "logCollectionFilePatterns"),
    VOKT_FIELD(RequiredNodeAffinity, "requiredNodeAffinity"),
    VOKT_FIELD(PreferredNodeAffinity, "preferredNodeAffinity"),
    VOKT_FIELD(RunningTimeoutStopTimeUnit, "runningTimeoutStopTimeUnit"),
    VOKT_FIELD(RetentionPeriod, "retentionPeriod"),
    VOKT_FIELD(PortConfigs, "portConfigs", codec::WhenSet),
    VOKT_FIELD(IdleTask, "idleTask"));
// clang-format on

}  // namespace services::vokt::api::v1
