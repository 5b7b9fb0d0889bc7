// The request functions of the development-instance API: one action-style request each, sent
// through any request-core client. The four operations with a body take it already encoded
// (Client's methods encode the argument record); the others take the argument record.
//
// Every request goes to "/" with the header "version: v2". Errors come back unwrapped: the
// sender's, the service error of a failed status, or the decoding error of the answer. No
// argument is checked.
#pragma once

#include <memory>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/vokt/dev/records.hpp"
#include "util/error.hpp"

namespace services::vokt::dev {

// POST "CreateDevInstance"; body: CreateDevInstanceArgs.
util::Result<CreateDevInstanceResult> CreateDevInstance(const qiz::Client& cli,
                                                        const std::shared_ptr<qiz::Body>& body);
// POST "ModifyDevInstance"; body: the whole CreateDevInstanceArgs, the instance named by "id".
util::Result<CreateDevInstanceResult> UpdateDevInstance(const qiz::Client& cli,
                                                        const std::shared_ptr<qiz::Body>& body);
// GET "DescribeDevInstances". "pageNumber", "pageSize" when not 0; "queryKey", "queryVal",
// "queueName", "resourcePoolId" when not empty; "onlyMyDevs=true" when set; "status",
// "orderBy", "order" when not empty.
util::Result<ListDevInstanceResult> ListDevInstance(const qiz::Client& cli,
                                                    const ListDevInstanceArgs& args);
// GET "DescribeDevInstance"; "devInstanceId" always.
util::Result<QueryDevInstanceDetailResult> QueryDevInstanceDetail(
    const qiz::Client& cli, const QueryDevInstanceDetailArgs& args);
// POST "StartDevInstance"; "devInstanceId" always.
util::Result<StartDevInstanceResult> StartDevInstance(const qiz::Client& cli,
                                                      const StartDevInstanceArgs& args);
// POST "StopDevInstance"; "devInstanceId" always.
util::Result<StopDevInstanceResult> StopDevInstance(const qiz::Client& cli,
                                                    const StopDevInstanceArgs& args);
// POST "DeleteDevInstance"; "devInstanceId" always.
util::Result<DeleteDevInstanceResult> DeleteDevInstance(const qiz::Client& cli,
                                                        const DeleteDevInstanceArgs& args);
// POST "TimedStopDevInstance"; body: TimedStopDevInstanceArgs.
util::Result<TimedStopDevInstanceResult> TimedStopDevInstance(
    const qiz::Client& cli, const std::shared_ptr<qiz::Body>& body);
// GET "DescribeDevInstanceEvents". "pageNumber", "pageSize" when not 0; "devInstanceId",
// "startTime", "endTime", "eventType", "message" when not empty.
util::Result<ListDevInstanceEventResult> ListDevInstanceEvent(const qiz::Client& cli,
                                                              const ListDevInstanceEventArgs& args);
// POST "CreateDevInstanceImagePackJob"; body: CreateDevInstanceImagePackJobArgs.
util::Result<CreateDevInstanceImagePackJobResult> CreateDevInstanceImagePackJob(
    const qiz::Client& cli, const std::shared_ptr<qiz::Body>& body);
// GET "DescribeDevInstanceImagePackJob"; "imagePackJobId" and "devInstanceId" always.
util::Result<DevInstanceImagePackJobDetailResult> DevInstanceImagePackJobDetail(
    const qiz::Client& cli, const DevInstanceImagePackJobDetailArgs& args);

}  // namespace services::vokt::dev
