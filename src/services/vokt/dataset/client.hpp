// The dataset binding: datasets (named collections of training data in one of the platform's
// storage services, with user and group access) and their versions. Nine action-style
// operations, each one request through DefaultClient on path "/" with the header
// "version: v2" and the query parameter "action".
//
//   auto ds = dataset::NewClient(ak, sk, endpoint, fixed);
//   auto page = (*ds)->DescribeDatasets({.Keyword = "imagenet", .PageNumber = 1, .PageSize = 20});
//
// The operations check no argument themselves: an empty dataset or version id is left out of
// the query and the platform judges the request. Each returns the decoded answer or the error
// unchanged: the body's encoding error, the send error, the QizServiceError of a status of 400
// or more, or the decoder's error for a body that is empty, not JSON or does not fit.
#pragma once

#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "services/vokt/api/v2/dataset.hpp"
#include "services/vokt/client/client.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

namespace services::vokt::dataset {

namespace api = services::vokt::api::v2;

// The dataset client: the three-client holder. Operations do not change it; SetQizClient does,
// without synchronisation, so it must not overlap with operations of the same client.
struct Client : client::Client {
  // DefaultClient, the sender of every operation.
  std::shared_ptr<qiz::QizClient> GetQizClient() const { return DefaultClient; }
  void SetQizClient(std::shared_ptr<qiz::QizClient> c) { DefaultClient = std::move(c); }

  // POST "CreateDataset" with the record as the body.
  util::Result<api::CreateDatasetResponse> CreateDataset(
      const api::CreateDatasetRequest& request) const;
  // POST "DeleteDataset"; query "datasetId".
  util::Result<api::DeleteDatasetResponse> DeleteDataset(const std::string& datasetID) const;
  // POST "ModifyDataset"; query "datasetId"; the record as the body.
  util::Result<api::ModifyDatasetResponse> ModifyDataset(
      const std::string& datasetID, const api::ModifyDatasetRequest& request) const;
  // GET "DescribeDataset"; query "datasetId".
  util::Result<api::DescribeDatasetResponse> DescribeDataset(const std::string& datasetID) const;
  // GET "DescribeDatasets"; query "keyword", "storageType", "storageInstances", "importFormat"
  // (each only when non-empty), "pageNumber" and "pageSize" (always, in decimal).
  util::Result<api::DescribeDatasetsResponse> DescribeDatasets(
      const api::DescribeDatasetsOptions& options) const;
  // POST "CreateDatasetVersion"; query "datasetId"; the record as the body.
  util::Result<api::CreateDatasetVersionResponse> CreateDatasetVersion(
      const std::string& datasetID, const api::CreateDatasetVersionRequest& request) const;
  // POST "DeleteDatasetVersion"; query "datasetId", "versionId".
  util::Result<api::DeleteDatasetVersionResponse> DeleteDatasetVersion(
      const std::string& datasetID, const std::string& versionID) const;
  // GET "DescribeDatasetVersion"; query "datasetId", "versionId".
  util::Result<api::DescribeDatasetVersionResponse> DescribeDatasetVersion(
      const std::string& datasetID, const std::string& versionID) const;
  // GET "DescribeDatasetVersions"; query "datasetId" (when non-empty), "pageNumber" and
  // "pageSize" (always, in decimal).
  util::Result<api::DescribeDatasetVersionsResponse> DescribeDatasetVersions(
      const std::string& datasetID, const api::DescribeDatasetVersionsOptions& options) const;
};

// Builds the platform's three-client holder (client::NewClient: an empty endpoint sends to the
// global endpoint; empty keys are refused with its messages) and the dataset client over it.
util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed);

}  // namespace services::vokt::dataset
