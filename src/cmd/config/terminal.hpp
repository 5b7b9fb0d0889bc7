// Reading a secret at a terminal without showing it.
#pragma once

#include "cli/io.hpp"

namespace vokt::cmd::config {

// True when the answers of `io` come from the process's standard input and that is a terminal.
bool AnswersFromTerminal(const cli::Io& io);

// While alive, the terminal on `fd` does not echo what is typed (the final line end still shows,
// so the cursor moves on as after any answer). The previous settings come back when the scope
// ends, and also when an interrupt, terminate, hang-up or quit signal arrives meanwhile: the
// handler restores the terminal first, then swaps the terminal input for an empty one (so a read
// in progress sees the end of the input and the command can end) and then hands the signal on to
// whatever handled it before. Does nothing when `fd` is not a terminal. One scope at a time.
class NoEchoScope {
 public:
  explicit NoEchoScope(int fd);
  ~NoEchoScope();
  NoEchoScope(const NoEchoScope&) = delete;
  NoEchoScope& operator=(const NoEchoScope&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace vokt::cmd::config
