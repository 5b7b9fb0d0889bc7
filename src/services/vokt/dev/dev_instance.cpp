/*
 * Turns each operation into one request, made of a method, an action name and either an encoded
 * body or query parameters, and sends it with SendAction. WithBody and ById cover the two common
 * shapes; the list, event and image-pack detail functions build their query themselves. The
 * template argument R names the record that the answer is decoded into, so it must match the
 * action. The request is a local of each call, and nothing is kept between calls.
 */
#include "services/vokt/dev/dev_instance.hpp"

#include <string>

#include "services/vokt/action_request.hpp"

namespace services::vokt::dev {

namespace {

// Leaves an empty value out of the query altogether, so the platform sees a missing parameter and
// not an empty one.
void SetIfNotEmpty(qiz::QizRequest& req, const char* name, const std::string& value) {
  if (!value.empty()) req.SetParam(name, value);
}

// Zero stands for "not set" and cannot be sent: PageNumber = 0 adds nothing, while 2 adds "2".
// Only zero is filtered, so a negative number goes out as it is.
void SetIfNotZero(qiz::QizRequest& req, const char* name, int64_t value) {
  if (value != 0) req.SetParam(name, QueryInt(value));
}

// R cannot be deduced from the arguments, so each caller names it.
template <class R>
util::Result<R> WithBody(const qiz::Client& cli, const char* action,
                         const std::shared_ptr<qiz::Body>& body) {
  auto req = NewActionQizRequest("POST", action);
  // The body has to be attached before the send; an error here returns at once and no request goes
  // out.
  VOKT_TRY(AttachBody(req, body));
  return SendAction<R>(cli, req);
}

// Serves the operations whose only parameter is the instance id; method and action are free
// because the detail query uses GET and start, stop and delete use POST.
template <class R>
util::Result<R> ById(const qiz::Client& cli, const char* method, const char* action,
                     const std::string& devInstanceId) {
  auto req = NewActionQizRequest(method, action);
  // Set without a test, so an empty id still travels as an empty "devInstanceId" and the platform
  // judges it.
  req.SetParam("devInstanceId", devInstanceId);
  return SendAction<R>(cli, req);
}

}  // namespace

util::Result<CreateDevInstanceResult> CreateDevInstance(const qiz::Client& cli,
                                                        const std::shared_ptr<qiz::Body>& body) {
  return WithBody<CreateDevInstanceResult>(cli, "CreateDevInstance", body);
}

util::Result<CreateDevInstanceResult> UpdateDevInstance(const qiz::Client& cli,
                                                        const std::shared_ptr<qiz::Body>& body) {
  // The action is "ModifyDevInstance", unlike the function's name; the answer has the same shape
  // as that of a create.
  return WithBody<CreateDevInstanceResult>(cli, "ModifyDevInstance", body);
}

util::Result<ListDevInstanceResult> ListDevInstance(const qiz::Client& cli,
                                                    const ListDevInstanceArgs& args) {
  // The parameter names are spelled out here and do not come from the field table of
  // ListDevInstanceArgs, so a key changed there leaves this query as it was.
  auto req = NewActionQizRequest("GET", "DescribeDevInstances");
  SetIfNotZero(req, "pageNumber", args.PageNumber);
  SetIfNotZero(req, "pageSize", args.PageSize);
  SetIfNotEmpty(req, "queryKey", args.QueryKey);
  SetIfNotEmpty(req, "queryVal", args.QueryVal);
  SetIfNotEmpty(req, "queueName", args.QueueName);
  SetIfNotEmpty(req, "resourcePoolId", args.ResourcePoolId);
  // A false flag is left out, so the query never carries "onlyMyDevs=false".
  if (args.OnlyMyDevs) req.SetParam("onlyMyDevs", QueryBool(true));
  SetIfNotEmpty(req, "status", args.Status);
  SetIfNotEmpty(req, "orderBy", args.OrderBy);
  SetIfNotEmpty(req, "order", args.Order);
  return SendAction<ListDevInstanceResult>(cli, req);
}

util::Result<QueryDevInstanceDetailResult> QueryDevInstanceDetail(
    const qiz::Client& cli, const QueryDevInstanceDetailArgs& args) {
  return ById<QueryDevInstanceDetailResult>(cli, "GET", "DescribeDevInstance", args.DevInstanceId);
}

util::Result<StartDevInstanceResult> StartDevInstance(const qiz::Client& cli,
                                                      const StartDevInstanceArgs& args) {
  return ById<StartDevInstanceResult>(cli, "POST", "StartDevInstance", args.DevInstanceId);
}

util::Result<StopDevInstanceResult> StopDevInstance(const qiz::Client& cli,
                                                    const StopDevInstanceArgs& args) {
  return ById<StopDevInstanceResult>(cli, "POST", "StopDevInstance", args.DevInstanceId);
}

util::Result<DeleteDevInstanceResult> DeleteDevInstance(const qiz::Client& cli,
                                                        const DeleteDevInstanceArgs& args) {
  return ById<DeleteDevInstanceResult>(cli, "POST", "DeleteDevInstance", args.DevInstanceId);
}

util::Result<TimedStopDevInstanceResult> TimedStopDevInstance(
    const qiz::Client& cli, const std::shared_ptr<qiz::Body>& body) {
  return WithBody<TimedStopDevInstanceResult>(cli, "TimedStopDevInstance", body);
}

util::Result<ListDevInstanceEventResult> ListDevInstanceEvent(
    const qiz::Client& cli, const ListDevInstanceEventArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeDevInstanceEvents");
  SetIfNotZero(req, "pageNumber", args.PageNumber);
  SetIfNotZero(req, "pageSize", args.PageSize);
  // Unlike the other operations, an empty instance id is left out here.
  SetIfNotEmpty(req, "devInstanceId", args.DevInstanceId);
  // The times are passed on as the caller's text, with no parsing and no check that the start
  // comes before the end.
  SetIfNotEmpty(req, "startTime", args.StartTime);
  SetIfNotEmpty(req, "endTime", args.EndTime);
  SetIfNotEmpty(req, "eventType", args.EventType);
  SetIfNotEmpty(req, "message", args.Message);
  return SendAction<ListDevInstanceEventResult>(cli, req);
}

util::Result<CreateDevInstanceImagePackJobResult> CreateDevInstanceImagePackJob(
    const qiz::Client& cli, const std::shared_ptr<qiz::Body>& body) {
  return WithBody<CreateDevInstanceImagePackJobResult>(cli, "CreateDevInstanceImagePackJob", body);
}

util::Result<DevInstanceImagePackJobDetailResult> DevInstanceImagePackJobDetail(
    const qiz::Client& cli, const DevInstanceImagePackJobDetailArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeDevInstanceImagePackJob");
  // Both ids are sent even when empty, unlike the filters of the list operations.
  req.SetParam("imagePackJobId", args.ImagePackJobId);
  req.SetParam("devInstanceId", args.DevInstanceId);
  return SendAction<DevInstanceImagePackJobDetailResult>(cli, req);
}

}  // namespace services::vokt::dev
