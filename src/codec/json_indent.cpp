// Token-level re-indenting of JSON text: the tokens are copied as they are. The text is
// walked twice: once to check it, then to write it, so nothing is written for a text that is
// refused, and the indented form (which grows with the depth) need not be held whole.
#include <ostream>
#include <vector>

#include "codec/internal.hpp"
#include "codec/json.hpp"
#include "codec/json_string.hpp"

namespace codec::json {
namespace {

using internal::IsBlank;
using internal::IsDigit;
using internal::kMaxJsonDepth;  // deeper JSON is refused by the decoders as well

// End of the string literal starting at s[i] == '"', or npos when it is not valid. Its text is
// copied as it is: nothing is mended.
size_t ScanString(std::string_view s, size_t i) {
  struct Unchanged {
    void Escape(size_t, size_t, uint32_t) {}
    void Mended(size_t, size_t) {}
  } pieces;
  const size_t end = internal::ReadStringLiteral(s, i + 1, pieces);
  return end == std::string_view::npos ? end : end + 1;
}

// Where the indented text goes: a stream, written in pieces as they fill up. Without one, the
// walk only checks the text.
class Sink {
 public:
  static Sink Check() { return Sink(nullptr); }
  static Sink To(std::ostream& out) { return Sink(&out); }

  void Append(std::string_view s) {
    if (out_ == nullptr) return;
    buffer_.append(s);
    if (buffer_.size() >= kPiece) Flush();
  }
  void Push(char c) { Append(std::string_view(&c, 1)); }
  void Flush() {
    if (out_ == nullptr) return;
    out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  explicit Sink(std::ostream* out) : out_(out) {}
  Sink(const Sink&) = delete;

  std::string buffer_;
  std::ostream* out_;
};

util::Status Walk(std::string_view s, std::string_view prefix, std::string_view indent, Sink& out) {
  std::vector<char> stack;  // '{' or '['
  auto newline = [&] {
    out.Push('\n');
    out.Append(prefix);
    for (size_t d = 0; d < stack.size(); ++d) out.Append(indent);
  };
  auto fail = [](std::string_view why) -> util::Status {
    return util::Failf("invalid JSON: {}", why);
  };
  // What may come next.
  enum class Want { Value, KeyOrClose, ValueOrClose, Key, Colon, CommaOrClose } want = Want::Value;
  size_t i = 0;
  bool done = false;
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (done) break;
    if (i >= s.size()) return util::Fail("unexpected end of JSON input");
    const char c = s[i];
    switch (want) {
      case Want::Colon:
        if (c != ':') return fail("expected ':' after object key");
        out.Append(": ");
        ++i;
        want = Want::Value;
        continue;
      case Want::CommaOrClose:
        if (c == ',') {
          out.Push(',');
          newline();
          ++i;
          want = stack.back() == '{' ? Want::Key : Want::Value;
          continue;
        }
        if (c != (stack.back() == '{' ? '}' : ']'))
          return fail("expected ',' or a closing bracket");
        stack.pop_back();
        newline();
        out.Push(c);
        ++i;
        if (stack.empty()) done = true;
        continue;
      case Want::KeyOrClose:
      case Want::Key:
        if (want == Want::KeyOrClose && c == '}') {
          out.Append("{}");
          stack.pop_back();
          ++i;
          if (stack.empty()) done = true;
          else want = Want::CommaOrClose;
          continue;
        }
        if (c != '"') return fail("expected a string for an object key");
        if (want == Want::KeyOrClose) {
          out.Push('{');
          newline();
        }
        {
          const size_t end = ScanString(s, i);
          if (end == std::string_view::npos) return fail("bad string");
          out.Append(s.substr(i, end - i));
          i = end;
        }
        want = Want::Colon;
        continue;
      case Want::ValueOrClose:
        if (c == ']') {
          out.Append("[]");
          stack.pop_back();
          ++i;
          if (stack.empty()) done = true;
          else want = Want::CommaOrClose;
          continue;
        }
        out.Push('[');
        newline();
        [[fallthrough]];
      case Want::Value: {
        if (c == '{' || c == '[') {
          if (stack.size() == kMaxJsonDepth) return fail("nested deeper than 1000 levels");
          stack.push_back(c);
          ++i;
          want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
          continue;
        }
        size_t end;
        if (c == '"') {
          end = ScanString(s, i);
        } else if (c == '-' || IsDigit(c)) {
          end = internal::JsonNumberEnd(s, i);
        } else {
          end = std::string_view::npos;
          for (std::string_view lit : {"true", "false", "null"}) {
            if (s.substr(i, lit.size()) == lit) end = i + lit.size();
          }
        }
        if (end == std::string_view::npos) return fail("bad value");
        out.Append(s.substr(i, end - i));
        i = end;
        if (stack.empty()) done = true;
        else want = Want::CommaOrClose;
        continue;
      }
    }
  }
  // Only blanks may follow the value; they are kept.
  if (i != s.size()) return fail("data after the top-level value");
  size_t tail = s.size();
  while (tail > 0 && IsBlank(s[tail - 1])) --tail;
  out.Append(s.substr(tail));
  return util::Ok();
}

}  // namespace

util::Status IndentTo(std::ostream& out, std::string_view text, std::string_view prefix,
                      std::string_view indent) {
  Sink check = Sink::Check();
  VOKT_TRY(Walk(text, prefix, indent, check));
  Sink sink = Sink::To(out);
  auto st = Walk(text, prefix, indent, sink);
  sink.Flush();
  return st;
}

}  // namespace codec::json
