// The web-terminal client: joins the user's console to a shell in a container over WebSocket.
//
// The console is put into raw mode, keystrokes go to the remote side as text frames (a 0x00 byte
// followed by what one read returned), every data frame from the remote side goes to the output
// unchanged (a message of any size, written in pieces as it arrives), a keep-alive frame of three
// 0x00 bytes goes out every 30 s, and the console is restored however the exchange ends. An
// interrupt or terminate signal (or the cancellation of the given context) sends a normal close
// (status 1000) and ends the exchange after at most a second of grace. Pasting "exit" and a line
// end in one piece ends it too.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>

#include "util/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::websocket {

struct SessionOptions {
  // The console: raw mode is set on `input`, keystrokes are read from it, output goes to `output`.
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  // Dialling (TCP, TLS and the upgrade) must finish within this limit.
  std::chrono::milliseconds handshakeLimit{10000};
  std::chrono::milliseconds keepAlive{30000};
  // After the close frame of an interrupt, how long to wait for the remote side's answer.
  std::chrono::milliseconds closeGrace{1000};
  // A PEM file of certificate authorities to trust instead of the system's store, for "wss"
  // servers with a private CA. The server's certificate and host name are verified either way.
  std::string caFile;
};

// Runs the whole terminal exchange with the URL ("ws://..." or "wss://...") and returns when it
// ends. Fails only before the exchange starts: "无法设置终端模式: %v" when the input cannot be put
// into raw mode (nothing is dialled then), "连接失败: %v" when dialling fails (the console is
// restored first). Once connected it always succeeds, however the exchange ended.
//
// While the exchange runs, SIGINT and SIGTERM are caught by the exchange itself (they end it
// instead of the process); `ctx` ending acts like such a signal. One exchange at a time.
util::Status connectWebSocket(const std::string& url);
util::Status connectWebSocket(const std::string& url, const util::Context& ctx,
                              const SessionOptions& options = {});

}  // namespace vokt::cmd::websocket
