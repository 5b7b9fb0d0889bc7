#include "cli/io.hpp"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>

#include "util/context.hpp"

namespace cli {

namespace {

// Standard input read straight from its descriptor. The standard streams retry a read that a
// signal interrupted, so an interrupt at a prompt would go unnoticed; here an interrupted read
// after the process was told to stop is the end of the input, and the command ends at once.
class StdinBuf final : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buf_, sizeof buf_);
      if (n > 0) {
        setg(buf_, buf_, buf_ + n);
        return traits_type::to_int_type(*gptr());
      }
      if (n < 0 && errno == EINTR && !util::Context::Background().Done()) continue;
      return traits_type::eof();
    }
  }

 private:
  char buf_[4096];
};

}  // namespace

std::optional<Line> LineReader::ReadLine() {
  if (flush_ != nullptr) flush_->flush();
  if (!in_.good()) return std::nullopt;
  Line line;
  std::getline(in_, line.text);
  // getline sets failbit only when it extracted nothing at all: the input was already at its end.
  if (in_.fail()) return std::nullopt;
  line.terminated = !in_.eof();
  if (line.terminated && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  return line;
}

Io& StandardIo() {
  static StdinBuf buf;
  static std::istream in(&buf);
  static Io io(in, std::cout, std::cerr);
  return io;
}

}  // namespace cli
