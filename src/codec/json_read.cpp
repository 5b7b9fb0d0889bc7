// JSON reading into field tables. A decoder takes the events of nlohmann's SAX parser; plain
// documents give it the same events from a reader of our own, in one pass over the text.
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/internal.hpp"
#include "codec/json.hpp"

namespace codec::json {
namespace {

using internal::IsBlank;
using internal::kMaxJsonDepth;

using Json = nlohmann::json;

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

class Decoder {
 public:
  Decoder(void* root, const TypeInfo* type) : root_{type, root} {}

  // Outcome after parsing: the error to report, if any.
  util::Status Result(bool parsed) {
    if (fatal_) return std::unexpected(std::move(*fatal_));
    if (!parsed || syntax_) {
      if (!syntax_) syntax_ = Make(DecodeError::Kind::Syntax, "unexpected end of JSON input");
      return std::unexpected(std::move(*syntax_));
    }
    if (type_error_) return std::unexpected(std::move(*type_error_));
    return util::Ok();
  }

  // --- SAX interface ---
  bool null() {
    const Slot s = Next();
    if (s.t == nullptr) return true;
    switch (s.t->kind) {
      case Kind::Optional:
        if (s.p != nullptr) s.t->reset(s.p);
        break;
      case Kind::List:
      case Kind::Map:
        if (s.p != nullptr) s.t->clear(s.p);
        break;
      case Kind::Value: Put<Value>(s, Value()); break;
      default: break;  // scalars, times and records keep what they hold
    }
    return true;
  }

  bool boolean(bool b) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return true;
    switch (s.t->kind) {
      case Kind::Bool: Put<bool>(s, b); return true;
      case Kind::Value: Put<Value>(s, Value(b)); return true;
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "bool");
    }
  }

  bool number_integer(int64_t v) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return true;
    switch (s.t->kind) {
      case Kind::Int: return StoreInt(s, v) || Mismatch(s, NumberText(v));
      case Kind::Uint:
        return (v >= 0 && StoreUint(s, static_cast<uint64_t>(v))) || Mismatch(s, NumberText(v));
      case Kind::Float32: Put<float>(s, static_cast<float>(v)); return true;
      case Kind::Float64: Put<double>(s, static_cast<double>(v)); return true;
      case Kind::Value: Put<Value>(s, Value(static_cast<double>(v))); return true;
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "number");
    }
  }

  bool number_unsigned(uint64_t v) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return true;
    switch (s.t->kind) {
      case Kind::Int:
        return (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
                StoreInt(s, static_cast<int64_t>(v))) ||
               Mismatch(s, NumberText(v));
      case Kind::Uint: return StoreUint(s, v) || Mismatch(s, NumberText(v));
      case Kind::Float32: Put<float>(s, static_cast<float>(v)); return true;
      case Kind::Float64: Put<double>(s, static_cast<double>(v)); return true;
      case Kind::Value: Put<Value>(s, Value(static_cast<double>(v))); return true;
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "number");
    }
  }

  bool number_float(double d, const std::string& text) { return Float(d, text); }

  bool Float(double d, std::string_view text) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return true;
    switch (s.t->kind) {
      case Kind::Int: {
        // Whole numbers in any notation ("1e3", "2.0") are accepted; fractions are not.
        if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
            StoreInt(s, static_cast<int64_t>(d))) {
          return true;
        }
        return Mismatch(s, "number " + std::string(text));
      }
      case Kind::Uint:
        if (d == std::floor(d) && d >= 0 && d < 18446744073709551616.0 &&
            StoreUint(s, static_cast<uint64_t>(d))) {
          return true;
        }
        return Mismatch(s, "number " + std::string(text));
      case Kind::Float32: {
        float f = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), f);
        if (res.ec != std::errc() || !std::isfinite(f)) {
          // from_chars refuses underflow as well: those numbers round to zero.
          const float r = static_cast<float>(d);
          if (!std::isfinite(r)) return Mismatch(s, "number " + std::string(text));
          f = r;
        }
        Put<float>(s, f);
        return true;
      }
      case Kind::Float64: Put<double>(s, d); return true;
      case Kind::Value: Put<Value>(s, Value(d)); return true;
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "number");
    }
  }

  // The library's text is taken over (it starts each string afresh), not copied.
  bool string(std::string& v) { return Text(v, &v); }

  // A string value; `own`, when given, holds the same text and may be taken.
  bool Text(std::string_view v, std::string* own = nullptr) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return true;
    switch (s.t->kind) {
      case Kind::String: {
        auto* target = static_cast<std::string*>(s.p);
        if (target == nullptr) return true;
        if (own != nullptr) {
          target->swap(*own);
        } else {
          target->assign(v);
        }
        return true;
      }
      case Kind::Value: Put<Value>(s, Value(v)); return true;
      case Kind::Time: {
        auto t = Time::Parse(v);
        if (!t) {
          fatal_ = Make(DecodeError::Kind::Time, t.error().message());
          return false;
        }
        Put<Time>(s, *t);
        return true;
      }
      default: return Mismatch(s, "string");
    }
  }

  bool binary(Json::binary_t&) { return true; }  // not produced by the JSON parser

  bool start_object(std::size_t) {
    if (Skipping()) return true;
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return PushSkip();
    switch (s.t->kind) {
      case Kind::Record: {
        const RecordInfo* rec = &s.t->record();
        Frame f{Frame::kRecord, s.t, s.p, rec};
        f.next = NextKeys(rec);
        return Push(f);
      }
      case Kind::Map: return Push({Frame::kMap, s.t, s.p, nullptr});
      case Kind::Value: {
        if (s.p == nullptr) return PushSkip();  // any value is one
        auto& v = *static_cast<Value*>(s.p);
        v = Value(Value::Object{});
        return Push({Frame::kValueObject, nullptr, &v.as_object(), nullptr});
      }
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "object") && PushSkip();
    }
  }

  bool key(std::string& k) { return Key(k); }

  bool Key(std::string_view k) {
    if (stack_.empty()) return true;
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::kRecord: Found(f, FindField(f, k)); break;
      case Frame::kMap:
        f.pending = {f.t->elem, f.p != nullptr ? f.t->slot(f.p, k) : nullptr};
        break;
      case Frame::kValueObject: {
        auto& o = *static_cast<Value::Object*>(f.p);
        auto it = o.find(k);
        if (it == o.end()) {
          it = o.emplace_hint(it, std::string(k), Value());
        } else {
          it->second = Value();
        }
        f.pending = {TypeOf<Value>(), &it->second};
        break;
      }
      default: break;
    }
    return true;
  }

  // The key the innermost record has seen follow the last one (see KeyOrder), when it is
  // plain text: a document that spells it with those very bytes names that field.
  std::string_view ExpectedKey() const {
    if (stack_.empty()) return {};
    const Frame& f = stack_.back();
    if (f.kind != Frame::kRecord || f.next == nullptr || f.next[f.last] == 0) return {};
    const RecordInfo::JsonField& jf = f.rec->json[f.next[f.last] - 1];
    return jf.plain ? std::string_view(jf.key) : std::string_view();
  }

  // The key ExpectedKey gave.
  bool ExpectedKeyRead() {
    Frame& f = stack_.back();
    f.last = f.next[f.last];
    Found(f, &f.rec->json[f.last - 1]);
    return true;
  }

  bool end_object() { return Pop(); }

  bool start_array(std::size_t) {
    if (Skipping()) return true;
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return PushSkip();
    switch (s.t->kind) {
      case Kind::List:
        if (s.p != nullptr) s.t->clear(s.p);
        return Push({Frame::kList, s.t, s.p, nullptr});
      case Kind::Value: {
        if (s.p == nullptr) return PushSkip();  // any value is one
        auto& v = *static_cast<Value*>(s.p);
        v = Value(Value::Array{});
        return Push({Frame::kValueArray, nullptr, &v.as_array(), nullptr});
      }
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "array") && PushSkip();
    }
  }

  bool end_array() { return Pop(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view msg = ex.what();
    if (const size_t pos = msg.find("] "); msg.starts_with("[json.exception") && pos != msg.npos) {
      msg.remove_prefix(pos + 2);
    }
    if (msg.find("unexpected end of input") != std::string_view::npos) {
      syntax_ = Make(DecodeError::Kind::Syntax, "unexpected end of JSON input");
    } else {
      syntax_ = Make(DecodeError::Kind::Syntax, "invalid JSON: " + std::string(msg));
    }
    return false;
  }

 private:
  // Where a value goes. A value whose slot has a type but no place is checked against the type
  // as if it were stored (kinds, ranges, times, the records and lists inside it), and dropped:
  // the fields of a projection (see RecordInfo) that the record does not keep.
  struct Slot {
    const TypeInfo* t = nullptr;  // nullptr: the value is skipped
    void* p = nullptr;
  };

  template <class T, class V>
  static void Put(Slot s, V&& v) {
    if (s.p != nullptr) *static_cast<T*>(s.p) = std::forward<V>(v);
  }
  struct Frame {
    enum Kind : uint8_t { kRecord, kMap, kList, kValueObject, kValueArray, kSkip } kind;
    const TypeInfo* t;
    void* p;
    const RecordInfo* rec;
    Slot pending{};
    const RecordInfo::JsonField* field = nullptr;
    // Records: the key guessed to come next (see NextKeys), and the last field found.
    uint16_t* next = nullptr;
    uint16_t last = 0;
  };

  // The objects of one record type mostly name their keys in one order (a list of records
  // above all), which is rarely the table's. For each record type met, the decoder keeps which
  // field followed each field (entry 0: which came first) the last time, and tries that one
  // first: a key equal to it is the field that an exact look-up finds, as keys are unique in
  // the table. Anything else goes to the table's index.
  struct KeyOrder {
    const RecordInfo* rec;
    std::unique_ptr<uint16_t[]> next;  // field index + 1 after field index + 1; 0: none
  };
  static constexpr size_t kMaxKeyOrders = 32;

  uint16_t* NextKeys(const RecordInfo* rec) {
    for (KeyOrder& o : orders_) {
      if (o.rec == rec) return o.next.get();
    }
    if (orders_.size() >= kMaxKeyOrders) return nullptr;
    orders_.push_back({rec, std::make_unique<uint16_t[]>(rec->json.size() + 1)});
    return orders_.back().next.get();
  }

  static void Found(Frame& f, const RecordInfo::JsonField* jf) {
    f.field = jf;
    f.pending = jf == nullptr ? Slot{}
                : f.p == nullptr || !jf->stored
                    ? Slot{jf->type, nullptr}
                    : Slot{jf->type, static_cast<char*>(f.p) + jf->offset};
  }

  static const RecordInfo::JsonField* FindField(Frame& f, std::string_view key) {
    const auto& json = f.rec->json;
    if (f.next != nullptr) {
      const uint16_t guess = f.next[f.last];
      if (guess != 0 && json[guess - 1].key == key) {
        f.last = guess;
        return &json[guess - 1];
      }
    }
    const RecordInfo::JsonField* jf = f.rec->FindJson(key);
    if (jf != nullptr && f.next != nullptr) {
      const auto found = static_cast<uint16_t>(jf - json.data() + 1);
      f.next[f.last] = found;
      f.last = found;
    }
    return jf;
  }

  static util::Error Make(DecodeError::Kind kind, std::string message) {
    return util::Error(std::move(message), DecodeError{kind});
  }

  Slot Next() {
    if (stack_.empty()) {
      if (root_used_) return {};
      root_used_ = true;
      return root_;
    }
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::kRecord:
      case Frame::kMap:
      case Frame::kValueObject: {
        const Slot s = f.pending;
        f.pending = {};
        return s;
      }
      case Frame::kList: return {f.t->elem, f.p != nullptr ? f.t->append(f.p) : nullptr};
      case Frame::kValueArray: {
        auto& a = *static_cast<Value::Array*>(f.p);
        return {TypeOf<Value>(), &a.emplace_back()};
      }
      case Frame::kSkip: return {};
    }
    return {};
  }

  static Slot Unwrap(Slot s) {
    while (s.t != nullptr && s.t->kind == Kind::Optional) {
      if (s.p != nullptr) s.p = s.t->emplace(s.p);
      s.t = s.t->elem;
    }
    return s;
  }

  bool Skipping() {
    if (stack_.empty() || stack_.back().kind != Frame::kSkip) return false;
    ++skip_depth_;
    return CheckDepth();
  }

  bool PushSkip() {
    if (!Push({Frame::kSkip, nullptr, nullptr, nullptr})) return false;
    skip_depth_ = 1;
    return true;
  }

  bool Push(Frame f) {
    stack_.push_back(f);
    return CheckDepth();
  }

  bool CheckDepth() {
    if (stack_.size() + skip_depth_ <= kMaxJsonDepth) return true;
    fatal_ = Make(DecodeError::Kind::Depth, "json: exceeded max depth");
    return false;
  }

  bool Pop() {
    if (stack_.empty()) return true;
    if (stack_.back().kind == Frame::kSkip && --skip_depth_ > 0) return true;
    stack_.pop_back();
    return true;
  }

  bool StoreInt(Slot s, int64_t v) {
    switch (s.t->width) {
      case 1:
        if (v < INT8_MIN || v > INT8_MAX) return false;
        Put<int8_t>(s, static_cast<int8_t>(v));
        return true;
      case 2:
        if (v < INT16_MIN || v > INT16_MAX) return false;
        Put<int16_t>(s, static_cast<int16_t>(v));
        return true;
      case 4:
        if (v < INT32_MIN || v > INT32_MAX) return false;
        Put<int32_t>(s, static_cast<int32_t>(v));
        return true;
      default: Put<int64_t>(s, v); return true;
    }
  }

  bool StoreUint(Slot s, uint64_t v) {
    switch (s.t->width) {
      case 1:
        if (v > UINT8_MAX) return false;
        Put<uint8_t>(s, static_cast<uint8_t>(v));
        return true;
      case 2:
        if (v > UINT16_MAX) return false;
        Put<uint16_t>(s, static_cast<uint16_t>(v));
        return true;
      case 4:
        if (v > UINT32_MAX) return false;
        Put<uint32_t>(s, static_cast<uint32_t>(v));
        return true;
      default: Put<uint64_t>(s, v); return true;
    }
  }

  template <class I>
  static std::string NumberText(I v) {
    return "number " + std::to_string(v);
  }

  bool NotAJsonString() {
    fatal_ = Make(DecodeError::Kind::Time, "Time.UnmarshalJSON: input is not a JSON string");
    return false;
  }

  // Remembers the first mismatch and lets reading go on.
  bool Mismatch(Slot s, std::string_view what) {
    if (type_error_) return true;
    std::string where = "value";
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->kind == Frame::kRecord && it->field != nullptr) {
        where = "field " + it->field->owner->name + "." + it->field->key;
        break;
      }
    }
    type_error_ = Make(DecodeError::Kind::Type, "json: cannot unmarshal " + std::string(what) +
                                                    " into " + where + " of type " + TypeName(s.t));
    return true;
  }

  Slot root_;
  bool root_used_ = false;
  std::vector<Frame> stack_;
  std::vector<KeyOrder> orders_;
  size_t skip_depth_ = 0;
  std::optional<util::Error> fatal_;
  std::optional<util::Error> syntax_;
  std::optional<util::Error> type_error_;
};

// The value of the four hex digits after "\u" at s[i] (s[i] is the backslash), or -1 when
// they are not four hex digits.
int32_t HexEscape(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int32_t v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = s[k];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    v = v * 16 + d;
  }
  return v;
}

// The parser refuses a whole document for one string that is not well-formed text. Servers
// that do not clean their strings (pod logs, messages) send such strings now and then, so
// inside string literals every byte that does not start a valid UTF-8 sequence becomes U+FFFD,
// as the writer does, and so does every surrogate escape without its partner (the escape
// after a lone high surrogate is read on its own). Everything else - text outside strings,
// malformed escapes - is left for the parser to judge. Returns nothing when the text needs no
// change, which is the usual case.
std::optional<std::string> ReplaceBrokenText(std::string_view s) {
  static constexpr std::string_view kReplacementEscape = "\\ufffd";
  std::optional<std::string> out;
  size_t copied = 0;  // s[0, copied) is in out already
  auto replace = [&](size_t at, size_t len, std::string_view with) {
    if (!out) {
      out.emplace();
      out->reserve(s.size() + 16);
    }
    out->append(s.data() + copied, at - copied);
    out->append(with);
    copied = at + len;
  };
  bool inString = false;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (!inString) {
      if (c == '"') inString = true;
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    if (c == '"') {
      inString = false;
      ++i;
    } else if (c == '\\') {
      const int32_t cp = HexEscape(s, i);
      if (cp < 0xD800 || cp > 0xDFFF) {
        i += 2;  // any other escape, well-formed or not
        continue;
      }
      if (cp <= 0xDBFF) {
        const int32_t low = HexEscape(s, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 12;
          continue;
        }
      }
      replace(i, 6, kReplacementEscape);
      i += 6;
    } else if (b >= 0x80) {
      uint32_t cp;
      const size_t n = internal::DecodeUtf8(s, i, cp);
      if (n == 0) {
        replace(i, 1, kReplacementUtf8);
        ++i;
      } else {
        i += n;
      }
    } else {
      ++i;
    }
  }
  if (out) out->append(s.data() + copied, s.size() - copied);
  return out;
}

// A reader of plain JSON in one pass: it checks the text and gives the decoder the very events
// nlohmann's parser gives it, in the same order and with the same values, as it goes. It takes a
// document only as far as it is sure the library's parser reads it the same way; at anything
// else (bad syntax, a number that overflows, a byte order mark, a malformed escape) it stops
// with Irregular, and the library parses the whole document again, so its messages stay the
// only ones. What the reader gave the decoder until then is a part of what the library gives it
// again from the start, and every such step is one that, done again, leaves the target as doing
// it once does (texts and numbers are stored anew, lists cleared, map entries and values made
// afresh), so the target ends as the library alone would leave it.
//
// Strings are mended as ReplaceBrokenText mends them before the library reads them: a byte
// that starts no valid UTF-8 sequence and a surrogate escape without its partner each read as
// U+FFFD.
enum class Walked { Done, Stopped, Irregular };

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline int32_t Hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int d = HexDigit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Bytes that stand for themselves inside a string literal: printable ASCII but the quote and
// the backslash.
constexpr auto kPlainByte = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x80; ++b) t[static_cast<size_t>(b)] = b != '"' && b != '\\';
  return t;
}();

// Whether any of the eight bytes at p is not a plain byte: a quote, a backslash, a control
// character or a byte of a multi-byte sequence.
inline bool HasSpecialByte(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const uint64_t control = (v - 0x20 * kOnes) & ~v & kHigh;  // bytes below 0x20
  return ((v & kHigh) | control | zeroByte(v ^ ('"' * kOnes)) | zeroByte(v ^ ('\\' * kOnes))) != 0;
}

class PlainReader {
 public:
  PlainReader(std::string_view s, Decoder& d) : s_(s), d_(d) {}

  Walked Read(bool strict) {
    for (;;) {
      // A value.
      Skip();
      if (i_ >= s_.size()) return Walked::Irregular;
      Walked w = Walked::Done;
      switch (s_[i_]) {
        case '{':
          ++i_;
          if (!d_.start_object(static_cast<std::size_t>(-1))) return Walked::Stopped;
          Skip();
          if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            if (!d_.end_object()) return Walked::Stopped;
            break;
          }
          if (w = Member(); w != Walked::Done) return w;
          open_.push_back('{');
          continue;
        case '[':
          ++i_;
          if (!d_.start_array(static_cast<std::size_t>(-1))) return Walked::Stopped;
          Skip();
          if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            if (!d_.end_array()) return Walked::Stopped;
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
          w = Event(d_.boolean(true));
          break;
        case 'f':
          if (!Literal("false")) return Walked::Irregular;
          w = Event(d_.boolean(false));
          break;
        case 'n':
          if (!Literal("null")) return Walked::Irregular;
          w = Event(d_.null());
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
            if (!d_.end_object()) return Walked::Stopped;
            continue;
          }
          if (c != ',') return Walked::Irregular;
          Skip();
          if (w = Member(); w != Walked::Done) return w;
          break;
        }
        if (c == ']') {
          open_.pop_back();
          if (!d_.end_array()) return Walked::Stopped;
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
    const std::string_view s = s_;
    size_t i = ++i_;
    size_t run = i;  // s[run, i) is text still to be copied (when copying)
    bool copying = false;
    auto copy = [&](size_t upto) {
      if (!copying) {
        text_.clear();
        copying = true;
      }
      text_.append(s.data() + run, upto - run);
    };
    for (;;) {
      // Eight bytes at a time while none of them is special, then byte by byte.
      while (i + 8 <= s.size() && !HasSpecialByte(s.data() + i)) i += 8;
      while (i < s.size() && kPlainByte[static_cast<unsigned char>(s[i])]) ++i;
      if (i >= s.size()) return false;
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == '"') {
        if (copying) {
          copy(i);
          out = text_;
        } else {
          out = s.substr(run, i - run);
        }
        i_ = i + 1;
        return true;
      }
      if (b < 0x20) return false;
      if (b >= 0x80) {
        uint32_t cp;
        const size_t n = internal::DecodeUtf8(s, i, cp);
        if (n != 0) {
          i += n;
          continue;
        }
        copy(i);
        text_.append(kReplacementUtf8);
        run = ++i;
        continue;
      }
      // A backslash.
      copy(i);
      if (i + 1 >= s.size()) return false;
      const char e = s[i + 1];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return false;
      }
      if (e != 'u') {
        text_.push_back(plain);
        i += 2;
      } else {
        int32_t cp = Hex4(s, i + 2);
        if (cp < 0) return false;
        i += 6;
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;  // a low surrogate without its high one
        } else if (cp >= 0xD800 && cp <= 0xDBFF) {
          const int32_t low =
              i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' ? Hex4(s, i + 2) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          } else {
            cp = 0xFFFD;  // the escape after it, if any, is read on its own
          }
        }
        internal::AppendUtf8(text_, static_cast<uint32_t>(cp));
      }
      run = i;
    }
  }

  // The number that starts at s_[i_]; i_ ends past it. Integers that fit go to the 64-bit
  // events, everything else to the floating one with its text, as the library does.
  Walked Number() {
    const std::string_view s = s_;
    size_t i = i_;
    const size_t start = i;
    const bool negative = s[i] == '-';
    if (negative) ++i;
    if (i >= s.size()) return Walked::Irregular;
    if (s[i] == '0') {
      ++i;
    } else if (s[i] >= '1' && s[i] <= '9') {
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    } else {
      return Walked::Irregular;
    }
    bool whole = true;
    if (i < s.size() && s[i] == '.') {
      whole = false;
      ++i;
      const size_t digits = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == digits) return Walked::Irregular;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      whole = false;
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      const size_t digits = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == digits) return Walked::Irregular;
    }
    i_ = i;
    const char* first = s.data() + start;
    const char* last = s.data() + i;
    if (whole) {
      if (negative) {
        int64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          return Event(d_.number_integer(v));
        }
      } else {
        uint64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          return Event(d_.number_unsigned(v));
        }
      }
    }
    number_.assign(first, last);
    const double d = std::strtod(number_.c_str(), nullptr);
    if (!std::isfinite(d)) return Walked::Irregular;
    return Event(d_.Float(d, number_));
  }

  std::string_view s_;
  size_t i_ = 0;
  Decoder& d_;
  std::vector<char> open_;  // open containers, innermost last: '{' or '['
  std::string text_;        // a string's text when it had to be unescaped or mended
  std::string number_;
};

// Whether numbers are written with a point where strtod reads them (the library puts the
// locale's decimal point in before it converts).
bool PointIsDecimal() {
  const char* p = std::localeconv()->decimal_point;
  return p != nullptr && p[0] == '.' && p[1] == '\0';
}

util::Status Decode(std::string_view text, void* value, const TypeInfo* type, bool strict) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) {
    return std::unexpected(
        util::Error("unexpected end of JSON input", DecodeError{DecodeError::Kind::EndOfInput}));
  }
  text.remove_prefix(i);
  if (PointIsDecimal()) {
    Decoder d(value, type);
    const Walked w = PlainReader(text, d).Read(strict);
    if (w != Walked::Irregular) return d.Result(w == Walked::Done);
  }
  const std::optional<std::string> mended = ReplaceBrokenText(text);
  if (mended) text = *mended;
  Decoder d(value, type);
  const bool ok = Json::sax_parse(text.data(), text.data() + text.size(), &d,
                                  Json::input_format_t::json, strict);
  return d.Result(ok);
}

}  // namespace

util::Status DecodeAny(std::string_view text, void* value, const TypeInfo* type) {
  return Decode(text, value, type, false);
}

util::Status DecodeStrictAny(std::string_view text, void* value, const TypeInfo* type) {
  return Decode(text, value, type, true);
}

util::Status AppendAny(std::string& out, const void* value, const TypeInfo* type, bool indent) {
  util::Error err;
  const size_t mark = out.size();
  if (!internal::WriteJson(out, value, type, {.indent = indent}, err)) {
    out.resize(mark);
    return std::unexpected(std::move(err));
  }
  return util::Ok();
}

util::Result<std::string> EncodeAny(const void* value, const TypeInfo* type, bool indent) {
  std::string out;
  VOKT_TRY(AppendAny(out, value, type, indent));
  return out;
}

}  // namespace codec::json
