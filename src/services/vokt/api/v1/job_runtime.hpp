// What hangs off a job while it runs - its nodes, events, pod logs, metrics and the web-terminal
// address of a pod - and the temporary credentials for uploading job code.
//
// The request records here only carry path and query values; their JSON keys are kept for
// completeness but they are never written as JSON.
//
// The records a caller fills (options and requests) give every member an initialiser, so a
// designated initialiser may leave members out: v1::GetAIJobOptions{.JobID = id, ...}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace services::vokt::api::v1 {

// ---- Nodes of a job (GetJobNodesList) ----------------------------------------------------------

struct GetJobNodesListOptions {
  std::string JobID{};           // path
  std::string ResourcePoolID{};  // query "resourcePoolId"
  std::string Namespace{};       // query "nameSpace" when non-empty
};
VOKT_RECORD(GetJobNodesListOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(Namespace, codec::NoJson));

struct JobNodesListResult {
  std::string JobID;
  std::vector<std::string> NodeNames;
};
VOKT_RECORD(JobNodesListResult, VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(NodeNames, "nodeName"));

struct JobNodesListResponse {
  std::string RequestId;
  JobNodesListResult Result;
};
VOKT_RECORD(JobNodesListResponse,
    VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));

// ---- Events of a job and of one pod (GetTaskEvent, GetPodEvents) -----------------------------

struct GetJobEventsRequest {
  std::string Namespace{};
  std::string JobFramework{};    // required
  std::string StartTime{};
  std::string EndTime{};
  std::string JobID{};           // path; required
  std::string ResourcePoolID{};  // required
};
VOKT_RECORD(GetJobEventsRequest,
    VOKT_FIELD(Namespace, "nameSpace"),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"));

struct GetPodEventsRequest {
  std::string JobID{};           // path; required
  std::string Namespace{};
  std::string JobFramework{};    // required
  std::string StartTime{};
  std::string EndTime{};
  std::string ResourcePoolID{};  // required
  std::string PodName{};         // path; required
};
VOKT_RECORD(GetPodEventsRequest,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(Namespace, "nameSpace"),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(PodName, "podName"));

struct Event {
  std::string Reason;
  std::string Message;
  std::string FirstTimestamp;  // text as sent
  std::string LastTimestamp;
  int32_t Count = 0;
  std::string Type;
};
VOKT_RECORD(Event,
    VOKT_FIELD(Reason, "reason"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(FirstTimestamp, "firstTimestamp"),
    VOKT_FIELD(LastTimestamp, "lastTimestamp"),
    VOKT_FIELD(Count, "count"),
    VOKT_FIELD(Type, "type"));

// Both event answers come without a request id.
struct GetJobEventsResponse {
  std::vector<Event> Events;
  int64_t Total = 0;
};
VOKT_RECORD(GetJobEventsResponse, VOKT_FIELD(Events, "events"), VOKT_FIELD(Total, "total"));

struct GetPodEventsResponse {
  std::vector<Event> Events;
  int64_t Total = 0;
};
VOKT_RECORD(GetPodEventsResponse, VOKT_FIELD(Events, "events"), VOKT_FIELD(Total, "total"));

// ---- Logs of one pod (GetPodLogs) --------------------------------------------------------------

struct GetPodLogsRequest {
  std::string JobID{};           // path; required
  std::string ResourcePoolID{};  // required
  std::string PodName{};         // path; required
  std::string Namespace{};
  std::string StartTime{};       // Unix seconds as text
  std::string EndTime{};
  std::string MaxLines{};
  std::string Container{};
  std::string Chunk{};           // lines merged into one record
  std::string Marker{};          // where the previous page ended
  std::string FilePath{};
  std::string LogSource{};       // for example "node"
  std::string QueueID{};
};
VOKT_RECORD(GetPodLogsRequest,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(MaxLines, "maxLines"),
    VOKT_FIELD(Container, "container"),
    VOKT_FIELD(Chunk, "chunck"),
    VOKT_FIELD(Marker, "marker"),
    VOKT_FIELD(FilePath, "filePath"),
    VOKT_FIELD(LogSource, "logSource"),
    VOKT_FIELD(QueueID, "queueId"));

struct PodLogResult {
  std::string JobID;
  std::string PodName;
  std::vector<std::string> Logs;  // oldest first
  std::string NextMarker;         // "" on the last page
};
VOKT_RECORD(PodLogResult,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(Logs, "logs"),
    VOKT_FIELD(NextMarker, "nextMarker"));

struct GetPodLogResponse {
  std::string RequestID;
  PodLogResult Result;
};
VOKT_RECORD(GetPodLogResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// ---- Metrics of a job (GetTaskMetrics) --------------------------------------------------------

struct GetTaskMetricsRequest {
  std::string StartTime{};
  std::string ResourcePoolID{};  // required
  std::string EndTime{};
  std::string TimeStep{};
  std::string MetricType{};
  std::string JobID{};           // path; required
  std::string Namespace{};       // query "nameSpace"
  std::string RateInterval{};
};
VOKT_RECORD(GetTaskMetricsRequest,
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(TimeStep, "timeStep"),
    VOKT_FIELD(MetricType, "metricType"),
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(RateInterval, "rateInterval"));

// One sample, both parts kept as sent (a number, a text, ...).
struct Metric {
  codec::Value Time;
  codec::Value Value;
};
VOKT_RECORD(Metric, VOKT_FIELD(Time, "time"), VOKT_FIELD(Value, "value"));

struct PodPromMetric {
  std::string PodName;
  std::vector<Metric> Metrics;
};
VOKT_RECORD(PodPromMetric, VOKT_FIELD(PodName, "podName"), VOKT_FIELD(Metrics, "metrics"));

struct TaskPromMetricsResult {
  std::string JobID;
  std::vector<PodPromMetric> PodMetrics;
};
VOKT_RECORD(TaskPromMetricsResult,
    VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(PodMetrics, "podMetrics"));

struct GetTaskMetricsResponse {
  std::string RequestID;
  TaskPromMetricsResult Result;
};
VOKT_RECORD(GetTaskMetricsResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// ---- Web-terminal address of one pod (GetWebSSHUrl) -------------------------------------------

struct GetWebShellURLRequest {
  std::string JobID{};                   // path; required
  std::string ResourcePoolID{};          // required
  std::string PodName{};                 // path and query "podName"; required
  std::string Namespace{};               // query "nameSpace"
  std::string PingTimeoutSecond{};       // seconds as text
  std::string HandshakeTimeoutSecond{};  // seconds as text
  std::string QueueID{};
};
VOKT_RECORD(GetWebShellURLRequest,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(PingTimeoutSecond, "pingTimeoutSecond"),
    VOKT_FIELD(HandshakeTimeoutSecond, "handshakeTimeoutSecond"),
    VOKT_FIELD(QueueID, "queueId"));

struct SSHResult {
  std::string WebTerminalURL;  // WebSocket address
};
VOKT_RECORD(SSHResult, VOKT_FIELD(WebTerminalURL, "WebTerminalUrl"));

struct GetWebShellURLResponse {
  std::string RequestID;
  SSHResult Result;
};
VOKT_RECORD(GetWebShellURLResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// ---- Temporary code-upload credentials (FileUpload) -------------------------------------------

struct FileUploadRequest {
  std::vector<std::string> FilePaths{};  // local paths; not sent
  std::string ResourcePoolID{};          // query "resourcePoolId" when non-empty
  std::string QueueID{};                 // query "queueID" when non-empty
};
VOKT_RECORD(FileUploadRequest,
    VOKT_FIELD(FilePaths, "filePath"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(QueueID, "queueID"));

// AK, SK, Bucket and Endpoint come encrypted (Base64 of a nonce and an AES-GCM ciphertext); the
// code upload decrypts them.
struct FileUploader {
  std::string FilePath;
  std::string Token;
  std::string FileID;
  std::string AK;
  std::string SK;
  std::string Bucket;
  std::string Endpoint;
};
VOKT_RECORD(FileUploader,
    VOKT_FIELD(FilePath, "filePath"),
    VOKT_FIELD(Token, "token"),
    VOKT_FIELD(FileID, "fileID"),
    VOKT_FIELD(AK, "ak"),
    VOKT_FIELD(SK, "sk"),
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Endpoint, "endpoint"));

struct FileUploaderResponse {
  std::string RequestId;
  FileUploader Result;
};
VOKT_RECORD(FileUploaderResponse,
    VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));

}  // namespace services::vokt::api::v1
