// The plain reader that JSON decoding tries first (json_read.cpp). Not part of the codec's
// interface.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/internal.hpp"
#include "codec/json_string.hpp"
#include "codec/number.hpp"

namespace codec::internal {

// A reader of plain JSON in one pass: it checks the text and gives the decoder the very events
// the library parser gives it, in the same order and with the same values, as it goes. It takes
// a document only as far as it is sure the library's parser reads it the same way; at anything
// else (bad syntax, a byte order mark, a malformed escape) it stops with Irregular, and the
// library parses the whole document again, so its messages stay the only ones. What the reader
// gave the decoder until then is a part of what the library gives it again from the start, and
// every such step is one that, done again, leaves the target as doing it once does (texts and
// numbers are stored anew, lists cleared, map entries and values made afresh), so the target
// ends as the library alone would leave it.
//
// Strings are read by ReadStringLiteral, and so mended as they are before the library reads
// them: a byte that starts no valid UTF-8 sequence and a surrogate escape without its partner
// each read as U+FFFD. A number beyond every float's range reads as an infinity, which the
// library's text is mended for as well (see json_read.cpp).
//
// The events, each returning false to stop: StartObject(), EndObject(), StartArray(),
// EndArray(), Key(text), Text(text), Bool(b), Null(), Int(int64_t), Uint(uint64_t) and
// Float(double, its text), and for a key the decoder can guess, ExpectedKey() (the key, or
// empty) and ExpectedKeyRead() in place of Key. Texts are valid until the next event.
enum class Walked { Done, Stopped, Irregular };

template <class Events>
class PlainJsonReader {
 public:
  PlainJsonReader(std::string_view s, Events& d) : s_(s), d_(d) {}

  Walked Read(bool strict) {
    for (;;) {
      // A value.
      Skip();
      if (i_ >= s_.size()) return Walked::Irregular;
      Walked w = Walked::Done;
      switch (s_[i_]) {
        case '{':
          ++i_;
          if (!d_.StartObject()) return Walked::Stopped;
          Skip();
          if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            if (!d_.EndObject()) return Walked::Stopped;
            break;
          }
          if (w = Member(); w != Walked::Done) return w;
          open_.push_back('{');
          continue;
        case '[':
          ++i_;
          if (!d_.StartArray()) return Walked::Stopped;
          Skip();
          if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            if (!d_.EndArray()) return Walked::Stopped;
            break;
          }
          open_.push_back('[');
          continue;
        case '"': {
          std::string_view text;
          if (!String(text)) return Walked::Irregular;
          w = Event(d_.Text(text));
          break;
        }
        case 't':
          if (!Literal("true")) return Walked::Irregular;
          w = Event(d_.Bool(true));
          break;
        case 'f':
          if (!Literal("false")) return Walked::Irregular;
          w = Event(d_.Bool(false));
          break;
        case 'n':
          if (!Literal("null")) return Walked::Irregular;
          w = Event(d_.Null());
          break;
        default:
          if (s_[i_] != '-' && (s_[i_] < '0' || s_[i_] > '9')) return Walked::Irregular;
          w = Number();
          break;
      }
      if (w != Walked::Done) return w;
      // After a value: the next member or element, or the ends of containers.
      for (;;) {
        if (open_.empty()) {
          if (strict) {
            Skip();
            if (i_ != s_.size()) return Walked::Irregular;
          }
          return Walked::Done;
        }
        Skip();
        if (i_ >= s_.size()) return Walked::Irregular;
        const char c = s_[i_++];
        if (open_.back() == '{') {
          if (c == '}') {
            open_.pop_back();
            if (!d_.EndObject()) return Walked::Stopped;
            continue;
          }
          if (c != ',') return Walked::Irregular;
          Skip();
          if (w = Member(); w != Walked::Done) return w;
          break;
        }
        if (c == ']') {
          open_.pop_back();
          if (!d_.EndArray()) return Walked::Stopped;
          continue;
        }
        if (c != ',') return Walked::Irregular;
        break;
      }
    }
  }

 private:
  static Walked Event(bool ok) { return ok ? Walked::Done : Walked::Stopped; }

  void Skip() {
    while (i_ < s_.size() && IsBlank(s_[i_])) ++i_;
  }

  bool Literal(std::string_view word) {
    if (s_.size() - i_ < word.size() ||
        std::memcmp(s_.data() + i_, word.data(), word.size()) != 0) {
      return false;
    }
    i_ += word.size();
    return true;
  }

  // A member's key and colon, at the key's opening quote.
  Walked Member() {
    if (i_ >= s_.size() || s_[i_] != '"') return Walked::Irregular;
    const std::string_view expected = d_.ExpectedKey();
    const size_t end = i_ + 1 + expected.size();  // where the closing quote would be
    if (!expected.empty() && end < s_.size() && s_[end] == '"' &&
        std::memcmp(s_.data() + i_ + 1, expected.data(), expected.size()) == 0) {
      i_ = end + 1;
      if (!Colon()) return Walked::Irregular;
      return Event(d_.ExpectedKeyRead());
    }
    std::string_view key;
    if (!String(key) || !Colon()) return Walked::Irregular;
    return Event(d_.Key(key));
  }

  bool Colon() {
    Skip();
    if (i_ >= s_.size() || s_[i_] != ':') return false;
    ++i_;
    return true;
  }

  // The string literal that starts at s_[i_] (its opening quote); i_ ends past the closing
  // quote and `out` holds its text: a piece of the document when nothing in it is escaped or
  // mended, else the reader's own copy, valid until the next string.
  bool String(std::string_view& out) {
    struct Unescaped {
      std::string_view s;
      std::string& text;
      size_t run;            // s[run, ...) is text still to be copied (when copying)
      bool copying = false;  // whether text holds the literal's text up to run

      void CopyTo(size_t at) {
        if (!copying) {
          text.clear();
          copying = true;
        }
        text.append(s.data() + run, at - run);
      }
      void Escape(size_t at, size_t end, uint32_t cp) {
        CopyTo(at);
        util::AppendRune(text, cp);
        run = end;
      }
      void Mended(size_t at, size_t end) {
        CopyTo(at);
        text.append(kReplacementUtf8);
        run = end;
      }
    } pieces{s_, text_, i_ + 1};
    const size_t end = ReadStringLiteral(s_, i_ + 1, pieces);
    if (end == std::string_view::npos) return false;
    if (pieces.copying) {
      pieces.CopyTo(end);
      out = text_;
    } else {
      out = s_.substr(pieces.run, end - pieces.run);
    }
    i_ = end + 1;
    return true;
  }

  // The number that starts at s_[i_]; i_ ends past it. Integers that fit go to the 64-bit
  // events, everything else to the floating one with its text, as the library's events are
  // handed on (negative zero among the floats, see json_read.cpp).
  Walked Number() {
    bool whole = true;
    const size_t end = JsonNumberEnd(s_, i_, &whole);
    if (end == std::string_view::npos) return Walked::Irregular;
    const std::string_view text = s_.substr(i_, end - i_);
    i_ = end;
    if (whole) {
      if (const std::optional<bool> handed = IntegerEvent(d_, text)) return Event(*handed);
    }
    // One beyond every float's range goes as the infinity it reads as: the decoder refuses it
    // where something takes it, as the library does, and skips it elsewhere. Where characters of
    // a number run on past it ("1e400e"), the library refuses it before it hands it on (see
    // Mender in json_read.cpp), and reads the document.
    double d = 0;
    if (!ReadDecimal(text, d)) return Walked::Irregular;
    if (std::isinf(d) && i_ < s_.size() && IsNumberChar(s_[i_])) return Walked::Irregular;
    return Event(d_.Float(d, text));
  }

  std::string_view s_;
  size_t i_ = 0;
  Events& d_;
  std::vector<char> open_;  // open containers, innermost last: '{' or '['
  std::string text_;        // a string's text when it had to be unescaped or mended
};

}  // namespace codec::internal
