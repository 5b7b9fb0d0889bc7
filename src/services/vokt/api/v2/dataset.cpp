// Field tables of the records of dataset.hpp.
#include "services/vokt/api/v2/dataset.hpp"

namespace services::vokt::api::v2 {

// clang-format off
VOKT_RECORD_DEF(PermissionEntry,
    VOKT_FIELD(ID, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Permission, "permission"));

// One table serves both directions: it writes "initVersionEntry" when a dataset is created and
// reads the rows of a version list. The omitted keys let a caller leave out what it does not set,
// while the two paths are written even as "". With only StoragePath "/a" and MountPath "/b" set,
// the body part is {"storagePath":"/a","mountPath":"/b"}.
VOKT_RECORD_DEF(DatasetVersionEntry,
    VOKT_FIELD(ID, "id", codec::OmitEmpty),
    VOKT_FIELD(Version, "version", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(StoragePath, "storagePath"),
    VOKT_FIELD(MountPath, "mountPath"),
    VOKT_FIELD(CreateUser, "createUser", codec::OmitEmpty));

// Unlike the listed form of a version, this one carries a request id of its own, the creator's
// display name and both times. It is read as "latestVersionEntry" inside the answer about one
// dataset.
VOKT_RECORD_DEF(DatasetVersionDetail,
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

// The keys without OmitEmpty reach the platform even when the caller left them "", so an unset
// Name is sent as an empty name and not as a missing key. "initVersionEntry" is a plain member and
// is therefore written each time, with at least its two path keys.
VOKT_RECORD_DEF(CreateDatasetRequest,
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

// Each key is left out when empty, so a body holds just the values the caller filled; setting only
// Name to "x" gives {"name":"x"}. It follows that an empty Description and one never set produce
// the same body, as do an empty and an absent visibility list. The dataset id is not part of the
// body: ModifyDataset sends it in the query.
VOKT_RECORD_DEF(ModifyDatasetRequest,
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(VisibilityScope, "visibilityScope", codec::OmitEmpty),
    VOKT_FIELD(VisibilityUser, "visibilityUser", codec::OmitEmpty),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup", codec::OmitEmpty));

// The id of the owning dataset travels in the query, so it has no key here. An empty path is still
// written, an empty description is not.
VOKT_RECORD_DEF(CreateDatasetVersionRequest,
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(StoragePath, "storagePath"),
    VOKT_FIELD(MountPath, "mountPath"));

// DescribeDatasets spells these names out itself when it builds the query and does not go through
// this table, so a changed key has to be changed in both places.
VOKT_RECORD_DEF(DescribeDatasetsOptions,
    VOKT_FIELD(Keyword, "keyword"),
    VOKT_FIELD(StorageType, "storageType"),
    VOKT_FIELD(StorageInstances, "storageInstances"),
    VOKT_FIELD(ImportFormat, "importFormat"),
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"));

// As with the dataset options, DescribeDatasetVersions repeats these two names in its query calls.
VOKT_RECORD_DEF(DescribeDatasetVersionsOptions,
    VOKT_FIELD(PageNumber, "pageNumber"),
    VOKT_FIELD(PageSize, "pageSize"));
// clang-format on

VOKT_RECORD_DEF(CreateDatasetResponse, VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(ID, "id"));

// clang-format off
VOKT_RECORD_DEF(CreateDatasetVersionResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(ID, "id"));
// clang-format on

VOKT_RECORD_DEF(DeleteDatasetResponse, VOKT_FIELD(RequestID, "requestId"));

// Nothing of the changed dataset comes back; a caller that needs the new values has to ask with
// DescribeDataset.
VOKT_RECORD_DEF(ModifyDatasetResponse, VOKT_FIELD(RequestID, "requestId"));

// Success shows only in the absence of an error, since the answer carries no more than the request
// id.
VOKT_RECORD_DEF(DeleteDatasetVersionResponse, VOKT_FIELD(RequestID, "requestId"));

// clang-format off
VOKT_RECORD_DEF(Dataset,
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

// Datasets is optional, so check that it is present before iterating, whatever TotalCount says.
VOKT_RECORD_DEF(DescribeDatasetsResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(Datasets, "datasets"));

// The rows are the short form of a version, without times or the creator's display name. The list
// is optional here too.
VOKT_RECORD_DEF(DescribeDatasetVersionsResponse,
    VOKT_FIELD(RequestID, "requestId"),
    VOKT_FIELD(TotalCount, "totalCount"),
    VOKT_FIELD(Versions, "versions"));

// The keys both answers about one dataset start with, each always written.
#define VOKT_DATASET_ANSWER_HEAD                   \
  VOKT_FIELD(RequestID, "requestId"),              \
  VOKT_FIELD(ID, "id"),                            \
  VOKT_FIELD(Name, "name"),                        \
  VOKT_FIELD(StorageType, "storageType"),          \
  VOKT_FIELD(StorageInstance, "storageInstance"),  \
  VOKT_FIELD(ImportFormat, "importFormat"),        \
  VOKT_FIELD(Description, "description"),          \
  VOKT_FIELD(Owner, "owner"),                      \
  VOKT_FIELD(OwnerName, "ownerName"),              \
  VOKT_FIELD(VisibilityScope, "visibilityScope")

// The shared head mixes RequestID, a member of this record, with members inherited from
// DatasetProfile; that works because the macro expands to plain field entries inside each table.
// Table order sets the wire order, which puts "requestId" first although the inherited members
// precede it in the struct. The visibility lists stay outside the head because the two answers
// treat empty ones differently: here an absent list is written as null.
VOKT_RECORD_DEF(DescribeDatasetResponse,
    VOKT_DATASET_ANSWER_HEAD,
    VOKT_FIELD(VisibilityUser, "visibilityUser"),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup"),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(LatestVersionID, "latestVersionId"),
    VOKT_FIELD(LatestVersion, "latestVersion"),
    VOKT_FIELD(LatestVersionEntry, "latestVersionEntry"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

// Here an absent or empty visibility list is left out. VersionEntry is a plain member, so a
// missing "versionEntry" looks like one with empty fields, unlike the optional LatestVersionEntry
// above.
VOKT_RECORD_DEF(DescribeDatasetVersionResponse,
    VOKT_DATASET_ANSWER_HEAD,
    VOKT_FIELD(VisibilityUser, "visibilityUser", codec::OmitEmpty),
    VOKT_FIELD(VisibilityGroup, "visibilityGroup", codec::OmitEmpty),
    VOKT_FIELD(Permission, "permission"),
    VOKT_FIELD(VersionEntry, "versionEntry"),
    VOKT_FIELD(CreatedAt, "createdAt"),
    VOKT_FIELD(UpdatedAt, "updatedAt"));

#undef VOKT_DATASET_ANSWER_HEAD
// clang-format on

}  // namespace services::vokt::api::v2
