// Wire records of the dataset operations.
//
// Request bodies are written compactly in field order; a key marked OmitEmpty is left out for
// "", 0 and an absent or empty list, every other key is always written (a list that was never
// filled as null). Answers are read with keys matched exactly or else without regard to case.
// Times are passed through as the platform writes them, so they are plain text here.
//
// The records a caller fills (requests, options and their parts) give every member {} so that
// designated initialisers may leave members out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace services::vokt::api::v2 {

struct PermissionEntry {
  std::string ID{};
  std::string Name{};
  std::string Permission{};
};
VOKT_RECORD_DECL(PermissionEntry);

// A version as sent and as listed.
struct DatasetVersionEntry {
  std::string ID{};
  std::string Version{};
  std::string Description{};
  std::string StoragePath{};
  std::string MountPath{};
  std::string CreateUser{};
};
VOKT_RECORD_DECL(DatasetVersionEntry);

// One version in full.
struct DatasetVersionDetail {
  std::string RequestID;
  std::string ID;
  std::string Version;
  std::string Description;
  std::string StoragePath;
  std::string MountPath;
  std::string CreateUser;
  std::string CreateUserName;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD_DECL(DatasetVersionDetail);

// ---------------------------------------------------------------------------------------------
// Requests.

struct CreateDatasetRequest {
  std::string Name{};
  std::string StorageType{};
  std::string StorageInstance{};
  std::string ImportFormat{};
  std::string Description{};
  std::string Owner{};
  std::string VisibilityScope{};
  std::optional<std::vector<PermissionEntry>> VisibilityUser{};
  std::optional<std::vector<PermissionEntry>> VisibilityGroup{};
  DatasetVersionEntry InitVersionEntry{};
};
VOKT_RECORD_DECL(CreateDatasetRequest);

struct ModifyDatasetRequest {
  std::string Name{};
  std::string Description{};
  std::string VisibilityScope{};
  std::optional<std::vector<PermissionEntry>> VisibilityUser{};
  std::optional<std::vector<PermissionEntry>> VisibilityGroup{};
};
VOKT_RECORD_DECL(ModifyDatasetRequest);

struct CreateDatasetVersionRequest {
  std::string Description{};
  std::string StoragePath{};
  std::string MountPath{};
};
VOKT_RECORD_DECL(CreateDatasetVersionRequest);

// Query values only: the keys are the query parameter names.
struct DescribeDatasetsOptions {
  std::string Keyword{};
  std::string StorageType{};
  std::string StorageInstances{};
  std::string ImportFormat{};
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(DescribeDatasetsOptions);

struct DescribeDatasetVersionsOptions {
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD_DECL(DescribeDatasetVersionsOptions);

// ---------------------------------------------------------------------------------------------
// Answers; each starts with the platform's request id.

struct CreateDatasetResponse {
  std::string RequestID;
  std::string ID;
};
VOKT_RECORD_DECL(CreateDatasetResponse);

struct CreateDatasetVersionResponse {
  std::string RequestID;
  std::string ID;
};
VOKT_RECORD_DECL(CreateDatasetVersionResponse);

struct DeleteDatasetResponse {
  std::string RequestID;
};
VOKT_RECORD_DECL(DeleteDatasetResponse);

struct ModifyDatasetResponse {
  std::string RequestID;
};
VOKT_RECORD_DECL(ModifyDatasetResponse);

struct DeleteDatasetVersionResponse {
  std::string RequestID;
};
VOKT_RECORD_DECL(DeleteDatasetVersionResponse);

// What the list row and the two answers about one dataset all hold. Each of those records has a
// field table of its own, whose keys differ in what they leave out when empty; this part has
// none.
struct DatasetProfile {
  std::string ID;
  std::string Name;
  std::string StorageType;
  std::string StorageInstance;
  std::string ImportFormat;
  std::string Description;
  std::string Owner;
  std::string OwnerName;
  std::string VisibilityScope;
  std::optional<std::vector<PermissionEntry>> VisibilityUser;
  std::optional<std::vector<PermissionEntry>> VisibilityGroup;
  std::string Permission;
};

// One row of the dataset list.
struct Dataset : DatasetProfile {
  std::string LatestVersionID;
  std::string LatestVersion;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD_DECL(Dataset);

struct DescribeDatasetsResponse {
  std::string RequestID;
  int64_t TotalCount = 0;
  std::optional<std::vector<Dataset>> Datasets;
};
VOKT_RECORD_DECL(DescribeDatasetsResponse);

struct DescribeDatasetVersionsResponse {
  std::string RequestID;
  int64_t TotalCount = 0;
  std::optional<std::vector<DatasetVersionEntry>> Versions;
};
VOKT_RECORD_DECL(DescribeDatasetVersionsResponse);

// One dataset in full; no key is left out. The request id comes first on the wire.
struct DescribeDatasetResponse : DatasetProfile {
  std::string RequestID;
  std::string LatestVersionID;
  std::string LatestVersion;
  std::optional<DatasetVersionDetail> LatestVersionEntry;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD_DECL(DescribeDatasetResponse);

// One version with its dataset. The request id comes first on the wire.
struct DescribeDatasetVersionResponse : DatasetProfile {
  std::string RequestID;
  DatasetVersionEntry VersionEntry;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD_DECL(DescribeDatasetVersionResponse);

}  // namespace services::vokt::api::v2
