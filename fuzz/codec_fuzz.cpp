// Fuzz target for the codec's readers: JSON and YAML into records and values, the document
// road, the re-indenter and YAML scalar quoting. Besides "no crash, no sanitizer report" it
// checks that whatever was read writes out and reads back to the same thing, and that a YAML
// text that parses is UTF-8 (or UTF-16 after a byte order mark) without control characters.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "codec/codec.hpp"
#include "codec/internal.hpp"
#include "codec/records.hpp"
#include "codec/yaml_document.hpp"
#include "everything.hpp"
#include "util/text.hpp"

namespace {

using namespace codec_test;
using fuzzing::EveryFileKind;
using fuzzing::Everything;

[[noreturn]] void Fail(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n--- first:\n%.*s\n--- second:\n%.*s\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

// The re-indented text, or why it was refused.
util::Result<std::string> Reindented(std::string_view in) {
  std::ostringstream out;
  VOKT_TRY(codec::json::IndentTo(out, in));
  return out.str();
}

// Values whose round trip is exact: valid UTF-8 texts, no NaN.
bool Faithful(const codec::Value& v) {
  switch (v.kind()) {
    case codec::Value::Kind::Number: return !std::isnan(v.as_double());
    case codec::Value::Kind::String: return util::ValidUTF8(v.as_string());
    case codec::Value::Kind::Array:
      for (const auto& e : v.as_array()) {
        if (!Faithful(e)) return false;
      }
      return true;
    case codec::Value::Kind::Object:
      for (const auto& [k, e] : v.as_object()) {
        if (!util::ValidUTF8(k) || !Faithful(e)) return false;
      }
      return true;
    default: return true;
  }
}

// Bytes that are not UTF-8 are written as U+FFFD, so the first writing may differ from what
// was read; from then on writing and reading must agree.
void JsonRecord(std::string_view in) {
  Everything e;
  (void)codec::json::Decode(in, e);
  (void)codec::Verbose(e);
  auto first = codec::json::Encode(e);
  if (!first) return;  // NaN cannot be read from JSON, but a time can fail to write
  auto indented = codec::json::EncodeIndented(e);
  auto reindented = Reindented(*first);
  if (!indented || !reindented || *indented != *reindented) {
    Fail("indented writing vs re-indenting", indented.value_or(""), reindented.value_or(""));
  }
  Everything again;
  if (!codec::json::Decode(*first, again)) Fail("json record re-read", *first, "");
  auto second = codec::json::Encode(again);
  Everything third;
  if (!second || !codec::json::Decode(*second, third)) Fail("json record re-read", *first, "");
  auto last = codec::json::Encode(third);
  if (!last || *last != *second) Fail("json record round trip", *second, last.value_or(""));
}

void JsonValue(std::string_view in) {
  codec::Value v;
  if (!codec::json::Decode(in, v)) return;
  auto text = codec::json::Encode(v);
  if (!text) Fail("json value write", in, text.error().message());
  codec::Value back;
  if (!codec::json::Decode(*text, back)) Fail("json value re-read", *text, "");
  if (Faithful(v) && !SameValue(back, v)) Fail("json value round trip", in, *text);
}

// Whether the text holds only characters a YAML text may: UTF-8 without control characters
// other than tab and the line breaks (C1 ones too, but NEL), U+FFFE or U+FFFF.
bool YamlCharacters(std::string_view s) {
  if (!util::ValidUTF8(s)) return false;
  for (size_t i = 0; i < s.size();) {
    const util::DecodedRune d = util::DecodeRune(s, i);
    const char32_t r = d.rune;
    if ((r < 0x20 && r != '\t' && r != '\n' && r != '\r') || (r >= 0x7F && r < 0xA0 && r != 0x85) ||
        r == 0xFFFE || r == 0xFFFF) {
      return false;
    }
    i += d.size;
  }
  return true;
}

// The UTF-8 a UTF-16 text (after its byte order mark) stands for; nothing when it is no UTF-16
// (an odd byte at its end, a surrogate out of its pair).
std::optional<std::string> FromUtf16(std::string_view s) {
  const bool le = s[0] == '\xFF';
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return le ? a | b << 8 : a << 8 | b;
  };
  if (s.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 2; i < s.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 4 > s.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    util::AppendRune(out, u);
  }
  return out;
}

void YamlRecord(std::string_view in) {
  EveryFileKind e;
  (void)DecodeYamlText(in, e);
  std::string text = *codec::yaml::Encode(e);
  std::string previous;
  for (int round = 0; round < 2; ++round) {
    EveryFileKind again;
    auto st = DecodeYamlText(text, again);
    if (!st) Fail("yaml record re-read", text, st.error().message());
    previous = std::move(text);
    text = *codec::yaml::Encode(again);
  }
  if (text != previous) Fail("yaml record round trip", previous, text);
}

void YamlValue(std::string_view in) {
  auto v = DecodeYamlValue(in);
  if (!v) return;
  if (in.starts_with("\xFF\xFE") || in.starts_with("\xFE\xFF")) {
    const std::optional<std::string> utf8 = FromUtf16(in);
    if (!utf8 || !YamlCharacters(*utf8)) Fail("a UTF-16 text that is not YAML's is read", in, "");
  } else if (!YamlCharacters(in)) {
    Fail("a text that is not YAML's is read", in, "");
  }
  const std::string text = *codec::yaml::Encode(*v);
  auto back = DecodeYamlValue(text);
  if (!back) Fail("yaml value re-read", text, back.error().message());
  if (Faithful(*v) && !SameValue(*back, *v)) Fail("yaml value round trip", in, text);
}

void Document(std::string_view in) {
  Everything e;
  (void)codec::yamlOrJSONUnmarshal(in, e);
  codec::Value v;
  (void)codec::yamlOrJSONUnmarshal(in, v);
}

// Brackets nested deeper than the decoders accept (strings aside).
bool DeeperThanDecoders(std::string_view s) {
  size_t depth = 0;
  bool text = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (text) {
      if (c == '\\') ++i;
      else if (c == '"') text = false;
    } else if (c == '"') {
      text = true;
    } else if (c == '[' || c == '{') {
      if (++depth > 1000) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The grammar takes any four hex digits after \u, so a text may hold the escape of a lone
// surrogate; the parser below wants those escapes in high-low pairs. The same text with each
// surrogate's escape made a plain one (its first digit 0: \ud83d as \u083d) is to the grammar
// the same text, and the parser judges it as the grammar does. A backslash outside a string
// leaves the text invalid either way, so the escapes need not be told from the rest.
std::string PlainEscapes(std::string_view s) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\\') continue;
    if (i + 5 < out.size() && out[i + 1] == 'u' && (out[i + 2] == 'd' || out[i + 2] == 'D') &&
        std::string_view("89abcdefABCDEF").find(out[i + 3]) != std::string_view::npos &&
        hex(out[i + 4]) && hex(out[i + 5])) {
      out[i + 2] = '0';
    }
    ++i;  // the escaped character
  }
  return out;
}

void Reindent(std::string_view in) {
  auto out = Reindented(in);
  if (DeeperThanDecoders(in)) {
    if (out) Fail("re-indenter refuses nesting beyond the decoders' limit", in, *out);
    return;
  }
  // A byte order mark is no part of the grammar, and the re-indenter cannot copy it as a token;
  // the parser below skips one at the start.
  if (in.starts_with("\xEF\xBB\xBF")) {
    if (out) Fail("re-indenter refuses a byte order mark", in, *out);
    return;
  }
  // The JSON parser below refuses invalid UTF-8, which the re-indenter copies as it is, and
  // takes a NUL byte for the end of the input.
  if (!util::ValidUTF8(in) || in.find('\0') != std::string_view::npos) return;
  const std::string plain = PlainEscapes(in);
  const bool accepted = nlohmann::json::accept(plain.begin(), plain.end());
  if (accepted && !out) Fail("re-indenter accepts what the parser does", in, "");
  if (out && !accepted) {
    // JSON itself has no limit on numbers; the parser refuses those beyond a double.
    try {
      [[maybe_unused]] const auto parsed = nlohmann::json::parse(plain);
    } catch (const nlohmann::json::exception& ex) {
      if (std::string_view(ex.what()).find("number overflow") == std::string_view::npos) {
        Fail("re-indenter refuses what the parser does", in, ex.what());
      }
    }
    return;
  }
  if (out && nlohmann::json::parse(PlainEscapes(*out)) != nlohmann::json::parse(plain)) {
    Fail("re-indenting keeps the value", in, *out);
  }
}

void Quote(std::string_view in) {
  const std::string text(in);
  const std::string quoted = codec::yaml::QuoteScalar(text);
  if (!util::ValidUTF8(text)) return;
  const std::string doc = "k: " + quoted + "\n";
  auto v = DecodeYamlValue(doc);
  if (!v || !v->is_object()) Fail("quoted scalar parses", doc, v ? "" : v.error().message());
  const codec::Value* got = Member(*v, "k");
  if (got == nullptr || !got->is_string() || got->as_string() != text) {
    Fail("quoted scalar reads back", text, doc);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0: JsonRecord(in); break;
    case 1: JsonValue(in); break;
    case 2: YamlRecord(in); break;
    case 3: YamlValue(in); break;
    case 4: Document(in); break;
    case 5: Reindent(in); break;
    case 6: Quote(in); break;
  }
  return 0;
}
