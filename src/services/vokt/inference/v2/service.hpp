// The request functions of the inference-service API that act on services: one action-style
// request each, sent through any request-core client. CreateService and UpdateService take the
// body already encoded (Client's methods encode the ServiceConf); the others take the argument
// record.
//
// Every request goes to "/" with the header "version: v2". Errors come back unwrapped: the
// sender's, the service error of a failed status, or the decoding error of the answer. No
// argument is checked. Booleans travel as "true"/"false", integers in decimal.
#pragma once

#include <memory>
#include <string>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/error.hpp"

namespace services::vokt::inference::v2 {

// POST "CreateService"; "clientToken" always (bare when empty); body: ServiceConf.
util::Result<CreateServiceResult> CreateService(const qiz::Client& cli,
                                                const std::shared_ptr<qiz::Body>& body,
                                                const std::string& clientToken);
// GET "DescribeServices"; "pageNumber", "pageSize" when not 0; "orderBy", "order" when not
// empty. Source is never sent.
util::Result<ListServiceResult> ListService(const qiz::Client& cli, const ListServiceArgs& args);
// GET "DescribeServiceStatus"; "serviceId" when not empty.
util::Result<ListServiceStatsResult> ListServiceStats(const qiz::Client& cli,
                                                      const ListServiceStatsArgs& args);
// GET "DescribeService"; "serviceId" always.
util::Result<ServiceDetailsResult> ServiceDetails(const qiz::Client& cli,
                                                  const ServiceDetailsArgs& args);
// POST "ModifyService"; "serviceId" always, "description" when not empty. The body is sent as
// given: args.ServiceConf is not looked at here.
util::Result<UpdateServiceResult> UpdateService(const qiz::Client& cli,
                                                const std::shared_ptr<qiz::Body>& body,
                                                const UpdateServiceArgs& args);
// POST "ModifyServiceReplicas"; "serviceId" and "instanceCount" always (also 0).
util::Result<ScaleServiceResult> ScaleService(const qiz::Client& cli, const ScaleServiceArgs& args);
// POST "ModifyServiceNetConfig"; "serviceId" and "publicAccess" always, "eip" when not empty.
util::Result<PubAccessResult> PubAccess(const qiz::Client& cli, const PubAccessArgs& args);
// GET "DescribeServiceChangelogs"; "serviceId" always; "pageNumber", "pageSize" when not 0;
// "orderBy", "order" when not empty; "changeType" when not 0.
util::Result<ListChangeResult> ListChange(const qiz::Client& cli, const ListChangeArgs& args);
// GET "DescribeServiceChangelog"; "changeId" always.
util::Result<ChangeDetailResult> ChangeDetail(const qiz::Client& cli, const ChangeDetailArgs& args);
// POST "DeleteService"; "serviceId" always.
util::Result<DeleteServiceResult> DeleteService(const qiz::Client& cli,
                                                const DeleteServiceArgs& args);

}  // namespace services::vokt::inference::v2
