// Field tables of the records of job_runtime.hpp.
#include "services/vokt/api/v1/job_runtime.hpp"

namespace services::vokt::api::v1 {

// clang-format off
VOKT_RECORD_DEF(GetJobNodesListOptions,
    VOKT_FIELD(JobID, codec::NoJson),
    VOKT_FIELD(ResourcePoolID, codec::NoJson),
    VOKT_FIELD(Namespace, codec::NoJson));
// clang-format on

VOKT_RECORD_DEF(JobNodesListResult, VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(NodeNames, "nodeName"));

// clang-format off
VOKT_RECORD_DEF(JobNodesListResponse,
    VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));

// Namespace is keyed "nameSpace" with a capital S, as in GetPodEventsRequest, while the log,
// metrics and web-terminal requests below use "namespace". The two spellings are not
// interchangeable, so don't unify them.
VOKT_RECORD_DEF(GetJobEventsRequest,
    VOKT_FIELD(Namespace, "nameSpace"),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"));

// The fields of GetJobEventsRequest plus PodName, in a different order. Each entry pairs a member
// with its key, so a field added to both requests needs an entry in both tables.
VOKT_RECORD_DEF(GetPodEventsRequest,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(Namespace, "nameSpace"),
    VOKT_FIELD(JobFramework, "jobFramework"),
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(PodName, "podName"));

// Both timestamps are plain text members, so they arrive without being parsed as times; a caller
// that sorts or compares events has to interpret them itself. Count is a 32-bit integer.
VOKT_RECORD_DEF(Event,
    VOKT_FIELD(Reason, "reason"),
    VOKT_FIELD(Message, "message"),
    VOKT_FIELD(FirstTimestamp, "firstTimestamp"),
    VOKT_FIELD(LastTimestamp, "lastTimestamp"),
    VOKT_FIELD(Count, "count"),
    VOKT_FIELD(Type, "type"));
// clang-format on

VOKT_RECORD_DEF(GetJobEventsResponse, VOKT_FIELD(Events, "events"), VOKT_FIELD(Total, "total"));

// Same shape as GetJobEventsResponse: the list sits at the top level, with no "result" wrapper and
// no request id, unlike the other answers in this file.
VOKT_RECORD_DEF(GetPodEventsResponse, VOKT_FIELD(Events, "events"), VOKT_FIELD(Total, "total"));

// clang-format off
VOKT_RECORD_DEF(GetPodLogsRequest,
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

// NextMarker feeds paging: a caller copies it into GetPodLogsRequest's Marker to get the following
// page, and stops once it is empty.
VOKT_RECORD_DEF(PodLogResult,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(Logs, "logs"),
    VOKT_FIELD(NextMarker, "nextMarker"));

// The member is RequestID here but RequestId in JobNodesListResponse and FileUploaderResponse; the
// key is "requestId" in all three, so only C++ code sees the difference.
VOKT_RECORD_DEF(GetPodLogResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// The key of Namespace differs from the query parameter, which is "nameSpace". Changing this table
// therefore does not rename what is sent in the query.
VOKT_RECORD_DEF(GetTaskMetricsRequest,
    VOKT_FIELD(StartTime, "startTime"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(EndTime, "endTime"),
    VOKT_FIELD(TimeStep, "timeStep"),
    VOKT_FIELD(MetricType, "metricType"),
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(RateInterval, "rateInterval"));
// clang-format on

VOKT_RECORD_DEF(Metric, VOKT_FIELD(Time, "time"), VOKT_FIELD(Value, "value"));

// One pod's series. Time and Value of each sample are generic values, so a reader must check
// whether a sample holds a number or a text before using it.
VOKT_RECORD_DEF(PodPromMetric, VOKT_FIELD(PodName, "podName"), VOKT_FIELD(Metrics, "metrics"));

// clang-format off
VOKT_RECORD_DEF(TaskPromMetricsResult,
    VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(PodMetrics, "podMetrics"));

// Samples lie three levels down: Result, then PodMetrics with one entry per pod, then that pod's
// Metrics.
VOKT_RECORD_DEF(GetTaskMetricsResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// As with the metrics request, the key "namespace" is not the query name "nameSpace". Both
// timeouts are texts, so an unset one is an empty string and not zero.
VOKT_RECORD_DEF(GetWebShellURLRequest,
    VOKT_FIELD(JobID, "jobId"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(PodName, "podName"),
    VOKT_FIELD(Namespace, "namespace"),
    VOKT_FIELD(PingTimeoutSecond, "pingTimeoutSecond"),
    VOKT_FIELD(HandshakeTimeoutSecond, "handshakeTimeoutSecond"),
    VOKT_FIELD(QueueID, "queueId"));
// clang-format on

VOKT_RECORD_DEF(SSHResult, VOKT_FIELD(WebTerminalURL, "WebTerminalUrl"));

// clang-format off
VOKT_RECORD_DEF(GetWebShellURLResponse,
    VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"));

// FilePaths is a list although its key is the singular "filePath". The key "queueID" ends in a
// capital D like the query parameter, unlike "queueId" in the log and web-terminal requests.
VOKT_RECORD_DEF(FileUploadRequest,
    VOKT_FIELD(FilePaths, "filePath"),
    VOKT_FIELD(ResourcePoolID, "resourcePoolId"),
    VOKT_FIELD(QueueID, "queueID"));

// Decoding stores AK, SK, Bucket and Endpoint still encrypted, so they can't be used until the
// code upload has decrypted them. FilePath, Token and FileID are not part of that step.
VOKT_RECORD_DEF(FileUploader,
    VOKT_FIELD(FilePath, "filePath"),
    VOKT_FIELD(Token, "token"),
    VOKT_FIELD(FileID, "fileID"),
    VOKT_FIELD(AK, "ak"),
    VOKT_FIELD(SK, "sk"),
    VOKT_FIELD(Bucket, "bucket"),
    VOKT_FIELD(Endpoint, "endpoint"));

// Result is a single FileUploader, not a list, even though the request can name several files.
VOKT_RECORD_DEF(FileUploaderResponse,
    VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));
// clang-format on

}  // namespace services::vokt::api::v1
