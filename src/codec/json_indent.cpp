// Token-level re-indenting of JSON text: the tokens are copied as they are.
#include <vector>

#include "codec/json.hpp"

namespace codec::json {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// End of the string literal starting at s[i] == '"', or npos when it is not valid.
size_t ScanString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::string_view::npos;
    if (c == '\\') {
      if (++i >= s.size()) return std::string_view::npos;
      switch (s[i]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u':
          if (i + 4 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2]) || !IsHex(s[i + 3]) ||
              !IsHex(s[i + 4])) {
            return std::string_view::npos;
          }
          i += 4;
          break;
        default: return std::string_view::npos;
      }
    }
  }
  return std::string_view::npos;
}

size_t ScanNumber(std::string_view s, size_t i) {
  const size_t npos = std::string_view::npos;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return npos;
  if (s[i] == '0') {
    ++i;
  } else if (IsDigit(s[i])) {
    while (i < s.size() && IsDigit(s[i])) ++i;
  } else {
    return npos;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !IsDigit(s[i])) return npos;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !IsDigit(s[i])) return npos;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  return i;
}

}  // namespace

util::Result<std::string> Indent(std::string_view s, std::string_view prefix,
                                 std::string_view indent) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  std::vector<char> stack;  // '{' or '['
  auto newline = [&] {
    out.push_back('\n');
    out.append(prefix);
    for (size_t d = 0; d < stack.size(); ++d) out.append(indent);
  };
  auto fail = [](std::string_view why) -> util::Result<std::string> {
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
        out.append(": ");
        ++i;
        want = Want::Value;
        continue;
      case Want::CommaOrClose:
        if (c == ',') {
          out.push_back(',');
          newline();
          ++i;
          want = stack.back() == '{' ? Want::Key : Want::Value;
          continue;
        }
        if (c != (stack.back() == '{' ? '}' : ']')) return fail("expected ',' or a closing bracket");
        stack.pop_back();
        newline();
        out.push_back(c);
        ++i;
        if (stack.empty()) done = true;
        continue;
      case Want::KeyOrClose:
      case Want::Key:
        if (want == Want::KeyOrClose && c == '}') {
          out.append("{}");
          stack.pop_back();
          ++i;
          if (stack.empty()) done = true;
          else want = Want::CommaOrClose;
          continue;
        }
        if (c != '"') return fail("expected a string for an object key");
        if (want == Want::KeyOrClose) {
          out.push_back('{');
          newline();
        }
        {
          const size_t end = ScanString(s, i);
          if (end == std::string_view::npos) return fail("bad string");
          out.append(s.substr(i, end - i));
          i = end;
        }
        want = Want::Colon;
        continue;
      case Want::ValueOrClose:
        if (c == ']') {
          out.append("[]");
          stack.pop_back();
          ++i;
          if (stack.empty()) done = true;
          else want = Want::CommaOrClose;
          continue;
        }
        out.push_back('[');
        newline();
        [[fallthrough]];
      case Want::Value: {
        if (c == '{' || c == '[') {
          stack.push_back(c);
          ++i;
          want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
          continue;
        }
        size_t end;
        if (c == '"') {
          end = ScanString(s, i);
        } else if (c == '-' || IsDigit(c)) {
          end = ScanNumber(s, i);
        } else {
          end = std::string_view::npos;
          for (std::string_view lit : {"true", "false", "null"}) {
            if (s.substr(i, lit.size()) == lit) end = i + lit.size();
          }
        }
        if (end == std::string_view::npos) return fail("bad value");
        out.append(s.substr(i, end - i));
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
  out.append(s.substr(tail));
  return out;
}

}  // namespace codec::json
