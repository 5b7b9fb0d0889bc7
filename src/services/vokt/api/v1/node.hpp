// The nodes of a resource pool as the platform's REST API reports them, page by page.
//
// Only read from answers; "result" stays absent when the answer has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/time.hpp"

namespace services::vokt::api::v1 {

// Operator intervention state of a node; the platform defines the values.
using Intervention = std::string;

// Sent as query parameters only.
struct ListResourcePoolNodeRequest {
  std::string OrderBy;   // "orderBy" when non-empty
  std::string Order;     // "order" when non-empty
  int64_t PageNo = 0;    // "pageNo"; must be at least 1
  int64_t PageSize = 0;  // "pageSize"; must be at least 1
};
VOKT_RECORD_DECL(ListResourcePoolNodeRequest);

struct Node {
  std::string ChargingType;
  int64_t GPUAllocated = 0;
  int64_t GPUTotal = 0;
  std::string GPUType;
  std::string InstanceID;
  std::string InstanceName;
  v1::Intervention Intervention;
  std::string NodeName;
  std::string StatusPhase;
  std::string Zone;
  std::string Region;
  codec::Time CreatedAt;
  std::string GPUDescriptor;
  int64_t CPUTotal = 0;
  int64_t CPUAllocated = 0;
  int64_t MemoryTotal = 0;
  int64_t MemoryAllocated = 0;
};
VOKT_RECORD_DECL(Node);

struct NodePage {
  std::vector<Node> Nodes;
  int64_t Total = 0;  // nodes in all pages
  std::string OrderBy;
  std::string Order;
  int64_t PageNo = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(NodePage);

struct ListNodeByResourcePoolResponse {
  std::string RequestId;
  std::optional<NodePage> Result;  // absent when the answer has none, or null
};
VOKT_RECORD_DECL(ListNodeByResourcePoolResponse);

}  // namespace services::vokt::api::v1
