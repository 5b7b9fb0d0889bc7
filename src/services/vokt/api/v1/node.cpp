// Field tables of the records of node.hpp.
#include "services/vokt/api/v1/node.hpp"

namespace services::vokt::api::v1 {

// clang-format off
VOKT_RECORD_DEF(ListResourcePoolNodeRequest,
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// CreatedAt is a codec::Time, not text like the event timestamps of a job. The GPU, CPU and memory
// amounts are 64-bit integers that start at 0, so a missing key can't be told from a real zero.
VOKT_RECORD_DEF(Node,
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

// Total counts the nodes of all pages, not the size of Nodes: with 25 nodes and a PageSize of 10,
// page 3 holds 5 nodes while Total stays 25.
VOKT_RECORD_DEF(NodePage,
    VOKT_FIELD(Nodes, "nodes"),
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// Result is optional, so test it before reading the page.
VOKT_RECORD_DEF(ListNodeByResourcePoolResponse,
    VOKT_FIELD(RequestId, "requestId"),
    VOKT_FIELD(Result, "result"));
// clang-format on

}  // namespace services::vokt::api::v1
