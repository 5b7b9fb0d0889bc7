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
VOKT_RECORD(PermissionEntry,
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Permission, "permission"));

// A version as sent and as listed.
struct DatasetVersionEntry {
  std::string ID{};
  std::string Version{};
  std::string Description{};
  std::string StoragePath{};
  std::string MountPath{};
  std::string CreateUser{};
};
VOKT_RECORD(DatasetVersionEntry,
    VOKT_FIELD(ID, "id", codec::OmitEmpty),
    VOKT_FIELD(Version, "version", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(StoragePath, "storagePath"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(CreateUser, "createUser", codec::OmitEmpty));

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
VOKT_RECORD(DatasetVersionDetail,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Version, "version"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(StoragePath, "storagePath"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(CreateUser, "createUser"),
    VOKT_FIELD(CreateUserName, "createUserName"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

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
VOKT_RECORD(CreateDatasetRequest,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(StorageInstance, "storageInstance"),
    VOKT_FIELD(ImportFormat, "importFormat"),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Owner, "owner", codec::OmitEmpty),
    VOKT_FIELD(VisibilityScope, "visibilityScope"),
    VOKT_FIELD(VisibilityUser, "visibilityUser", codec::OmitEmpty),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup", codec::OmitEmpty),
    VOKT_FIELD(InitVersionEntry, "initVersionEntry"));

struct ModifyDatasetRequest {
  std::string Name{};
  std::string Description{};
  std::string VisibilityScope{};
  std::optional<std::vector<PermissionEntry>> VisibilityUser{};
  std::optional<std::vector<PermissionEntry>> VisibilityGroup{};
};
VOKT_RECORD(ModifyDatasetRequest,
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(VisibilityScope, "visibilityScope", codec::OmitEmpty),
    VOKT_FIELD(VisibilityUser, "visibilityUser", codec::OmitEmpty),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup", codec::OmitEmpty));

struct CreateDatasetVersionRequest {
  std::string Description{};
  std::string StoragePath{};
  std::string MountPath{};
};
VOKT_RECORD(CreateDatasetVersionRequest,
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(StoragePath, "storagePath"),
    VOKT_FIELD(MountPath, "mountPath"));

// Query values only: the keys are the query parameter names.
struct DescribeDatasetsOptions {
  std::string Keyword{};
  std::string StorageType{};
  std::string StorageInstances{};
  std::string ImportFormat{};
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD(DescribeDatasetsOptions,
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(StorageInstances, "storageInstances"),
    VOKT_FIELD(ImportFormat, "importFormat"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"));

struct DescribeDatasetVersionsOptions {
  int64_t PageNumber = 0;
  int64_t PageSize = 0;
};
VOKT_RECORD(DescribeDatasetVersionsOptions,
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"));

// ---------------------------------------------------------------------------------------------
// Answers; each starts with the platform's request id.

struct CreateDatasetResponse {
  std::string RequestID;
  std::string ID;
};
VOKT_RECORD(CreateDatasetResponse, VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(ID, "id"));

struct CreateDatasetVersionResponse {
  std::string RequestID;
  std::string ID;
};
VOKT_RECORD(CreateDatasetVersionResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(ID, "id"));

struct DeleteDatasetResponse {
  std::string RequestID;
};
VOKT_RECORD(DeleteDatasetResponse, VOKT_FIELD(RequestID, "requestId"));

struct ModifyDatasetResponse {
  std::string RequestID;
};
VOKT_RECORD(ModifyDatasetResponse, VOKT_FIELD(RequestID, "requestId"));

struct DeleteDatasetVersionResponse {
  std::string RequestID;
};
VOKT_RECORD(DeleteDatasetVersionResponse, VOKT_FIELD(RequestID, "requestId"));

// One row of the dataset list.
struct Dataset {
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
  std::string LatestVersionID;
  std::string LatestVersion;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD(Dataset,
    VOKT_FIELD(ID, "id", codec::OmitEmpty),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(StorageInstance, "storageInstance"),
    VOKT_FIELD(ImportFormat, "importFormat"),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(OwnerName, "ownerName"),
    VOKT_FIELD(VisibilityScope, "visibilityScope"),
    VOKT_FIELD(VisibilityUser, "visibilityUser", codec::OmitEmpty),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup", codec::OmitEmpty),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(LatestVersionID, "latestVersionId", codec::OmitEmpty),
    VOKT_FIELD(LatestVersion, "latestVersion", codec::OmitEmpty),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

struct DescribeDatasetsResponse {
  std::string RequestID;
  int64_t TotalCount = 0;
  std::optional<std::vector<Dataset>> Datasets;
};
VOKT_RECORD(DescribeDatasetsResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(Datasets, "datasets"));

struct DescribeDatasetVersionsResponse {
  std::string RequestID;
  int64_t TotalCount = 0;
  std::optional<std::vector<DatasetVersionEntry>> Versions;
};
VOKT_RECORD(DescribeDatasetVersionsResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(Versions, "versions"));

// One dataset in full; no key is left out.
struct DescribeDatasetResponse {
  std::string RequestID;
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
  std::string LatestVersionID;
  std::string LatestVersion;
  std::optional<DatasetVersionDetail> LatestVersionEntry;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD(DescribeDatasetResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(StorageInstance, "storageInstance"),
    VOKT_FIELD(ImportFormat, "importFormat"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(OwnerName, "ownerName"),
    VOKT_FIELD(VisibilityScope, "visibilityScope"),
    VOKT_FIELD(VisibilityUser, "visibilityUser"),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup"),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(LatestVersionID, "latestVersionId"),
    VOKT_FIELD(LatestVersion, "latestVersion"),
    VOKT_FIELD(LatestVersionEntry, "latestVersionEntry"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

// One version with its dataset.
struct DescribeDatasetVersionResponse {
  std::string RequestID;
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
  DatasetVersionEntry VersionEntry;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VOKT_RECORD(DescribeDatasetVersionResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(StorageInstance, "storageInstance"),
    VOKT_FIELD(ImportFormat, "importFormat"),
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(Owner, "owner"),
    VOKT_FIELD(OwnerName, "ownerName"),
    VOKT_FIELD(VisibilityScope, "visibilityScope"),
    VOKT_FIELD(VisibilityUser, "visibilityUser", codec::OmitEmpty),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup", codec::OmitEmpty),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(VersionEntry, "versionEntry"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

}  // namespace services::vokt::api::v2
