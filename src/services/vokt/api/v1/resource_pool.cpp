// Field tables of the records of resource_pool.hpp.
#include "services/vokt/api/v1/resource_pool.hpp"

namespace services::vokt::api::v1 {

// clang-format off
VOKT_RECORD_DEF(ListResourcePoolRequest,
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(KeywordType, "keywordType"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

// The wire name comes from the string beside each member, not from the member itself, so renaming
// a member leaves the key alone and changing the string changes what is read.
VOKT_RECORD_DEF(Metadata,
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

// Key and member differ in letter case here: K8SVersion reads "k8sVersion" and AssociatedTzqID
// reads "associatedTzqId".
VOKT_RECORD_DEF(ResourcePoolSpec,
    VOKT_FIELD(K8SVersion, "k8sVersion"),
    VOKT_FIELD(AssociatedPlixoIds, "associatedPlixoIds"),
    VOKT_FIELD(AssociatedTzqID, "associatedTzqId"),
    VOKT_FIELD(CreatedBy, "createdBy"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(ForbidDelete, "forbidDelete"),
    VOKT_FIELD(Region, "region"));

VOKT_RECORD_DEF(GPUDetail,
    VOKT_FIELD(GPUDescriptor, "gpuDescriptor"),
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Used, "used"));

VOKT_RECORD_DEF(GPUCount,
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Used, "used"));

VOKT_RECORD_DEF(NodeCount,
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(Used, "used"));

// GPUDetails is a list although its key "gpuDetail" is singular. The two counts are optional, so a
// pool reported without one differs from a pool reported with 0 in use.
VOKT_RECORD_DEF(ResourcePoolStatus,
    VOKT_FIELD(GPUDetails, "gpuDetail"),
    VOKT_FIELD(GPUCount, "gpuCount"),
    VOKT_FIELD(NodeCount, "nodeCount"),
    VOKT_FIELD(Phase, "phase"));

VOKT_RECORD_DEF(ResourcePool,
    VOKT_FIELD(Metadata, "metadata"),
    VOKT_FIELD(Spec, "spec"),
    VOKT_FIELD(Status, "status"));

// Total counts beyond this page: with 25 pools and a page size of 10, page 3 lists 5 pools while
// Total is 25.
VOKT_RECORD_DEF(ResourcePoolPage,
    VOKT_FIELD(ResourcePools, "resourcePools"),
    VOKT_FIELD(Total, "total"),
    VOKT_FIELD(OrderBy, "orderBy"),
    VOKT_FIELD(Order, "order"),
    VOKT_FIELD(PageNo, "pageNo"),
    VOKT_FIELD(PageSize, "pageSize"));

VOKT_RECORD_DEF(ListResourcePoolResponse,
    VOKT_FIELD(RequestId, "requestId"),
    VOKT_FIELD(Result, "result"));

// The pool sits one level down, at result.resourcePool. Both levels are optional, so test Result
// and then ResourcePool before reading the pool.
VOKT_RECORD_DEF(GetResourcePoolResult,
    VOKT_FIELD(ResourcePool, "resourcePool"));

VOKT_RECORD_DEF(GetResourcePoolResponse,
    VOKT_FIELD(RequestId, "requestId"),
    VOKT_FIELD(Result, "result"));
// clang-format on

}  // namespace services::vokt::api::v1
