#include "cli/io.hpp"

#include <iostream>

namespace cli {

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
  static Io io(std::cin, std::cout, std::cerr);
  return io;
}

}  // namespace cli
