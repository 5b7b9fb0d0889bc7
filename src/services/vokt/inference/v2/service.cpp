/*
 * Builds and sends the inference-service calls in one pattern: NewActionQizRequest fixes the HTTP
 * method and action name, parameters are set from the arguments, and SendAction sends the request
 * and yields the typed result. CreateService and UpdateService attach a body in between, so the
 * body is in place before the send. The local helpers decide which optional parameters are left
 * out, while a direct SetParam marks one that is set whatever its value. No state is kept here
 * between calls.
 */
#include "services/vokt/inference/v2/service.hpp"

#include "services/vokt/action_request.hpp"

namespace services::vokt::inference::v2 {

namespace {

// An empty value leaves the name out of the request altogether, so this helper cannot send a
// parameter that is explicitly empty.
void SetIfNotEmpty(qiz::QizRequest& req, const char* name, const std::string& value) {
  if (!value.empty()) req.SetParam(name, value);
}

// Zero counts as unset, but a negative number is still sent: -1 passes the test and goes out as
// "-1".
void SetIfNotZero(qiz::QizRequest& req, const char* name, int64_t value) {
  if (value != 0) req.SetParam(name, QueryInt(value));
}

// The page, its size and the order of a list, each sent when set.
void SetPaging(qiz::QizRequest& req, int64_t pageNumber, int64_t pageSize,
               const std::string& orderBy, const std::string& order) {
  // The four tests are independent: with pageNumber 2, pageSize 0, orderBy "" and order "desc",
  // just pageNumber=2 and order=desc are set.
  SetIfNotZero(req, "pageNumber", pageNumber);
  SetIfNotZero(req, "pageSize", pageSize);
  SetIfNotEmpty(req, "orderBy", orderBy);
  SetIfNotEmpty(req, "order", order);
}

}  // namespace

util::Result<CreateServiceResult> CreateService(const qiz::Client& cli,
                                                const std::shared_ptr<qiz::Body>& body,
                                                const std::string& clientToken) {
  auto req = NewActionQizRequest("POST", "CreateService");
  // Sent also when empty, then as the bare key.
  req.SetParam("clientToken", clientToken);
  // A body that cannot be attached ends the call here with that error, before anything is sent.
  VOKT_TRY(AttachBody(req, body));
  return SendAction<CreateServiceResult>(cli, req);
}

util::Result<ListServiceResult> ListService(const qiz::Client& cli, const ListServiceArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeServices");
  SetPaging(req, args.PageNumber, args.PageSize, args.OrderBy, args.Order);
  return SendAction<ListServiceResult>(cli, req);
}

util::Result<ListServiceStatsResult> ListServiceStats(const qiz::Client& cli,
                                                      const ListServiceStatsArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeServiceStatus");
  // With an empty ServiceId the request carries no parameter at all.
  SetIfNotEmpty(req, "serviceId", args.ServiceId);
  return SendAction<ListServiceStatsResult>(cli, req);
}

util::Result<ServiceDetailsResult> ServiceDetails(const qiz::Client& cli,
                                                  const ServiceDetailsArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeService");
  req.SetParam("serviceId", args.ServiceId);
  return SendAction<ServiceDetailsResult>(cli, req);
}

util::Result<UpdateServiceResult> UpdateService(const qiz::Client& cli,
                                                const std::shared_ptr<qiz::Body>& body,
                                                const UpdateServiceArgs& args) {
  auto req = NewActionQizRequest("POST", "ModifyService");
  req.SetParam("serviceId", args.ServiceId);
  // An empty Description is indistinguishable from one that was not given, so this parameter
  // cannot carry an empty text.
  SetIfNotEmpty(req, "description", args.Description);
  VOKT_TRY(AttachBody(req, body));
  return SendAction<UpdateServiceResult>(cli, req);
}

util::Result<ScaleServiceResult> ScaleService(const qiz::Client& cli,
                                              const ScaleServiceArgs& args) {
  auto req = NewActionQizRequest("POST", "ModifyServiceReplicas");
  req.SetParam("serviceId", args.ServiceId);
  // Set directly because SetIfNotZero would drop an InstanceCount of 0, and the request would then
  // name no count.
  req.SetParam("instanceCount", QueryInt(args.InstanceCount));
  return SendAction<ScaleServiceResult>(cli, req);
}

util::Result<PubAccessResult> PubAccess(const qiz::Client& cli, const PubAccessArgs& args) {
  auto req = NewActionQizRequest("POST", "ModifyServiceNetConfig");
  req.SetParam("serviceId", args.ServiceId);
  // Both values must be sent, as false is a setting too. The eip below does not depend on it and
  // goes out even with PublicAccess false.
  req.SetParam("publicAccess", QueryBool(args.PublicAccess));
  SetIfNotEmpty(req, "eip", args.Eip);
  return SendAction<PubAccessResult>(cli, req);
}

util::Result<ListChangeResult> ListChange(const qiz::Client& cli, const ListChangeArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeServiceChangelogs");
  req.SetParam("serviceId", args.ServiceId);
  SetPaging(req, args.PageNumber, args.PageSize, args.OrderBy, args.Order);
  // A ChangeType of 0 leaves the list unfiltered by type, so 0 itself cannot be asked for.
  SetIfNotZero(req, "changeType", args.ChangeType);
  return SendAction<ListChangeResult>(cli, req);
}

util::Result<ChangeDetailResult> ChangeDetail(const qiz::Client& cli,
                                              const ChangeDetailArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeServiceChangelog");
  req.SetParam("changeId", args.ChangeId);
  return SendAction<ChangeDetailResult>(cli, req);
}

util::Result<DeleteServiceResult> DeleteService(const qiz::Client& cli,
                                                const DeleteServiceArgs& args) {
  auto req = NewActionQizRequest("POST", "DeleteService");
  req.SetParam("serviceId", args.ServiceId);
  return SendAction<DeleteServiceResult>(cli, req);
}

}  // namespace services::vokt::inference::v2
