// The text as the YAML parser takes it: its lines, UTF-16 decoded to UTF-8, the check of the
// characters it does not read, the feed that bounds its directives, and its failures in our form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <yaml.h>

#include "util/error.hpp"

namespace codec::yaml::read {

// Of the directives of one document (each costs libyaml a step for each before it): far beyond
// what a document holds.
constexpr size_t kMaxDirectives = 64;

// Line breaks as the parser counts them (LF, CR LF, a lone CR, NEL, LS and PS): the bytes of the
// one at s[i], 0 where none starts.
size_t BreakAt(std::string_view s, size_t i);
// The offset where the line after the one at `i` starts, or the end of the text.
size_t NextLine(std::string_view s, size_t i);
// The line (from 1) of a byte offset into the text.
size_t LineAt(std::string_view s, size_t offset);
// The byte offset where a line (from 0) of the text starts.
size_t LineStart(std::string_view s, size_t line);

// The text as the parser reads it: UTF-8. A UTF-16 text (after its byte order mark) is decoded
// once, up to its first unit that is no UTF-16: a byte that is no UTF-8 stands there in its place,
// so that whatever reads up to it (the parser, or the check of the documents it does not read)
// fails at that offset, which is then named with the words of libyaml's UTF-16 reader.
struct Input {
  std::string_view text;
  std::string decoded;               // of a UTF-16 text
  size_t fault = std::string::npos;  // offset of the stand-in byte
  const char* fault_what = nullptr;

  explicit Input(std::string_view raw);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The failure of a character the reader refuses at `offset`, with the reader's words for it.
  util::Error CharacterFault(size_t offset, std::string_view what) const {
    if (offset == fault) what = fault_what;
    return util::Error(fmt::format("yaml: line {}: {}", LineAt(text, offset), what));
  }
};

// The check of the characters the parser does not read, those of the documents after the first:
// the same as its reader's, with its messages.
util::Status CheckCharacters(const Input& in, size_t from);

// Hands the text to the parser as its string reader would, and bounds the directives of one
// document, whose cost in libyaml grows with the square of their number: a line that would be
// one more than kMaxDirectives is not handed out, and the parser fails there with an input error.
// Lines of a run of directives are those that start with '%', with blank and comment lines
// between them; lines of a scalar that start with '%' count too (no document has many).
class Feed {
 public:
  explicit Feed(std::string_view text) : text_(text) {}

  static int Read(void* data, unsigned char* buffer, size_t size, size_t* size_read) {
    Feed& f = *static_cast<Feed*>(data);
    const size_t end = f.Scan(std::min(f.text_.size(), f.given_ + size));
    if (end == f.given_ && f.cut_line_ != 0) return 0;
    std::memcpy(buffer, f.text_.data() + f.given_, end - f.given_);
    *size_read = end - f.given_;
    f.given_ = end;
    return 1;
  }

  // The line of the directive past the bound, 0 while none was met.
  size_t cut_line() const { return cut_line_; }

 private:
  // Looks at the lines that start before `end`; the offset up to which the text may be given.
  size_t Scan(size_t end) {
    while (cut_line_ == 0 && next_ < end) {
      const size_t start = next_;
      next_ = NextLine(text_, start);
      ++line_;
      // The byte order mark that starts a text is the reader's, not the line's.
      const size_t first = start == 0 && text_.starts_with("\xEF\xBB\xBF") ? 3 : start;
      if (first < next_ && text_[first] == '%') {
        if (++run_ > kMaxDirectives) {
          cut_line_ = line_;
          cut_ = start;
        }
      } else if (!Blank(start)) {
        run_ = 0;
      }
    }
    return cut_line_ != 0 ? std::min(end, cut_) : end;
  }

  // Whether the line at `start` holds nothing but blanks and a comment (after a byte order mark).
  bool Blank(size_t start) const {
    size_t i = start;
    if (text_.substr(i).starts_with("\xEF\xBB\xBF")) i += 3;
    while (i < next_ && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    return i == next_ || text_[i] == '#' || BreakAt(text_, i) != 0;
  }

  std::string_view text_;
  size_t given_ = 0;  // bytes handed out
  size_t next_ = 0;   // where the first line not looked at starts
  size_t line_ = 0;   // of the last line looked at
  size_t run_ = 0;    // directives in the run that line ends
  size_t cut_line_ = 0;
  size_t cut_ = 0;
};

// The parser's failure in the one form, "yaml: line N: <what>", N the line of the fault: where a
// character the reader refuses stands, where the scanner stopped, or the token the parser did not
// expect. A token the scanner cannot finish (a quoted scalar left open up to the end of the text
// or of its document, a key without its colon) is named by the line it begins on, a flow
// collection left open by the last node in it. A line past the text's last (the end of a text
// without a final line break) is its last.
util::Error ParseError(const yaml_parser_t& p, const Input& in, const Feed& feed,
                       std::optional<int> open_flow);

}  // namespace codec::yaml::read
