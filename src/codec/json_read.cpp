// JSON reading into field tables: a decoder of a document's events, fed by two readers that give
// it the same events for the same text. Plain documents are read in one pass by our own reader
// (json_scan.hpp); whatever that one is not sure of, by nlohmann's SAX parser, over the text
// with its strings mended.
#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/internal.hpp"
#include "codec/json.hpp"
#include "codec/json_scan.hpp"
#include "codec/json_string.hpp"
#include "codec/number.hpp"

namespace codec::json {
namespace {

using internal::IsBlank;
using internal::kMaxJsonDepth;

class Decoder {
 public:
  // `text_size`: the length of the text read, which sets what the decoding may hold (Budget).
  Decoder(void* root, const TypeInfo* type, size_t text_size)
      : root_{type, root}, budget_(text_size), text_size_(text_size) {}

  // Outcome after reading (`parsed`: the reader got to the end of the value): the error to
  // report, if any.
  util::Status Result(bool parsed) {
    if (fatal_) return std::unexpected(std::move(*fatal_));
    if (!parsed || syntax_) {
      if (!syntax_) syntax_ = Make(DecodeError::Kind::Syntax, "unexpected end of JSON input");
      return std::unexpected(std::move(*syntax_));
    }
    if (type_error_) return std::unexpected(std::move(*type_error_));
    return util::Ok();
  }

  // --- Events; each returns false when reading must stop ---
  bool Null() {
    const Slot s = Next();
    if (s.t == nullptr) return Going();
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

  bool Bool(bool b) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return Going();
    switch (s.t->kind) {
      case Kind::Bool: Put<bool>(s, b); return true;
      case Kind::Value: Put<Value>(s, Value(b)); return true;
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "bool");
    }
  }

  bool Int(int64_t v) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return Going();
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

  bool Uint(uint64_t v) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return Going();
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

  // A number that is not a 64-bit integer, and its text. One beyond every float's range (an
  // infinity) is refused by whatever takes it, as the library parser refuses it, and is
  // skipped where nothing does.
  // `digits`, when given, is the decimal the number was read from (see JsonEvents::Float).
  bool Float(double d, std::string_view text, std::string_view digits = {}) {
    Slot s = Next();
    if (s.t == nullptr) return Going();
    if (!std::isfinite(d)) {
      syntax_ = Make(DecodeError::Kind::Syntax,
                     "invalid JSON: number overflow parsing '" + std::string(text) + "'");
      return false;
    }
    s = Unwrap(s);
    // The exact value of the decimal decides, not its double: an integer field takes a whole
    // number in any notation ("1e3", "2.0", "9007199254740993.0") and no fraction however
    // small, nor an integer's text beyond 64 bits; a float32 is rounded once, from the digits.
    const std::string_view exact = digits.empty() ? text : digits;
    switch (s.t->kind) {
      case Kind::Int: {
        const std::optional<int64_t> i = internal::WholeNumber<int64_t>(exact, d);
        if (i && StoreInt(s, *i)) return true;
        return Mismatch(s, "number " + std::string(text));
      }
      case Kind::Uint: {
        const std::optional<uint64_t> u = internal::WholeNumber<uint64_t>(exact, d);
        if (u && StoreUint(s, *u)) return true;
        return Mismatch(s, "number " + std::string(text));
      }
      case Kind::Float32: {
        float f = 0;
        if (!ReadDecimal(exact, f)) f = static_cast<float>(d);
        if (!std::isfinite(f)) return Mismatch(s, "number " + std::string(text));
        Put<float>(s, f);
        return true;
      }
      case Kind::Float64: Put<double>(s, d); return true;
      case Kind::Value: Put<Value>(s, Value(d)); return true;
      case Kind::Time: return NotAJsonString();
      default: return Mismatch(s, "number");
    }
  }

  // A string value; `own`, when given, holds the same text and may be taken.
  bool Text(std::string_view v, std::string* own = nullptr) {
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return Going();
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

  bool StartObject() {
    if (Skipping()) return true;
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return Going() && PushSkip();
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

  bool Key(std::string_view k) {
    if (stack_.empty()) return true;
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::kRecord: Found(f, FindField(f, k)); break;
      case Frame::kMap:
        if (f.p == nullptr) {
          f.pending = {f.t->elem, nullptr};
          break;
        }
        if (!budget_.Take(f.t->elem_bytes)) return TooLarge();
        f.pending = {f.t->elem, f.t->slot(f.p, k)};
        break;
      case Frame::kValueObject: {
        auto& o = *static_cast<Value::Object*>(f.p);
        auto it = o.find(k);
        if (it == o.end()) {
          if (!budget_.Take(detail::kMapNodeBytes + sizeof(Value::Object::value_type)))
            return TooLarge();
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

  // The key ExpectedKey gave, in place of Key.
  bool ExpectedKeyRead() {
    Frame& f = stack_.back();
    f.last = f.next[f.last];
    Found(f, &f.rec->json[f.last - 1]);
    return true;
  }

  bool EndObject() { return Pop(); }

  bool StartArray() {
    if (Skipping()) return true;
    Slot s = Unwrap(Next());
    if (s.t == nullptr) return Going() && PushSkip();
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

  bool EndArray() { return Pop(); }

  // The library parser refused the text with this message.
  bool SyntaxError(std::string_view msg) {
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
      case Frame::kList:
        if (f.p == nullptr) return {f.t->elem, nullptr};
        [[fallthrough]];
      case Frame::kValueArray: return NewElement(f);
      case Frame::kSkip: return {};
    }
    return {};
  }

  // A new element at the end of the list or value array of `f`, taken from the budget (none
  // past it). Out of line, so that Next, which every value passes, stays a few instructions.
  [[gnu::noinline]] Slot NewElement(Frame& f) {
    const bool list = f.kind == Frame::kList;
    if (!budget_.Take(list ? f.t->elem_bytes : sizeof(Value))) {
      TooLarge();
      return {};
    }
    if (list) return {f.t->elem, f.t->append(f.p)};
    return {TypeOf<Value>(), &static_cast<Value::Array*>(f.p)->emplace_back()};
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

  static bool StoreInt(Slot s, int64_t v) { return internal::StoreInt(s.p, s.t->width, v); }
  static bool StoreUint(Slot s, uint64_t v) { return internal::StoreUint(s.p, s.t->width, v); }

  template <class I>
  static std::string NumberText(I v) {
    return "number " + std::to_string(v);
  }

  // Whether reading goes on: a value that is skipped (no slot) stops it once the decoding has
  // failed for good (TooLarge).
  bool Going() const { return !fatal_.has_value(); }

  // The elements of the lists and maps would hold more than the budget: reading stops. Out of
  // line, so that the message it makes costs nothing where it is not made.
  [[gnu::cold, gnu::noinline]] bool TooLarge() {
    fatal_ = Make(DecodeError::Kind::Size, "json: " + Budget::Refusal(text_size_));
    return false;
  }

  bool NotAJsonString() {
    fatal_ = Make(DecodeError::Kind::Time, "Time.UnmarshalJSON: input is not a JSON string");
    return false;
  }

  // Remembers the first mismatch and lets reading go on. An element of a list that is wholly of
  // the wrong kind is left out of it: a list of them (each a record that takes room, say) holds
  // nothing that the failed reading gives.
  bool Mismatch(Slot s, std::string_view what) {
    // The value's slot is a list's new element when that list is the innermost frame: a
    // mismatch comes before anything of the value is pushed.
    if (!stack_.empty() && stack_.back().kind == Frame::kList && stack_.back().p != nullptr) {
      const Frame& list = stack_.back();
      list.t->drop_last(list.p);
      budget_.Give(list.t->elem_bytes);
    }
    if (type_error_) return true;
    // A field is named after the record being read, whichever record embedded in it (a base,
    // say) declares the field.
    std::string where = "value";
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->kind == Frame::kRecord && it->field != nullptr) {
        where = "field " + it->rec->name + "." + it->field->key;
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
  Budget budget_;
  size_t text_size_;
};

// A number of the text beyond every float's range, which the library parser refuses wherever it
// stands: its place among the text's numbers (from 0) and its text. The parser is given a zero
// in its place (see Mender), and the decoder the infinity with its own text.
struct Overflow {
  size_t number;
  std::string_view text;
};

// nlohmann's SAX events, handed on to the decoder.
class LibraryEvents {
 public:
  LibraryEvents(Decoder& d, const std::vector<Overflow>& overflows)
      : d_(d), overflows_(overflows) {}

  bool null() { return d_.Null(); }
  bool boolean(bool b) { return d_.Bool(b); }
  // The parser gives negative integers here, so a zero is "-0": a float, as the plain reader
  // has it, whose sign a float field keeps.
  bool number_integer(int64_t v) {
    ++numbers_;
    return v == 0 ? d_.Float(-0.0, "-0") : d_.Int(v);
  }
  bool number_unsigned(uint64_t v) {
    ++numbers_;
    return d_.Uint(v);
  }
  bool number_float(double d, const std::string& text) {
    const size_t n = numbers_++;
    if (next_ < overflows_.size() && overflows_[next_].number == n) {
      const std::string_view written = overflows_[next_++].text;
      return d_.Float(written[0] == '-' ? -HUGE_VAL : HUGE_VAL, written);
    }
    return d_.Float(d, text);
  }
  // The library's text is taken over (it starts each string afresh), not copied.
  bool string(std::string& v) { return d_.Text(v, &v); }
  bool binary(nlohmann::json::binary_t&) { return true; }  // not produced by the JSON parser
  bool start_object(std::size_t) { return d_.StartObject(); }
  bool key(std::string& k) { return d_.Key(k); }
  bool end_object() { return d_.EndObject(); }
  bool start_array(std::size_t) { return d_.StartArray(); }
  bool end_array() { return d_.EndArray(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    return d_.SyntaxError(ex.what());
  }

 private:
  Decoder& d_;
  const std::vector<Overflow>& overflows_;
  size_t numbers_ = 0;  // numbers given so far
  size_t next_ = 0;     // the next of overflows_
};

// The decoder's events, for a source that is not JSON text.
class Forward final : public internal::JsonEvents {
 public:
  explicit Forward(Decoder& d) : d_(d) {}
  bool Null() override { return d_.Null(); }
  bool Bool(bool b) override { return d_.Bool(b); }
  bool Int(int64_t v) override { return d_.Int(v); }
  bool Uint(uint64_t v) override { return d_.Uint(v); }
  bool Float(double d, std::string_view text, std::string_view digits) override {
    return d_.Float(d, text, digits);
  }
  bool Text(std::string_view v) override { return d_.Text(v); }
  bool StartObject() override { return d_.StartObject(); }
  bool Key(std::string_view k) override { return d_.Key(k); }
  bool EndObject() override { return d_.EndObject(); }
  bool StartArray() override { return d_.StartArray(); }
  bool EndArray() override { return d_.EndArray(); }

 private:
  Decoder& d_;
};
// The text with its string literals mended as ReadStringLiteral reads them: a byte that starts
// no valid UTF-8 sequence becomes U+FFFD, as the writer does, and a surrogate escape without
// its partner \ufffd. A number beyond every float's range, which the parser would refuse
// wherever it stands, becomes a zero of as many characters ("1e400" "0e000"), so that the
// parser reads on as the plain reader does, and is listed. The rest is left for the parser to
// judge; past the first literal that is not well-formed nothing is changed, as the parser stops
// there. Nothing when the text needs no change, which is the usual case.
class Mender {
 public:
  explicit Mender(std::string_view s) : s_(s) {}

  // Once.
  std::optional<std::string> Mend() {
    for (size_t i = 0;;) {
      const size_t quote = s_.find('"', i);
      Numbers(i, quote == std::string_view::npos ? s_.size() : quote);
      if (quote == std::string_view::npos) break;
      const size_t end = internal::ReadStringLiteral(s_, quote + 1, *this);
      if (end == std::string_view::npos) break;
      i = end + 1;
    }
    if (out_) out_->append(s_.data() + copied_, s_.size() - copied_);
    return std::move(out_);
  }

  // The numbers made zeros, in their order.
  const std::vector<Overflow>& overflows() const { return overflows_; }

  void Escape(size_t, size_t, uint32_t) {}
  void Mended(size_t at, size_t end) {
    Replace(at, end, s_[at] == '\\' ? std::string_view("\\ufffd") : internal::kReplacementUtf8);
  }

 private:
  void Replace(size_t at, size_t end, std::string_view with) {
    if (!out_) {
      out_.emplace();
      out_->reserve(s_.size() + 16);
    }
    out_->append(s_.data() + copied_, at - copied_);
    out_->append(with);
    copied_ = end;
  }

  // The numbers in s_[from, to), outside string literals. One stands where a value may (first,
  // after the byte order mark that the parser skips, or after a blank, '[', ',' or ':') and runs
  // over the characters a number is made of; every other character is left for the parser.
  void Numbers(size_t from, size_t to) {
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    for (size_t i = from; i < to; ++i) {
      const char c = s_[i];
      if (c != '-' && !internal::IsDigit(c)) continue;
      const char before = i == 0 ? ' ' : s_[i - 1];
      if (!(IsBlank(before) || before == '[' || before == ',' || before == ':' ||
            (i == kMark.size() && s_.starts_with(kMark)))) {
        continue;
      }
      size_t end = i;
      while (end < to && internal::IsNumberChar(s_[end])) ++end;
      const size_t number = numbers_++;
      double d = 0;
      const std::string_view text = s_.substr(i, end - i);
      if (internal::JsonNumberEnd(s_, i) == end && ReadDecimal(text, d) && std::isinf(d)) {
        // At least "1e309": room for a sign, a zero, 'e' and a digit.
        std::string zero(c == '-' ? "-0e" : "0e");
        zero.append(text.size() - zero.size(), '0');
        Replace(i, end, zero);
        overflows_.push_back({number, text});
      }
      i = end - 1;
    }
  }

  std::string_view s_;
  std::optional<std::string> out_;
  size_t copied_ = 0;  // s_[0, copied_) is in out_ already
  size_t numbers_ = 0;
  std::vector<Overflow> overflows_;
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
  const size_t size = text.size();
  if (PointIsDecimal()) {
    Decoder d(value, type, size);
    const internal::Walked w = internal::PlainJsonReader(text, d).Read(strict);
    if (w != internal::Walked::Irregular) return d.Result(w == internal::Walked::Done);
  }
  Mender mender(text);
  const std::optional<std::string> mended = mender.Mend();
  if (mended) text = *mended;
  Decoder d(value, type, size);  // the text as given, whatever mending adds
  LibraryEvents events(d, mender.overflows());
  const bool ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &events,
                                            nlohmann::json::input_format_t::json, strict);
  return d.Result(ok);
}

}  // namespace

util::Status DecodeAny(std::string_view text, void* value, const TypeInfo* type) {
  return Decode(text, value, type, false);
}

util::Status DecodeStrictAny(std::string_view text, void* value, const TypeInfo* type) {
  return Decode(text, value, type, true);
}

}  // namespace codec::json

namespace codec {

util::Status internal::DecodeJsonEvents(JsonSource& source, void* value, const TypeInfo* type,
                                        size_t text_size) {
  json::Decoder d(value, type, text_size);
  json::Forward events(d);
  source.Walk(events);
  return d.Result(true);
}

}  // namespace codec
