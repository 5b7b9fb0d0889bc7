/*
 * Turns each dataset operation into one action request and decodes the answer into the record for
 * that operation. Every method follows the same path: Action prepares a builder on the client's
 * connection, the method adds ids, filters or a body, and DoRequest sends it and returns the
 * record or the error. Ids and filters travel in the query, and only creating and modifying calls
 * carry a body. The methods are const and keep nothing between calls.
 */
#include "services/vokt/dataset/client.hpp"

namespace services::vokt::dataset {

namespace {

// Dataset and version ids are sent only when given; the platform judges a request without one.
qiz::RequestBuilder Action(const Client& c, const char* method, const char* action) {
  return client::NewActionRequest(c.GetQizClient(), method, action);
}

}  // namespace

util::Result<api::CreateDatasetResponse> Client::CreateDataset(
    const api::CreateDatasetRequest& request) const {
  auto b = Action(*this, "POST", "CreateDataset");
  // The With calls change b in place, so their return value can be dropped and b itself is run
  // afterwards.
  b.WithBody(request);
  return client::DoRequest<api::CreateDatasetResponse>(b);
}

util::Result<api::DeleteDatasetResponse> Client::DeleteDataset(const std::string& datasetID) const {
  auto b = Action(*this, "POST", "DeleteDataset");
  // The deletion is a POST without a body; the id in the query is its only input.
  b.WithQueryParamFilter("datasetId", datasetID);
  return client::DoRequest<api::DeleteDatasetResponse>(b);
}

util::Result<api::ModifyDatasetResponse> Client::ModifyDataset(
    const std::string& datasetID, const api::ModifyDatasetRequest& request) const {
  auto b = Action(*this, "POST", "ModifyDataset");
  // The id names the dataset in the query while the body carries the new values, since
  // ModifyDatasetRequest has no id field.
  b.WithQueryParamFilter("datasetId", datasetID).WithBody(request);
  return client::DoRequest<api::ModifyDatasetResponse>(b);
}

util::Result<api::DescribeDatasetResponse> Client::DescribeDataset(
    const std::string& datasetID) const {
  auto b = Action(*this, "GET", "DescribeDataset");
  b.WithQueryParamFilter("datasetId", datasetID);
  return client::DoRequest<api::DescribeDatasetResponse>(b);
}

util::Result<api::DescribeDatasetsResponse> Client::DescribeDatasets(
    const api::DescribeDatasetsOptions& options) const {
  auto b = Action(*this, "GET", "DescribeDatasets");
  // The text filters drop out when empty. The page values are turned into text first, and the text
  // of a number is never empty, so they are sent each time: default options give pageNumber=0 and
  // pageSize=0 and nothing else besides the action.
  b.WithQueryParamFilter("keyword", options.Keyword)
      .WithQueryParamFilter("storageType", options.StorageType)
      .WithQueryParamFilter("storageInstances", options.StorageInstances)
      .WithQueryParamFilter("importFormat", options.ImportFormat)
      .WithQueryParamFilter("pageNumber", std::to_string(options.PageNumber))
      .WithQueryParamFilter("pageSize", std::to_string(options.PageSize));
  return client::DoRequest<api::DescribeDatasetsResponse>(b);
}

util::Result<api::CreateDatasetVersionResponse> Client::CreateDatasetVersion(
    const std::string& datasetID, const api::CreateDatasetVersionRequest& request) const {
  auto b = Action(*this, "POST", "CreateDatasetVersion");
  // The new version's id comes back in the answer; the request has no field for it.
  b.WithQueryParamFilter("datasetId", datasetID).WithBody(request);
  return client::DoRequest<api::CreateDatasetVersionResponse>(b);
}

util::Result<api::DeleteDatasetVersionResponse> Client::DeleteDatasetVersion(
    const std::string& datasetID, const std::string& versionID) const {
  auto b = Action(*this, "POST", "DeleteDatasetVersion");
  // Each id is filtered on its own, so an empty versionID still leaves "datasetId" in the query.
  b.WithQueryParamFilter("datasetId", datasetID).WithQueryParamFilter("versionId", versionID);
  return client::DoRequest<api::DeleteDatasetVersionResponse>(b);
}

util::Result<api::DescribeDatasetVersionResponse> Client::DescribeDatasetVersion(
    const std::string& datasetID, const std::string& versionID) const {
  auto b = Action(*this, "GET", "DescribeDatasetVersion");
  // The same pair of ids as for deleting a version, but sent with GET, and the answer holds the
  // dataset's own fields next to the version.
  b.WithQueryParamFilter("datasetId", datasetID).WithQueryParamFilter("versionId", versionID);
  return client::DoRequest<api::DescribeDatasetVersionResponse>(b);
}

util::Result<api::DescribeDatasetVersionsResponse> Client::DescribeDatasetVersions(
    const std::string& datasetID, const api::DescribeDatasetVersionsOptions& options) const {
  auto b = Action(*this, "GET", "DescribeDatasetVersions");
  // As in DescribeDatasets, page values of 0 are sent as "0", while an empty datasetID is left
  // out.
  b.WithQueryParamFilter("datasetId", datasetID)
      .WithQueryParamFilter("pageNumber", std::to_string(options.PageNumber))
      .WithQueryParamFilter("pageSize", std::to_string(options.PageSize));
  return client::DoRequest<api::DescribeDatasetVersionsResponse>(b);
}

util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed) {
  // The template creates an empty family client and moves the finished holder into its base part,
  // so Client has to derive from client::Client and be default-constructible. A failure while
  // building the holder returns before any family client exists.
  return client::NewFamilyClient<Client>(accessKeyId, secretKey, endpoint, fixed);
}

}  // namespace services::vokt::dataset
