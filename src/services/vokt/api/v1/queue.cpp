// Field tables of the records of queue.hpp.
#include "services/vokt/api/v1/queue.hpp"

namespace services::vokt::api::v1 {

// clang-format off
VOKT_RECORD_DEF(ListQueueRequest,
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// Count is a field of its own, read independently of K8sNodeNames; nothing in this table keeps the
// two in step.
VOKT_RECORD_DEF(SpecInfo,
    VOKT_FIELD(MachineSpec, "machineSpec"),
    VOKT_FIELD(K8sNodeNames, "k8sNodeNames"),
    VOKT_FIELD(Count, "count"));

// NodeList and Nodes are separate fields with the separate keys "nodeList" and "nodes", so filling
// one leaves the other alone. The same goes for Children and ParentQueue, which describe the two
// directions of the queue tree. "inqueue" is written entirely in lower case.
VOKT_RECORD_DEF(Queue,
    VOKT_FIELD(Children, "children"),
    VOKT_FIELD(CreatedTime, "createdTime"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(NodeList, "nodeList"),
    VOKT_FIELD(Users, "users"),
    VOKT_FIELD(Groups, "groups"),
    VOKT_FIELD(ManagerUsers, "managerUsers"),
    VOKT_FIELD(ManagerGroups, "managerGroups"),
    VOKT_FIELD(ParentQueue, "parentQueue"),
    VOKT_FIELD(QueueType, "queueType"),
    VOKT_FIELD(State, "state"),
    VOKT_FIELD(Reclaimable, "reclaimable"),
    VOKT_FIELD(Preemptable, "preemptable"),
    VOKT_FIELD(QueueingStrategy, "queueingStrategy"),
    VOKT_FIELD(Capability, "capability"),
    VOKT_FIELD(Deserved, "deserved"),
    VOKT_FIELD(Guarantee, "guarantee"),
    VOKT_FIELD(Allocated, "allocated"),
    VOKT_FIELD(DisableOversell, "disableOversell"),
    VOKT_FIELD(Running, "running"),
    VOKT_FIELD(Inqueue, "inqueue"),
    VOKT_FIELD(Pending, "pending"),
    VOKT_FIELD(Nodes, "nodes"),
    VOKT_FIELD(Opened, "opened"));

// Built like NodePage, with the list under "queues" and the same sorting and paging keys.
VOKT_RECORD_DEF(QueuePage,
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Queues, "queues"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// The request id is keyed "requestID" with a capital D, whereas the node and job answers use
// "requestId". The member is still called RequestId, so the name alone does not show the
// difference.
VOKT_RECORD_DEF(ListQueuesResponse,
    VOKT_FIELD(Result, "result"),
    VOKT_FIELD(RequestId, "requestID"));

// This extra level exists because the answer nests the queue under "queue" inside "result".
VOKT_RECORD_DEF(GetQueuesResult,
    VOKT_FIELD(Queue, "queue"));

// Shares the "requestID" spelling of ListQueuesResponse; its Result leads to one queue instead of
// a page.
VOKT_RECORD_DEF(GetQueuesResponse,
    VOKT_FIELD(Result, "result"),
    VOKT_FIELD(RequestId, "requestID"));
// clang-format on

}  // namespace services::vokt::api::v1
