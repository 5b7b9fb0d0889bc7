#include "codec/yaml_input.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "codec/yaml_scalar.hpp"
#include "util/text.hpp"

namespace codec::yaml::read {

// Reads s[i] unchecked, so `i` must be below s.size(); a sequence cut off by the end of the text
// is no break.
size_t BreakAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\n') return 1;
  if (c == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80' &&
      (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

size_t NextLine(std::string_view s, size_t i) {
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Only these four bytes can begin a break, so the others skip the call.
    if (c != '\n' && c != '\r' && c != 0xC2 && c != 0xE2) continue;
    if (const size_t b = BreakAt(s, i); b != 0) return i + b;
  }
  return s.size();
}

size_t LineAt(std::string_view s, size_t offset) {
  offset = std::min(offset, s.size());
  size_t line = 1;
  for (size_t i = 0; i < offset;) {
    const size_t b = BreakAt(s, i);
    if (b == 0) {
      ++i;
    } else {
      ++line;
      i += b;
    }
  }
  return line;
}

size_t LineStart(std::string_view s, size_t line) {
  size_t i = 0;
  while (line > 0 && i < s.size()) {
    i = NextLine(s, i);
    --line;
  }
  return i;
}

// For a text without a UTF-16 mark, `text` is a view of `raw`, which must then outlive the Input.
Input::Input(std::string_view raw) {
  text = raw;
  if (!raw.starts_with("\xFF\xFE") && !raw.starts_with("\xFE\xFF")) return;
  const bool le = raw[0] == '\xFF';
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(raw[i]), b = static_cast<unsigned char>(raw[i + 1]);
    return le ? a | b << 8 : a << 8 | b;
  };
  // A byte order mark of UTF-8 in place of UTF-16's, so that a second one (U+FEFF first in the
  // text) is read as libyaml's UTF-16 reader reads it.
  decoded.reserve(raw.size() + raw.size() / 2);
  decoded.append("\xEF\xBB\xBF");
  size_t i = 2;
  for (; i + 1 < raw.size(); i += 2) {
    char32_t u = unit(i);
    if ((u & 0xFC00) == 0xDC00) {
      fault_what = "unexpected low surrogate area";
    } else if ((u & 0xFC00) == 0xD800) {
      // Also keeps unit(i + 2) within `raw`.
      if (raw.size() - i < 4) {
        fault_what = "incomplete UTF-16 surrogate pair";
      } else if (const char32_t low = unit(i + 2); (low & 0xFC00) != 0xDC00) {
        fault_what = "expected low surrogate area";
      } else {
        // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step below passes
        // the low half.
        u = 0x10000 + ((u & 0x3FF) << 10) + (low & 0x3FF);
        i += 2;
      }
    }
    if (fault_what != nullptr) break;
    util::AppendRune(decoded, u);
  }
  if (fault_what == nullptr && i < raw.size()) fault_what = "incomplete UTF-16 character";
  if (fault_what != nullptr) {
    // Taken before the push, so that it is the offset of the 0xFF byte itself.
    fault = decoded.size();
    decoded.push_back('\xFF');
  }
  // Set last, since appending may move the storage of `decoded`.
  text = decoded;
}

namespace {

// libyaml's words for the bytes at s[i], which are no UTF-8: its reader's, given those bytes
// after a blank (so that they cannot read as a byte order mark).
std::string_view Utf8Fault(std::string_view s, size_t i) {
  // Four bytes hold the longest UTF-8 sequence, and fewer are left only at the end of the text.
  const std::string window = " " + std::string(s.substr(i, 4));
  yaml_parser_t p;
  if (yaml_parser_initialize(&p) == 0) return "invalid leading UTF-8 octet";
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(window.data()),
                               window.size());
  for (;;) {
    yaml_event_t ev;
    if (yaml_parser_parse(&p, &ev) == 0) break;
    const bool end = ev.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&ev);
    if (end) break;
  }
  const std::string_view what = p.error == YAML_READER_ERROR && p.problem != nullptr
                                    ? p.problem
                                    : "invalid leading UTF-8 octet";
  // libyaml's problem texts are string literals, so `what` outlives the parser.
  yaml_parser_delete(&p);
  return what;
}

}  // namespace

// `from` must be the start of a character, or a valid one would be refused.
util::Status CheckCharacters(const Input& in, size_t from) {
  const std::string_view s = in.text;
  for (size_t i = from; i < s.size();) {
    const util::DecodedRune d = util::DecodeRune(s, i);
    if (!d.valid()) return std::unexpected(in.CharacterFault(i, Utf8Fault(s, i)));
    if (!Printable(d.rune)) {
      return std::unexpected(in.CharacterFault(i, "control characters are not allowed"));
    }
    i += d.size;
  }
  return util::Ok();
}

util::Error ParseError(const yaml_parser_t& p, const Input& in, const Feed& feed,
                       std::optional<int> open_flow) {
  if (p.error == YAML_MEMORY_ERROR) return util::Error("yaml: out of memory");
  const std::string_view what = p.problem != nullptr ? p.problem : "invalid document";
  if (p.error == YAML_READER_ERROR) {
    // Feed::Read's refusal also arrives as a reader error, so it is told apart before the problem
    // offset is used.
    if (feed.cut_line() != 0) {
      return util::Error(fmt::format("yaml: line {}: more than {} directives for one document",
                                     feed.cut_line(), kMaxDirectives));
    }
    return in.CharacterFault(p.problem_offset, what);
  }
  size_t line = p.problem_mark.line;
  if (p.error == YAML_SCANNER_ERROR) {
    const bool unfinished = what == "could not find expected ':'" ||
                            what == "found unexpected end of stream" ||
                            what == "found unexpected document indicator";
    // The context mark is where the unfinished token began; the problem mark is where scanning
    // stopped.
    if (unfinished && p.context != nullptr) line = p.context_mark.line;
  } else if (const std::optional<int> open = open_flow) {
    const yaml_token_type_t next =
        p.tokens.head != p.tokens.tail ? p.tokens.head->type : YAML_NO_TOKEN;
    if (what.starts_with("did not find expected ',' or ") || next == YAML_STREAM_END_TOKEN ||
        next == YAML_DOCUMENT_START_TOKEN || next == YAML_DOCUMENT_END_TOKEN) {
      line = static_cast<size_t>(*open);
    }
  }
  // Marks count from 0. For a one-line text without a final break, an end mark of 1 becomes 2 and
  // is brought back to 1.
  line = std::min(line + 1, LineAt(in.text, in.text.size()));
  return util::Error(fmt::format("yaml: line {}: {}", line, what));
}

}  // namespace codec::yaml::read
