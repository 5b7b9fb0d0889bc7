// The check of a reply's own error code, for the development-instance and inference-service
// replies that carry one beside their HTTP status.
//
//   // the command context's client over the profile read afresh
//   VOKT_ASSIGN_OR_RETURN(auto client, ctx.Dev());
//   VOKT_ASSIGN_OR_RETURN(auto res, client.StopDevInstance({.DevInstanceId = id}),
//                         "failed to stop dev");
//   VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
#pragma once

#include <string_view>

#include "util/error.hpp"

namespace vokt::cmd {

// A reply below status 400 whose body carries a non-empty code is a failure:
// "API error: code=<code> message=<message> requestId=<requestId>".
util::Status checkAPIErr(std::string_view code, std::string_view message,
                         std::string_view requestId);

}  // namespace vokt::cmd
