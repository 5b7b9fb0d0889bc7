// The queues of a resource pool as the platform's REST API reports them: one queue, and pages
// of queues. A queue holds its child queues, each a full queue.
//
// Only read from answers; "result" stays absent when the answer has none. These two answers
// spell their request id "requestID"; the case-insensitive key match reads "requestId" into the
// same field.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/time.hpp"

namespace services::vokt::api::v1 {

// Kind of queue; the platform defines the values. Distinct from the version-2 type.
using QueueType = std::string;
// Amount per resource name, as text ("cpu" -> "8", "memory" -> "32Gi", ...).
using ResourceList = std::map<std::string, std::string>;

// Sent as query parameters only.
struct ListQueueRequest {
  std::string OrderBy;      // "orderBy" when non-empty
  std::string Order;        // "order" when non-empty
  std::string Keyword;      // "keyword" when non-empty
  std::string KeywordType;  // "keywordType" when non-empty
  int64_t PageNo = 0;       // "pageNo"; 0 or less becomes 1, written back
  int64_t PageSize = 0;     // "pageSize"; 0 or less becomes 10, written back
};
VOKT_RECORD_DECL(ListQueueRequest);

// The nodes of one machine type.
struct SpecInfo {
  std::string MachineSpec;
  std::vector<std::string> K8sNodeNames;
  int64_t Count = 0;
};
VOKT_RECORD_DECL(SpecInfo);

struct Queue {
  std::vector<Queue> Children;
  codec::Time CreatedTime;
  std::string Description;
  std::string Name;
  std::vector<std::string> NodeList;
  std::vector<std::string> Users;
  std::vector<std::string> Groups;
  std::vector<std::string> ManagerUsers;
  std::vector<std::string> ManagerGroups;
  std::string ParentQueue;
  v1::QueueType QueueType;
  std::string State;
  std::optional<bool> Reclaimable;
  std::optional<bool> Preemptable;
  std::string QueueingStrategy;
  ResourceList Capability;
  ResourceList Deserved;
  ResourceList Guarantee;
  ResourceList Allocated;
  bool DisableOversell = false;
  int32_t Running = 0;
  int32_t Inqueue = 0;
  int32_t Pending = 0;
  std::map<std::string, std::vector<SpecInfo>> Nodes;  // machine type -> its nodes
  std::optional<bool> Opened;
};
VOKT_RECORD_DECL(Queue);

struct QueuePage {
  int64_t Total = 0;  // queues in all pages
  std::vector<Queue> Queues;
  std::string OrderBy;
  std::string Order;
  int64_t PageNo = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(QueuePage);

struct ListQueuesResponse {
  std::optional<QueuePage> Result;  // absent when the answer has none, or null
  std::string RequestId;
};
VOKT_RECORD_DECL(ListQueuesResponse);

struct GetQueuesResult {
  std::optional<v1::Queue> Queue;
};
VOKT_RECORD_DECL(GetQueuesResult);

struct GetQueuesResponse {
  std::optional<GetQueuesResult> Result;  // absent when the answer has none, or null
  std::string RequestId;
};
VOKT_RECORD_DECL(GetQueuesResponse);

}  // namespace services::vokt::api::v1
