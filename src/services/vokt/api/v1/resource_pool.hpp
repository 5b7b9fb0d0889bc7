// Resource pools as the platform's REST API reports them: one pool, and pages of pools.
//
// Only read from answers. Lists are plain (a missing list reads as empty); the parts of an
// answer that may be missing altogether, such as "result", are optional so that an answer
// without one stays distinguishable from an empty one. A member named after its type names the
// type with "v1::", since inside the record the bare name means the member.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/time.hpp"

namespace services::vokt::api::v1 {

// ---- Requests --------------------------------------------------------------------------------

// Sent as query parameters only.
struct ListResourcePoolRequest {
  std::string OrderBy;      // "orderBy" when non-empty
  std::string Order;        // "order" when non-empty
  std::string Keyword;      // "keyword" when non-empty
  std::string KeywordType;  // "keywordType" when non-empty
  int64_t PageNo = 0;       // "pageNo"; 0 or less becomes 1, written back
  int64_t PageSize = 0;     // "pageSize"; 0 or less becomes 10, written back
};
VOKT_RECORD_DECL(ListResourcePoolRequest);

// ---- The pool --------------------------------------------------------------------------------

struct Metadata {
  codec::Time CreatedAt;
  std::string Name;
  std::string Id;
  codec::Time UpdatedAt;
};
VOKT_RECORD_DECL(Metadata);

struct ResourcePoolSpec {
  std::string K8SVersion;
  std::vector<std::string> AssociatedPlixoIds;  // monitoring instances bound to the pool
  std::string AssociatedTzqID;                  // file system bound to the pool
  std::string CreatedBy;
  std::string Description;
  bool ForbidDelete = false;
  std::string Region;
};
VOKT_RECORD_DECL(ResourcePoolSpec);

// Per GPU type.
struct GPUDetail {
  std::string GPUDescriptor;
  int64_t Total = 0;
  int64_t Used = 0;
};
VOKT_RECORD_DECL(GPUDetail);

struct GPUCount {
  int64_t Total = 0;
  int64_t Used = 0;
};
VOKT_RECORD_DECL(GPUCount);

struct NodeCount {
  int64_t Total = 0;
  int64_t Used = 0;
};
VOKT_RECORD_DECL(NodeCount);

struct ResourcePoolStatus {
  std::vector<GPUDetail> GPUDetails;
  std::optional<v1::GPUCount> GPUCount;
  std::optional<v1::NodeCount> NodeCount;
  std::string Phase;
};
VOKT_RECORD_DECL(ResourcePoolStatus);

// Distinct from the version-2 record of the same name.
struct ResourcePool {
  v1::Metadata Metadata;
  ResourcePoolSpec Spec;
  ResourcePoolStatus Status;
};
VOKT_RECORD_DECL(ResourcePool);

// ---- Answers ---------------------------------------------------------------------------------

struct ResourcePoolPage {
  std::vector<ResourcePool> ResourcePools;
  int64_t Total = 0;  // pools in all pages
  std::string OrderBy;
  std::string Order;
  int64_t PageNo = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(ResourcePoolPage);

struct ListResourcePoolResponse {
  std::string RequestId;
  std::optional<ResourcePoolPage> Result;  // absent when the answer has none, or null
};
VOKT_RECORD_DECL(ListResourcePoolResponse);

struct GetResourcePoolResult {
  std::optional<v1::ResourcePool> ResourcePool;
};
VOKT_RECORD_DECL(GetResourcePoolResult);

struct GetResourcePoolResponse {
  std::string RequestId;
  std::optional<GetResourcePoolResult> Result;  // absent when the answer has none, or null
};
VOKT_RECORD_DECL(GetResourcePoolResponse);

}  // namespace services::vokt::api::v1
