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
VOKT_RECORD_DECL(GetJobNodesListOptions);

struct JobNodesListResult {
  std::string JobID;
  std::vector<std::string> NodeNames;
};
VOKT_RECORD_DECL(JobNodesListResult);

struct JobNodesListResponse {
  std::string RequestId;
  JobNodesListResult Result;
};
VOKT_RECORD_DECL(JobNodesListResponse);

// ---- Events of a job and of one pod (GetTaskEvent, GetPodEvents) -----------------------------

struct GetJobEventsRequest {
  std::string Namespace{};
  std::string JobFramework{};  // required
  std::string StartTime{};
  std::string EndTime{};
  std::string JobID{};           // path; required
  std::string ResourcePoolID{};  // required
};
VOKT_RECORD_DECL(GetJobEventsRequest);

struct GetPodEventsRequest {
  std::string JobID{};  // path; required
  std::string Namespace{};
  std::string JobFramework{};  // required
  std::string StartTime{};
  std::string EndTime{};
  std::string ResourcePoolID{};  // required
  std::string PodName{};         // path; required
};
VOKT_RECORD_DECL(GetPodEventsRequest);

struct Event {
  std::string Reason;
  std::string Message;
  std::string FirstTimestamp;  // text as sent
  std::string LastTimestamp;
  int32_t Count = 0;
  std::string Type;
};
VOKT_RECORD_DECL(Event);

// Both event answers come without a request id.
struct GetJobEventsResponse {
  std::vector<Event> Events;
  int64_t Total = 0;
};
VOKT_RECORD_DECL(GetJobEventsResponse);

struct GetPodEventsResponse {
  std::vector<Event> Events;
  int64_t Total = 0;
};
VOKT_RECORD_DECL(GetPodEventsResponse);

// ---- Logs of one pod (GetPodLogs) --------------------------------------------------------------

struct GetPodLogsRequest {
  std::string JobID{};           // path; required
  std::string ResourcePoolID{};  // required
  std::string PodName{};         // path; required
  std::string Namespace{};
  std::string StartTime{};  // Unix seconds as text
  std::string EndTime{};
  std::string MaxLines{};
  std::string Container{};
  std::string Chunk{};   // lines merged into one record
  std::string Marker{};  // where the previous page ended
  std::string FilePath{};
  std::string LogSource{};  // for example "node"
  std::string QueueID{};
};
VOKT_RECORD_DECL(GetPodLogsRequest);

struct PodLogResult {
  std::string JobID;
  std::string PodName;
  std::vector<std::string> Logs;  // oldest first
  std::string NextMarker;         // "" on the last page
};
VOKT_RECORD_DECL(PodLogResult);

struct GetPodLogResponse {
  std::string RequestID;
  PodLogResult Result;
};
VOKT_RECORD_DECL(GetPodLogResponse);

// ---- Metrics of a job (GetTaskMetrics) --------------------------------------------------------

struct GetTaskMetricsRequest {
  std::string StartTime{};
  std::string ResourcePoolID{};  // required
  std::string EndTime{};
  std::string TimeStep{};
  std::string MetricType{};
  std::string JobID{};      // path; required
  std::string Namespace{};  // query "nameSpace"
  std::string RateInterval{};
};
VOKT_RECORD_DECL(GetTaskMetricsRequest);

// One sample, both parts kept as sent (a number, a text, ...).
struct Metric {
  codec::Value Time;
  codec::Value Value;
};
VOKT_RECORD_DECL(Metric);

struct PodPromMetric {
  std::string PodName;
  std::vector<Metric> Metrics;
};
VOKT_RECORD_DECL(PodPromMetric);

struct TaskPromMetricsResult {
  std::string JobID;
  std::vector<PodPromMetric> PodMetrics;
};
VOKT_RECORD_DECL(TaskPromMetricsResult);

struct GetTaskMetricsResponse {
  std::string RequestID;
  TaskPromMetricsResult Result;
};
VOKT_RECORD_DECL(GetTaskMetricsResponse);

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
VOKT_RECORD_DECL(GetWebShellURLRequest);

struct SSHResult {
  std::string WebTerminalURL;  // WebSocket address
};
VOKT_RECORD_DECL(SSHResult);

struct GetWebShellURLResponse {
  std::string RequestID;
  SSHResult Result;
};
VOKT_RECORD_DECL(GetWebShellURLResponse);

// ---- Temporary code-upload credentials (FileUpload) -------------------------------------------

struct FileUploadRequest {
  std::vector<std::string> FilePaths{};  // local paths; not sent
  std::string ResourcePoolID{};          // query "resourcePoolId" when non-empty
  std::string QueueID{};                 // query "queueID" when non-empty
};
VOKT_RECORD_DECL(FileUploadRequest);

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
VOKT_RECORD_DECL(FileUploader);

struct FileUploaderResponse {
  std::string RequestId;
  FileUploader Result;
};
VOKT_RECORD_DECL(FileUploaderResponse);

}  // namespace services::vokt::api::v1
