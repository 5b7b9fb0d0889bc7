// The streams a command runs with: given by the caller (string streams in tests, the process's
// standard streams in the binary) together with the one reader of interactive answers.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace cli {

// One line of input without its line end ("\n" or "\r\n"). `terminated` is false for a last line
// that the input ended before any line end.
struct Line {
  std::string text;
  bool terminated = true;
};

// Reads answers line by line from one stream. Every prompt of a run reads through the same
// reader, so answers piped in one after the other all reach the prompt they belong to.
class LineReader {
 public:
  // `flush` (may be null) is flushed before each read, so a prompt written without a line end
  // is visible before the program waits.
  explicit LineReader(std::istream& in, std::ostream* flush = nullptr) : in_(in), flush_(flush) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or std::nullopt at the end of the input (also when the stream fails).
  std::optional<Line> ReadLine();

 private:
  std::istream& in_;
  std::ostream* flush_;
};

class Io {
 public:
  Io(std::istream& in, std::ostream& out, std::ostream& err)
      : in(in), out(out), err(err), lines_(in, &out) {}
  Io(const Io&) = delete;
  Io& operator=(const Io&) = delete;

  std::istream& in;
  std::ostream& out;
  std::ostream& err;

  // Flushes `out`, then reads the next answer line (see LineReader::ReadLine).
  std::optional<Line> ReadLine() { return lines_.ReadLine(); }
  LineReader& Lines() { return lines_; }

 private:
  LineReader lines_;
};

// The process's standard input, output and error.
Io& StandardIo();

}  // namespace cli
