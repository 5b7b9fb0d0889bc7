// The service command group: inference services created, changed, inspected, followed and
// removed through the platform's action-style inference API.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "cmd/shared/id_command.hpp"
#include "codec/json.hpp"
#include "qiz/client.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::service {

namespace api = services::vokt::inference::v2;

// ---- Group and shared pieces -------------------------------------------------------------------

std::unique_ptr<cli::Command> NewServiceCommand(Context& c);

// `params` as the JSON body of an action or update: "failed to marshal <what>: <reason>" when it
// does not encode.
template <class T>
util::Result<std::shared_ptr<qiz::Body>> jsonRequestBody(const T& params, std::string_view what) {
  auto bytes = codec::json::Encode(params);
  if (!bytes) return util::Failf("failed to marshal {}: {}", what, bytes.error().message());
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromBytes(std::move(*bytes)),
                        "failed to build request body");
  return body;
}

// Fills `req` as a POST of the platform action `action` carrying `body` (the action path, the
// API version header and the action parameter), for the commands that call an action the
// client has no method for; `ctx` ends the request under way.
void prepareActionRequest(qiz::QizRequest& req, std::string_view action,
                          const std::shared_ptr<qiz::Body>& body,
                          const std::optional<util::Context>& ctx);

// The word of a service status code, or the code in decimal.
std::string serviceStatusText(int32_t code);

// Every non-empty registry password of the document replaced by "******", for printing.
void maskPasswords(api::ServiceConf& conf);
// Whether the document carries a registry password (its export file is then private).
bool hasPassword(const api::ServiceConf& conf);
// A JSON-like text with the text value of every "password" key (any case) replaced by
// "******"; everything else stays byte for byte as it was.
std::string maskPasswordsInText(std::string_view text);

// ---- Subcommands -------------------------------------------------------------------------------

// The subcommands. Each keeps its flags and its arguments in an options record of its own and
// runs a function of the context, that record and the streams. The inference client is
// c.Inference(), over the profile read afresh (an empty endpoint falls back to the platform's
// global endpoint).

// The record of a command whose one argument is the service id and that has no flags.
struct ServiceIdOptions {
  std::string serviceID;
};

// A command that takes exactly the service id, which it copies into the `serviceID` field of its
// Options record before it runs `run`; the caller binds its flags into cmd->Options<Options>().
template <class Options>
std::unique_ptr<cli::Command> newServiceIdCommand(Context& c, const char* use,
                                                  const char* shortHelp, const char* longHelp,
                                                  util::Status (*run)(Context&, const Options&,
                                                                      cli::Io&)) {
  auto cmd = NewIdCmd(c, use, shortHelp, &Options::serviceID, run);
  if (longHelp != nullptr) cmd->Long = longHelp;
  return cmd;
}

std::unique_ptr<cli::Command> NewServiceTemplateCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceCreateCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceListCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceGetCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceUpdateCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceDeleteCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceScaleCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceNetConfigCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceRestartCmd(Context& c);
std::unique_ptr<cli::Command> NewServicePodsCmd(Context& c);
std::unique_ptr<cli::Command> NewServicePodGroupsCmd(Context& c);
std::unique_ptr<cli::Command> NewServicePodDeleteCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceDisablePodCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceChangelogCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceExportCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceExecCmd(Context& c);
std::unique_ptr<cli::Command> NewServiceLogsCmd(Context& c);

// ---- Create: the two value languages of the list flags ----------------------------------------

// One --ports value: "name=HTTP,port=8000[,protocol=TCP]".
util::Result<api::PortConf> parseServicePortSpec(std::string_view value);
// One --volumns value: "type=tzq,source=/mnt,mount=/workspace[,name=..][,read-only=true]..."; the
// volume and the first container's mount of it.
util::Result<std::pair<api::VolumnConf, api::VolumnMountConf>> parseServiceVolumnSpec(
    std::string_view value);

// The JSON starting document written by `service template` (two-space indentation, no final
// line break) and the commented YAML one (ending in a line break).
const std::string& serviceCreateTemplateJSON();
extern const char* const serviceCreateTemplateYAML;

// ---- Logs -------------------------------------------------------------------------------------

// What follow mode waits and reads the clock with; tests replace them to run rounds without
// real pauses.
struct followTiming {
  std::chrono::milliseconds poll{5000};   // after a successful round
  std::chrono::milliseconds retry{2000};  // after a failed request
  // Waits d or until ctx is done; false when ctx ended the wait.
  std::function<bool(std::chrono::milliseconds d, const util::Context& ctx)> wait;
  // The current time as Unix seconds.
  std::function<int64_t()> now;
};
followTiming defaultFollowTiming();

// The flags of `service logs`, its argument and the timing of follow mode.
struct ServiceLogsOptions {
  std::string serviceID;
  std::string instanceID;
  std::string startTime;
  std::string endTime;
  int32_t maxLines = 100;
  std::string marker;
  bool follow = false;
  std::string container;
  std::string namespace_;

  followTiming timing = defaultFollowTiming();
};

// What follow mode moves from round to round: the time range of the next request and the marker
// of the next page within it. It starts as the flags give it.
struct LogsWindow {
  std::string startTime;
  std::string endTime;
  std::string marker;
};

// One page of logs, or with --follow the rounds until ctx is done.
util::Status runLogs(Context& c, const ServiceLogsOptions& o, cli::Io& io,
                     const util::Context& ctx);
// The rounds of follow mode until ctx is done; never fails. `window` is left where the last
// round moved it.
util::Status followLogs(const ServiceLogsOptions& o, LogsWindow& window, const util::Context& ctx,
                        cli::Io& io, const qiz::Client& core);

// RFC 3339 in UTC with whole seconds: "2026-03-20T01:40:35Z".
std::string formatUTCRFC3339(int64_t unixSeconds);

}  // namespace vokt::cmd::service
