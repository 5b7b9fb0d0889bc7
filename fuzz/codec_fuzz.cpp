// Fuzz target for the codec's readers: JSON and YAML into records and values, the document
// road, the re-indenter and YAML scalar quoting. Besides "no crash, no sanitizer report" it
// checks that whatever was read writes out and reads back to the same thing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>
#include <nlohmann/json.hpp>

#include "codec/codec.hpp"
#include "codec/internal.hpp"
#include "codec/records.hpp"
#include "everything.hpp"

namespace {

using namespace codec_test;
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

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    const size_t n = codec::internal::DecodeUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Values whose round trip is exact: valid UTF-8 texts, no NaN.
bool Faithful(const codec::Value& v) {
  switch (v.kind()) {
    case codec::Value::Kind::Number: return !std::isnan(v.as_double());
    case codec::Value::Kind::String: return ValidUtf8(v.as_string());
    case codec::Value::Kind::Array:
      for (const auto& e : v.as_array()) {
        if (!Faithful(e)) return false;
      }
      return true;
    case codec::Value::Kind::Object:
      for (const auto& [k, e] : v.as_object()) {
        if (!ValidUtf8(k) || !Faithful(e)) return false;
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
  if (Faithful(v) && !(back == v)) Fail("json value round trip", in, *text);
}

// Keys that differ only in bytes that are not UTF-8 are all written with U+FFFD, and then
// read back as one key written twice.
bool CollapsedKeys(std::string_view in, const util::Error& e) {
  return !ValidUtf8(in) && e.message().find("already defined at line") != std::string::npos;
}

void YamlRecord(std::string_view in) {
  Everything e;
  (void)codec::yaml::Decode(in, e);
  std::string text = *codec::yaml::Encode(e);
  std::string previous;
  for (int round = 0; round < 2; ++round) {
    Everything again;
    auto st = codec::yaml::Decode(text, again);
    if (!st && CollapsedKeys(in, st.error())) return;
    if (!st) Fail("yaml record re-read", text, st.error().message());
    previous = std::move(text);
    text = *codec::yaml::Encode(again);
  }
  if (text != previous) Fail("yaml record round trip", previous, text);
}

void YamlValue(std::string_view in) {
  auto v = codec::yaml::DecodeValue(in);
  if (!v) return;
  const std::string text = *codec::yaml::Encode(*v);
  auto back = codec::yaml::DecodeValue(text);
  if (!back && CollapsedKeys(in, back.error())) return;
  if (!back) Fail("yaml value re-read", text, back.error().message());
  if (Faithful(*v) && !(*back == *v)) Fail("yaml value round trip", in, text);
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

void Reindent(std::string_view in) {
  auto out = Reindented(in);
  if (DeeperThanDecoders(in)) {
    if (out) Fail("re-indenter refuses nesting beyond the decoders' limit", in, *out);
    return;
  }
  // The JSON parser below refuses invalid UTF-8, which the re-indenter copies as it is, and
  // takes a NUL byte for the end of the input.
  if (!ValidUtf8(in) || in.find('\0') != std::string_view::npos) return;
  const bool accepted = nlohmann::json::accept(in.begin(), in.end());
  if (accepted && !out) Fail("re-indenter accepts what the parser does", in, "");
  if (out && !accepted) {
    // JSON itself has no limit on numbers; the parser refuses those beyond a double.
    try {
      (void)nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& ex) {
      if (std::string_view(ex.what()).find("number overflow") == std::string_view::npos) {
        Fail("re-indenter refuses what the parser does", in, ex.what());
      }
    }
    return;
  }
  if (out && nlohmann::json::parse(*out) != nlohmann::json::parse(in)) {
    Fail("re-indenting keeps the value", in, *out);
  }
}

void Quote(std::string_view in) {
  const std::string text(in);
  const std::string quoted = codec::yaml::QuoteScalar(text);
  if (!ValidUtf8(text)) return;
  const std::string doc = "k: " + quoted + "\n";
  auto v = codec::yaml::DecodeValue(doc);
  if (!v || !v->is_object()) Fail("quoted scalar parses", doc, v ? "" : v.error().message());
  const codec::Value* got = v->find("k");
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
