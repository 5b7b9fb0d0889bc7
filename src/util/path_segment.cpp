/*
 * Scans a value's bytes for anything that could alter a URL path and reports a hit as an error
 * naming the argument.
 */
#include "util/path_segment.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace util {
namespace {

bool Unsafe(std::string_view value) {
  // Only the whole value counts: "a..b" passes.
  if (value == "." || value == "..") return true;
  for (size_t i = 0; i < value.size(); ++i) {
    // Unsigned, since a signed char would make the bytes of "é" negative and thus below 0x20.
    const auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x20 || b == 0x7F) return true;
    switch (b) {
      case '/':
      case '\\':
      case '?':
      case '#':
      case '%': return true;
      default: break;
    }
    // C1 controls U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
    if (b == 0xC2 && i + 1 < value.size()) {
      const auto n = static_cast<unsigned char>(value[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

util::Status CheckPathSegment(std::string_view argName, std::string_view value) {
  if (!Unsafe(value)) return Ok();
  // Quote escapes control characters, so the message shows them as text.
  return Failf(
      "{} {} is not a valid path segment: it must not contain \"/\", \"\\\", \"?\", \"#\", \"%\" "
      "or control characters, nor be \".\" or \"..\"",
      argName, Quote(value));
}

}  // namespace util
