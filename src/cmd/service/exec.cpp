/*
 * Opens a terminal in one instance of a service in two steps: an API action returns a WebSocket
 * URL, then connectWebSocket takes over with it. The Run callback puts the positional argument
 * beside the parsed flags, and runExec validates them, builds the JSON body, sends it and connects
 * only after the reply has passed its checks. One context is passed to both the request and the
 * session.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/websocket/websocket.hpp"
#include "qiz/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// The web-terminal request, keys in byte order.
struct webTerminalRequestBody {
  int32_t handshakeTimeoutSecond = 0;
  std::string instanceId;
  int32_t pingTimeoutSecond = 0;
  // The queue and the two pool fields are left out of the JSON when empty; the ids and the time
  // limits are sent every time.
  std::string queue;
  std::string resourcePoolId;
  std::string resourcePoolType;
  std::string serviceId;
};
// clang-format off
VOKT_RECORD(webTerminalRequestBody,
    VOKT_FIELD(handshakeTimeoutSecond, "handshakeTimeoutSecond"),
    VOKT_FIELD(instanceId, "instanceId"),
    VOKT_FIELD(pingTimeoutSecond, "pingTimeoutSecond"),
    VOKT_FIELD(queue, "queue", codec::OmitEmpty),
    VOKT_FIELD(resourcePoolId, "resourcePoolId", codec::OmitEmpty),
    VOKT_FIELD(resourcePoolType, "resourcePoolType", codec::OmitEmpty),
    VOKT_FIELD(serviceId, "serviceId"));
// clang-format on

struct webTerminalAPIResult {
  std::string webTerminalUrl;  // carries the session's access token: never printed
  std::string code;
  std::string message;
  std::string requestId;
};
// clang-format off
VOKT_RECORD(webTerminalAPIResult,
    VOKT_FIELD(webTerminalUrl, "webTerminalUrl"),
    VOKT_FIELD(code, "code"),
    VOKT_FIELD(message, "message"),
    VOKT_FIELD(requestId, "requestId"));
// clang-format on

struct ExecOptions {
  std::string serviceID;
  std::string instanceID;
  std::string resourcePoolID;
  std::string queue;
  std::string resourcePoolType;
  // The defaults 30 and 900 are repeated in the flag registrations and their help texts, so a
  // change has to be made in all of those places.
  int32_t handshakeTimeoutSecond = 30;
  int32_t pingTimeoutSecond = 900;
};

util::Status runExec(Context& c, const ExecOptions& o, cli::Io& io, const util::Context& ctx) {
  if (o.instanceID.empty()) return util::Fail("--instance-id/-i is required");
  // Trimming serves the test alone: an id of blanks is refused, while " abc " is sent with its
  // spaces.
  if (util::TrimSpace(o.serviceID).empty()) return util::Fail("serviceID is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());

  // The two time limits are the platform's: nothing here waits on them.
  const webTerminalRequestBody params{.handshakeTimeoutSecond = o.handshakeTimeoutSecond,
                                      .instanceId = o.instanceID,
                                      .pingTimeoutSecond = o.pingTimeoutSecond,
                                      .queue = o.queue,
                                      .resourcePoolId = o.resourcePoolID,
                                      .resourcePoolType = o.resourcePoolType,
                                      .serviceId = o.serviceID};
  VOKT_ASSIGN_OR_RETURN(auto body, jsonRequestBody(params, "request params"));

  qiz::QizRequest req;
  prepareActionRequest(req, "DescribeServiceWebterminal", body, ctx);
  qiz::QizResponse resp;
  // Failures are told apart in order: no usable exchange, a body that does not parse, then an
  // error code inside a parsed body. A reply without a URL fails as well, so the connection is
  // never tried with an empty address.
  VOKT_TRY(client.GetQizClient()->SendRequest(req, resp), "failed to get WebTerminal URL");
  webTerminalAPIResult out;
  VOKT_TRY(resp.ParseJsonBody(out), "failed to parse WebTerminal response");
  VOKT_TRY(cmd::checkAPIErr(out.code, out.message, out.requestId));
  if (out.webTerminalUrl.empty()) return util::Fail("failed to get WebTerminal URL");

  io.out << fmt::format("Connecting to {}...\n", o.instanceID);
  // Flushed so that the notice is out before the terminal session starts.
  io.out.flush();
  return websocket::connectWebSocket(out.webTerminalUrl, ctx);
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceExecCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("exec <serviceID>",
                                            "进入服务容器终端 (DescribeServiceWebterminal)");
  cmd->Long = "获取推理服务指定实例的 WebTerminal 地址并通过 WebSocket 连接";
  cmd->Args = cli::ExactArgs(1);
  auto& o = cmd->Options<ExecOptions>();
  auto& f = cmd->Flags();
  f.String("instance-id", 'i', "", "实例 ID（必填）", &o.instanceID);
  f.String("resource-pool-id", 'p', "", "资源池 ID", &o.resourcePoolID);
  f.String("queue", 'q', "", "队列名称或 ID", &o.queue);
  f.String("resource-pool-type", 0, "", "资源池类型", &o.resourcePoolType);
  f.Int32("handshake-timeout-second", 0, 30, "建连超时（秒），默认 30", &o.handshakeTimeoutSecond);
  f.Int32("ping-timeout-second", 0, 900, "心跳超时（秒），默认 900", &o.pingTimeoutSecond);
  // ExactArgs(1) is what makes args[0] valid here. Both captures are references, so the Context
  // and the options must outlive the command's run.
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.serviceID = rc.args[0];
    return runExec(c, o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::service
