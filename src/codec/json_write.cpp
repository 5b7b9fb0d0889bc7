// JSON writing from field tables and values.
#include <array>
#include <cstring>

#include "codec/internal.hpp"
#include "codec/json.hpp"
#include "codec/number.hpp"

namespace codec::internal {
namespace {

// 0: written as it is; 1: escaped; 2: first byte of a multi-byte sequence (or not UTF-8).
constexpr std::array<uint8_t, 256> MakeClasses() {
  // Bytes not set below keep class 0, and that includes 0x7F, which JSON allows unescaped.
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 2;
  return t;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();
constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// Copies unescaped text in runs rather than byte by byte: s[start, i) is text passed over but not
// yet written. Each escape first writes that run, then moves start past the bytes it replaced. For
// a"b, the run "a" is written at i = 1, then \", and start becomes 2, so the last append adds "b".
void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t cls = kClass[static_cast<unsigned char>(s[i])];
    if (cls == 0) {
      ++i;
      continue;
    }
    if (cls == 2) {
      const util::DecodedRune d = util::DecodeRune(s, i);
      // U+2028 and U+2029 are valid in JSON but were line terminators inside JavaScript string
      // literals, so they are escaped even though they are well-formed.
      if (d.valid() && d.rune != 0x2028 && d.rune != 0x2029) {
        i += d.size;
        continue;
      }
      out.append(s.data() + start, i - start);
      // Only one byte is consumed here, so decoding resumes at the very next byte and valid text
      // after a bad byte is kept. Two stray bytes in a row give two replacement escapes.
      if (!d.valid()) {
        out.append("\\ufffd");
        ++i;
      } else {
        out.append(d.rune == 0x2028 ? "\\u2028" : "\\u2029");
        i += d.size;
      }
      start = i;
      continue;
    }
    out.append(s.data() + start, i - start);
    const char c = s[i];
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const auto b = static_cast<unsigned char>(c);
        // Every class 1 byte is below 0x80, so the first two hex digits are always 00. The array
        // has no terminating zero, hence the explicit length in the append.
        const char esc[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
        out.append(esc, 6);
      }
    }
    ++i;
    start = i;
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

namespace {

// Writes one value recursively, directly into the caller's string. A false return means err_ is
// set or the kind was unknown; the output then ends mid-value and depth_ may still be raised, so
// the writer must not be used again after a failure.
class JsonWriter {
 public:
  JsonWriter(std::string& out, const JsonWriteOptions& opts, util::Error& err)
      : out_(out), indent_(opts.indent), err_(err) {}

  bool Write(const void* p, const TypeInfo* t) {
    switch (t->kind) {
      case Kind::Bool: out_.append(*static_cast<const bool*>(p) ? "true" : "false"); return true;
      case Kind::Int: AppendInt(out_, internal::LoadInt(p, t->width)); return true;
      case Kind::Uint: AppendUint(out_, internal::LoadUint(p, t->width)); return true;
      case Kind::Float32: {
        const float v = *static_cast<const float*>(p);
        return AppendJsonNumber(out_, v) || Unsupported(v);
      }
      case Kind::Float64: {
        const double v = *static_cast<const double*>(p);
        return AppendJsonNumber(out_, v) || Unsupported(v);
      }
      case Kind::String: AppendJsonString(out_, *static_cast<const std::string*>(p)); return true;
      case Kind::Time: {
        const auto& tm = *static_cast<const Time*>(p);
        // JSON times are RFC 3339 text, whose year has exactly four digits, so other years are
        // refused before anything is written.
        if (!tm.HasRfc3339Year()) {
          err_ = util::Error("Time.MarshalJSON: year outside of range [0,9999]");
          return false;
        }
        out_.push_back('"');
        tm.AppendFormat(out_);
        out_.push_back('"');
        return true;
      }
      case Kind::Value: return WriteValue(*static_cast<const Value*>(p));
      case Kind::Optional:
        if (!t->has(p)) {
          out_.append("null");
          return true;
        }
        return Write(t->get(p), t->elem);
      case Kind::List: {
        const size_t n = t->size(p);
        // Returning early keeps an empty list as [] in indented output too, instead of splitting
        // the brackets over two lines.
        if (n == 0) {
          out_.append("[]");
          return true;
        }
        out_.push_back('[');
        ++depth_;
        for (size_t i = 0; i < n; ++i) {
          if (i > 0) out_.push_back(',');
          NewLine();
          if (!Write(t->at(p, i), t->elem)) return false;
        }
        // The depth drops before the line break so that the closing bracket lines up with the line
        // that opened the list.
        --depth_;
        NewLine();
        out_.push_back(']');
        return true;
      }
      case Kind::Map: {
        if (t->size(p) == 0) {
          out_.append("{}");
          return true;
        }
        out_.push_back('{');
        ++depth_;
        MapCtx ctx{this, t->elem, true, true};
        t->for_each(p, &MapEntry, &ctx);
        // The callback returns nothing, so a failed entry is reported through ctx.ok.
        if (!ctx.ok) return false;
        --depth_;
        NewLine();
        out_.push_back('}');
        return true;
      }
      case Kind::Record: return WriteRecord(static_cast<const char*>(p), t->record());
    }
    return false;
  }

 private:
  struct MapCtx {
    JsonWriter* w;
    const TypeInfo* elem;
    bool first;
    bool ok;
  };

  static void MapEntry(void* c, const std::string& key, const void* v) {
    auto& ctx = *static_cast<MapCtx*>(c);
    // The iteration may go on after a failure; the remaining entries are passed over, which keeps
    // the first error.
    if (!ctx.ok) return;
    if (!ctx.first) ctx.w->out_.push_back(',');
    ctx.first = false;
    ctx.w->NewLine();
    AppendJsonString(ctx.w->out_, key);
    ctx.w->Colon();
    ctx.ok = ctx.w->Write(v, ctx.elem);
  }

  template <class F>
  bool Unsupported(F v) {
    std::string text;
    AppendShortestG(text, v);
    err_ = util::Error("json: unsupported value: " + text);
    return false;
  }

  // Decides what OmitEmpty leaves out. Negative zero compares equal to 0 and counts as empty; NaN
  // does not, so it reaches Write. A Value is empty only when null: one holding "" or [] is still
  // written.
  static bool IsEmpty(const void* p, const TypeInfo* t) {
    switch (t->kind) {
      case Kind::Bool: return !*static_cast<const bool*>(p);
      case Kind::Int: return internal::LoadInt(p, t->width) == 0;
      case Kind::Uint: return internal::LoadUint(p, t->width) == 0;
      case Kind::Float32: return *static_cast<const float*>(p) == 0;
      case Kind::Float64: return *static_cast<const double*>(p) == 0;
      case Kind::String: return static_cast<const std::string*>(p)->empty();
      case Kind::Value: return static_cast<const Value*>(p)->is_null();
      case Kind::Optional:
        if (!t->has(p)) return true;
        // An optional list or map stands for one that may be missing: empty counts as empty.
        if (t->elem->kind == Kind::List || t->elem->kind == Kind::Map) {
          return t->elem->size(t->get(p)) == 0;
        }
        // An optional that is set to a plain 0, false or "" is not empty: being set is itself
        // information.
        return false;
      case Kind::List:
      case Kind::Map: return t->size(p) == 0;
      case Kind::Time:
      case Kind::Record: return false;
    }
    return false;
  }

  bool WriteRecord(const char* base, const RecordInfo& rec) {
    bool first = true;
    out_.push_back('{');
    ++depth_;
    for (const RecordInfo::JsonField& f : rec.json) {
      if (!f.stored) continue;  // a key that a projection reads past
      const char* p = base + f.offset;
      // WhenSet affects only optionals. One that holds an empty list is set, so it is written as
      // [], while OmitEmpty would drop it.
      if (f.omit == Omit::WhenSet && f.type->kind == Kind::Optional && !f.type->has(p)) continue;
      if (f.omit == Omit::OmitEmpty && IsEmpty(p, f.type)) continue;
      // Skipped fields make the index useless for placing commas, so this depends on whether a
      // field has been written.
      if (!first) out_.push_back(',');
      first = false;
      NewLine();
      // The key is appended as it stands, so quoted_key must already carry its quotes and escapes.
      out_.append(f.quoted_key);
      Colon();
      if (!Write(p, f.type)) return false;
    }
    --depth_;
    // Whether all fields were skipped is known only after the loop; closing without a line break
    // then gives {}.
    if (first) {
      out_.push_back('}');
      return true;
    }
    NewLine();
    out_.push_back('}');
    return true;
  }

  bool WriteValue(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Null: out_.append("null"); return true;
      case Value::Kind::Bool: out_.append(v.as_bool() ? "true" : "false"); return true;
      case Value::Kind::Number:
        if (v.is_unsigned()) {
          AppendUint(out_, v.as_uint64());
          return true;
        }
        // Integers are written as integers because a double holds them exactly only up to 2^53:
        // 9007199254740993 would come out as 9007199254740992.
        if (v.is_integer()) {
          AppendInt(out_, v.as_int64());
          return true;
        }
        return AppendJsonNumber(out_, v.as_double()) || Unsupported(v.as_double());
      case Value::Kind::String: AppendJsonString(out_, v.as_string()); return true;
      case Value::Kind::Array: {
        const auto& a = v.as_array();
        if (a.empty()) {
          out_.append("[]");
          return true;
        }
        out_.push_back('[');
        ++depth_;
        for (size_t i = 0; i < a.size(); ++i) {
          if (i > 0) out_.push_back(',');
          NewLine();
          if (!WriteValue(a[i])) return false;
        }
        --depth_;
        NewLine();
        out_.push_back(']');
        return true;
      }
      case Value::Kind::Object: {
        const auto& o = v.as_object();
        if (o.empty()) {
          out_.append("{}");
          return true;
        }
        out_.push_back('{');
        ++depth_;
        bool first = true;
        for (const auto& [k, e] : o) {
          if (!first) out_.push_back(',');
          first = false;
          NewLine();
          AppendJsonString(out_, k);
          Colon();
          if (!WriteValue(e)) return false;
        }
        --depth_;
        NewLine();
        out_.push_back('}');
        return true;
      }
    }
    return false;
  }

  void NewLine() {
    if (!indent_) return;
    out_.push_back('\n');
    // Two spaces per level: at depth 2 a line starts with four.
    out_.append(static_cast<size_t>(depth_) * 2, ' ');
  }
  void Colon() {
    out_.push_back(':');
    if (indent_) out_.push_back(' ');
  }

  std::string& out_;
  bool indent_;
  int depth_ = 0;
  util::Error& err_;
};

}  // namespace

bool WriteJson(std::string& out, const void* p, const TypeInfo* t, const JsonWriteOptions& opts,
               util::Error& err) {
  JsonWriter w(out, opts, err);
  return w.Write(p, t);
}

}  // namespace codec::internal

namespace codec::json {

util::Status AppendAny(std::string& out, const void* value, const TypeInfo* type, bool indent) {
  util::Error err;
  // Where the caller's own text ends. On failure the string is cut back to this length, so a
  // half-written value never stays behind what was there before.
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
