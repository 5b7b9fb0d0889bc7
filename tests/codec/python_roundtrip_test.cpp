// What we write is read by an independent reader (Python's json and yaml modules) as the same
// values.
#include <limits>

#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "codec/python_reader.hpp"
#include "codec/records.hpp"
#include "codec/yaml.hpp"

namespace {

using namespace codec_test;

// Strings that would change type, end early or break the document if written bare: 123 would read
// as a number, "no" as a boolean, "a #b" would lose its tail to a comment. They also serve as map
// keys, so a repeated entry would add nothing there. The text with a NUL needs its explicit length
// of 8, or it would stop at "nul".
const std::vector<std::string>& TrickyTexts() {
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "123",
      "-1.5",
      "1e3",
      "0x1F",
      "true",
      "no",
      "Y",
      "null",
      "~",
      ".inf",
      "2024-05-01",
      "2024-05-01T08:30:00Z",
      " lead",
      "trail ",
      "a: b",
      "a #b",
      "#x",
      "- x",
      "[x]",
      "{x}",
      "&a",
      "*a",
      "!t",
      "|",
      ">",
      "'q'",
      "\"q\"",
      "%p",
      "@",
      "`",
      "a\nb",
      "\t",
      std::string("nul\0byte", 8),
      "\x01\x1b\x7f",
      "\\",
      "\xC2\x85",
      "\xE2\x80\xA8",
      "\xEF\xBB\xBF",
      "<&>",
      "训练任务",
      "emoji \xF0\x9F\x98\x80",
      "...",
      "---",
      "<<",
      "=",
      "a\r\nb",
      "  ",
      "x:",
      "?",
      "-",
  };
  return texts;
}

// Python prints JSON with every non-ASCII character escaped; times become RFC 3339 texts.
const char* kYamlToJson =
    "import sys, json, re, datetime, yaml\n"
    "# YAML 1.1 wants a dot in exponent floats; teach the loader the 1.2 core form (1e+06).\n"
    "yaml.SafeLoader.add_implicit_resolver('tag:yaml.org,2002:float',\n"
    "    re.compile(r'^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$'),\n"
    "    list('-+0123456789.'))\n"
    "def iso(o):\n"
    "    if isinstance(o, datetime.datetime): return o.isoformat()\n"
    "    raise TypeError(type(o))\n"
    "doc = yaml.safe_load(sys.stdin.buffer.read().decode('utf-8'))\n"
    "print(json.dumps(doc, default=iso))\n";

// Input is read as bytes and decoded as UTF-8 by hand, so the result does not depend on the locale
// Python starts in.
const char* kJsonToJson =
    "import sys, json\n"
    "print(json.dumps(json.loads(sys.stdin.buffer.read().decode('utf-8'))))\n";

Kinds RichKinds() {
  Kinds k;
  k.Flag = true;
  k.I32 = std::numeric_limits<int32_t>::min();
  // 9223372036854775807 lies far above 2^53, so a trip through a double on either side would
  // change it.
  k.I64 = std::numeric_limits<int64_t>::max();
  k.U32 = std::numeric_limits<uint32_t>::max();
  k.F32 = 0.1f;
  // Needs all 17 significant digits; with fewer it would come back as 0.3.
  k.F64 = 0.30000000000000004;
  for (const auto& t : TrickyTexts()) k.Text += t;
  // A zero that is present, which must not come back as an absent value.
  k.OptInt = 0;
  for (const auto& t : TrickyTexts()) k.Tags.push_back({t, t});
  k.Labels = std::vector<Label>{};
  // The map has to exist before the loop below dereferences it.
  k.Env = std::map<std::string, std::string>{};
  for (const auto& t : TrickyTexts()) (*k.Env)[t] = t;
  k.ByRole["Head"] = {"h", "1"};
  // Empty slots at both ends, so that dropping one or shifting the text would show.
  k.Slots = {std::nullopt, "s", std::nullopt};
  k.At = *codec::Time::Parse("2024-05-01T08:30:00.25+08:00");
  k.Any = codec::Value(codec::Value::Object{
      {"n", 1e21}, {"small", 1e-7}, {"l", codec::Value::Array{true, nullptr, "x", 2.5e6}}});
  return k;
}

TEST(PythonRoundTrip, Json) {
  if (!codec_test::PythonAvailable()) GTEST_SKIP() << "no python3";
  const Kinds k = RichKinds();
  for (bool indented : {false, true}) {
    const std::string ours = indented ? *codec::json::EncodeIndented(k) : *codec::json::Encode(k);
    const auto theirs = codec_test::RunPython(kJsonToJson, ours);
    ASSERT_TRUE(theirs.has_value());
    Kinds back;
    ASSERT_TRUE(codec::json::Decode(*theirs, back)) << *theirs;
    EXPECT_EQ(*codec::json::Encode(back), *codec::json::Encode(k));
  }
}

TEST(PythonRoundTrip, YamlOfGenericValues) {
  if (!codec_test::PythonAvailable()) GTEST_SKIP() << "no python3";
  codec::Value::Object texts;
  codec::Value::Array list;
  for (const auto& t : TrickyTexts()) {
    // Each text is tried as a key and as a value, since a key such as "x:" or "?" needs quoting
    // too.
    texts[t] = t;
    list.emplace_back(t);
  }
  const codec::Value doc(codec::Value::Object{
      {"texts", texts},
      {"list", list},
      {"numbers",
       codec::Value::Array{0.0, 8.0, -1.5, 2.5e6, 1.742e9, 1e6, 123456.0, 1e-5, 1e-4, 1e21, 5e-324,
                           1.7976931348623157e308, codec::Value(int64_t{-9007199254740993})}},
      {"empty", codec::Value::Object{{"l", codec::Value::Array{}}, {"m", codec::Value::Object{}}}},
      {"nested", codec::Value::Array{codec::Value::Array{codec::Value::Array{"deep"}, 1.0},
                                     codec::Value::Object{{"a", nullptr}, {"b", false}}}},
      {"null", nullptr},
  });
  const auto theirs = codec_test::RunPython(kYamlToJson, *codec::yaml::Encode(doc));
  ASSERT_TRUE(theirs.has_value());
  // Both as JSON reads them, numbers as floats.
  codec::Value back, want;
  ASSERT_TRUE(codec::json::Decode(*theirs, back)) << *theirs;
  // The expected value takes the same trip through JSON, because doc holds an int64 that floats
  // cannot: -9007199254740993 becomes -9007199254740992 on both sides, where comparing with doc
  // directly would differ.
  ASSERT_TRUE(codec::json::Decode(JsonOf(doc), want));
  EXPECT_EQ(JsonOf(back), JsonOf(want)) << *theirs;
}

// JSON keys equal to the YAML keys, so that both forms can be compared value by value.
struct Printed {
  bool flag = false;
  int64_t i64 = 0;
  uint32_t u32 = 0;
  float f32 = 0;
  double f64 = 0;
  std::string text;
  std::optional<std::string> opt;
  std::vector<Label> list;
  // Left unset in both cases below, so it covers the absent list.
  std::optional<std::vector<Label>> never;
  std::map<std::string, std::string> map;
  Meta meta;
  codec::Time at;
  codec::Value any;
};
// clang-format off
VOKT_RECORD(Printed, VOKT_FIELD(flag), VOKT_FIELD(i64), VOKT_FIELD(u32), VOKT_FIELD(f32),
            VOKT_FIELD(f64), VOKT_FIELD(text), VOKT_FIELD(opt), VOKT_FIELD(list),
            VOKT_FIELD(never), VOKT_FIELD(map), VOKT_FIELD(meta, codec::Embedded),
            VOKT_FIELD(at), VOKT_FIELD(any));
// clang-format on

TEST(PythonRoundTrip, YamlOfRecords) {
  if (!codec_test::PythonAvailable()) GTEST_SKIP() << "no python3";
  // The first case keeps the defaults; the second fills every field but never.
  std::vector<Printed> cases(2);
  {
    Printed& p = cases[1];
    p.flag = true;
    // This is -2^63, which a double holds exactly, so comparing numbers as floats loses nothing
    // here.
    p.i64 = std::numeric_limits<int64_t>::min();
    p.u32 = 4000000000u;
    p.f32 = 3.4028235e38f;
    p.f64 = 0.1;
    p.text = "123";
    // Present but empty, unlike the absent opt of the first case.
    p.opt = "";
    for (const auto& t : TrickyTexts()) p.list.push_back({t, t});
    for (const auto& t : TrickyTexts()) p.map[t] = t;
    // Texts that look like a boolean and a float, inside the nested mapping.
    p.meta = {"true", "1.28"};
    // Six fractional digits are as many as Python's datetime holds; more would not survive the
    // trip.
    p.at = *codec::Time::Parse("1999-12-31T23:59:59.123456-05:30");
    // The number 1 beside the text "1": the two must stay distinct.
    p.any = codec::Value(codec::Value::Object{{"x", codec::Value::Array{1.0, "1"}}});
  }
  for (const Printed& p : cases) {
    const std::string yaml = *codec::yaml::Encode(p);
    const auto theirs = codec_test::RunPython(kYamlToJson, yaml);
    ASSERT_TRUE(theirs.has_value()) << yaml;
    codec::Value got;
    ASSERT_TRUE(codec::json::Decode(*theirs, got)) << *theirs;
    codec::Value want;
    // The expectation is our own JSON of the same record, read generically, so the YAML form is
    // checked against the JSON form.
    ASSERT_TRUE(codec::json::Decode(*codec::json::Encode(p), want));
    // The embedded record is a nested mapping in YAML; its keys sit at the top in JSON.
    auto& w = want.as_object();
    // Values are copied under meta before the top-level keys are erased. YAML spells the key
    // requestid, JSON requestId.
    w["meta"] = codec::Value::Object{{"requestid", w.at("requestId")}, {"code", w.at("code")}};
    w.erase("requestId");
    w.erase("code");
    // Times are compared as instants with their offsets.
    auto& g = got.as_object();
    ASSERT_TRUE(g.at("at").is_string()) << *theirs;
    // Compared as parsed times because the spellings can differ: isoformat writes a zero offset as
    // +00:00, where RFC 3339 also allows Z.
    EXPECT_EQ(*codec::Time::Parse(g.at("at").as_string()),
              *codec::Time::Parse(w.at("at").as_string()));
    // Once compared, the times leave both sides, so that the text comparison below covers just the
    // remaining keys.
    g.erase("at");
    w.erase("at");
    EXPECT_EQ(JsonOf(got), JsonOf(want)) << yaml << "\n" << *theirs;
  }
}

}  // namespace
