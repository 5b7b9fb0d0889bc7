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
VOKT_RECORD(ListResourcePoolNodeRequest,
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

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
VOKT_RECORD(Node,
    VOKT_FIELD(ChargingType, "chargingType"),
    VOKT_FIELD(GPUAllocated, "gpuAllocated"),
    VOKT_FIELD(GPUTotal, "gpuTotal"),
    VOKT_FIELD(GPUType, "gpuType"),
    VOKT_FIELD(InstanceID, "instanceId"),
    VOKT_FIELD(InstanceName, "instanceName"),
    VOKT_FIELD(Intervention, "intervention"),
    VOKT_FIELD(NodeName, "nodeName"),
    VOKT_FIELD(StatusPhase, "statusPhase"),
    VOKT_FIELD(Zone, "zone"),
    VOKT_FIELD(Region, "region"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(GPUDescriptor, "gpuDescriptor"),
    VOKT_FIELD(CPUTotal, "cpuTotal"),
    VOKT_FIELD(CPUAllocated, "cpuAllocated"),
    VOKT_FIELD(MemoryTotal, "memoryTotal"),
    VOKT_FIELD(MemoryAllocated, "memoryAllocated"));

struct NodePage {
  std::vector<Node> Nodes;
  int64_t Total = 0;  // nodes in all pages
  std::string OrderBy;
  std::string Order;
  int64_t PageNo = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD(NodePage,
    VOKT_FIELD(Nodes, "nodes"),
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

struct ListNodeByResourcePoolResponse {
  std::string RequestId;
  std::optional<NodePage> Result;  // absent when the answer has none, or null
};
VOKT_RECORD(ListNodeByResourcePoolResponse,
    VOKT_FIELD(RequestId, "requestId"),
    VOKT_FIELD(Result, "result"));

}  // namespace services::vokt::api::v1
