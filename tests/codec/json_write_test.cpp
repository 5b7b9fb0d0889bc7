/*
 * Checks the exact text that codec::json::Encode and EncodeIndented produce, so a change in
 * escaping, number layout, key order or omission shows up as a string mismatch. Most tests pass a
 * value through the Json helper, which unwraps the result, and compare it with a literal, often
 * row by row from a table. Cases that must fail call Encode directly and inspect the error
 * instead. Records such as Kinds, Omits and Result start from their defaults and are then filled
 * field by field, so the expected strings also fix what a default-constructed record looks like.
 * The tests share no state and can run in any order.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "codec/records.hpp"

namespace {

using namespace codec_test;

// A failed encode is reported without stopping the test: EXPECT_TRUE records the error message,
// then the fallback "<error>", which is not valid JSON, makes the caller's comparison fail too.
// Later rows of a table still run. The streamed r.error() is evaluated only when the check fails,
// so it is not touched on success.
template <class T>
std::string Json(const T& v) {
  auto r = codec::json::Encode(v);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r.value_or("<error>");
}

TEST(JsonWrite, TextEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f", R"("\u0008\u000c")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"python train.py && echo ok", R"("python train.py \u0026\u0026 echo ok")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"训练 \xF0\x9F\x98\x80", "\"训练 \xF0\x9F\x98\x80\""},
      {"bad\xFF\xC3", R"("bad\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},         // a U+FFFD in the text is kept as it is
      {"/", R"("/")"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Json(text), want) << want;
}

TEST(JsonWrite, Float64Numbers) {
  // The rows sit on both sides of the switch between plain and exponent form. 1e-6 is still plain
  // but 9.99e-7 is not; 1e20 is plain but 1e21 is not. Digits are the shortest that read back to
  // the same double, and negative zero keeps its sign.
  const std::pair<double, std::string> cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {8, "8"},
      {-8, "-8"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {1e-6, "0.000001"},
      {1.234e-6, "0.000001234"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1742000000, "1742000000"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(Json(v), want) << want;
}

TEST(JsonWrite, Float32NumbersAreShortestAsFloat32) {
  // Both the digits and the layout choice have to be made in float32. Widened to double, 1e-6f is
  // about 9.99999997e-7, which is below the plain-form limit and would come out with an exponent.
  const std::pair<float, std::string> cases[] = {
      {0.1f, "0.1"},  // not 0.10000000149011612
      {1.1f, "1.1"},
      {16777216.0f, "16777216"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-7f, "1e-7"},
      {1e-6f, "0.000001"},
      {1e21f, "1e+21"},
      {1e20f, "100000000000000000000"},
      {-2.5f, "-2.5"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(Json(v), want) << want;
}

// The 64-bit limits have more digits than a double can hold exactly, so these fail if integers are
// ever routed through floating point.
TEST(JsonWrite, IntegersAtTheirLimits) {
  EXPECT_EQ(Json(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Json(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(Json(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(Json(std::numeric_limits<uint32_t>::max()), "4294967295");
}

TEST(JsonWrite, NotANumberIsAnEncodingError) {
  struct Case {
    std::string what;
    util::Result<std::string> got;
  };
  Kinds k;
  k.F32 = std::numeric_limits<float>::infinity();
  Kinds v;
  // The NaN sits behind a valid element, so the error has to travel out of a nested array and a
  // record field, not just from a top-level number.
  v.Any = codec::Value(codec::Value::Array{1.0, std::nan("")});
  const Case cases[] = {
      {"double NaN", codec::json::Encode(std::nan(""))},
      {"double -Inf", codec::json::Encode(-std::numeric_limits<double>::infinity())},
      {"float32 field", codec::json::Encode(k)},
      {"inside a value", codec::json::Encode(v)},
  };
  for (const auto& c : cases) {
    // This must be an ASSERT: the next line reads error(), which is meaningful only when the
    // result holds no value.
    ASSERT_FALSE(c.got.has_value()) << c.what << ": " << *c.got;
    EXPECT_TRUE(c.got.error().message().starts_with("json: unsupported value: ")) << c.what;
  }
  EXPECT_EQ(codec::json::Encode(std::nan("")).error().message(), "json: unsupported value: NaN");
}

TEST(JsonWrite, NeverFilledIsNullFilledButEmptyIsEmpty) {
  Kinds k;
  // In a default record a plain list or map prints as [] or {}, while an optional one prints null
  // because it was never filled.
  EXPECT_EQ(Json(k),
            R"({"flag":false,"i32":0,"i64":0,"u32":0,"f32":0,"f64":0,"text":"","optInt":null,)"
            R"("optText":null,"tags":[],"labels":null,"env":null,"byRole":{},"slots":[],)"
            R"("parent":null,"at":"0001-01-01T00:00:00Z","any":null})");
  // Filling the optionals with zero or empty content must turn each null into 0, "", [], {} or a
  // record. Inside slots, null marks an absent element and keeps its position.
  k.OptInt = 0;
  k.OptText = "";
  k.Labels.emplace();
  k.Env.emplace();
  k.Parent.emplace();
  k.Slots = {std::nullopt, "x", std::nullopt};
  k.Any = codec::Value(codec::Value::Object{});
  EXPECT_EQ(Json(k),
            R"({"flag":false,"i32":0,"i64":0,"u32":0,"f32":0,"f64":0,"text":"","optInt":0,)"
            R"("optText":"","tags":[],"labels":[],"env":{},"byRole":{},"slots":[null,"x",null],)"
            R"("parent":{"key":"","value":""},"at":"0001-01-01T00:00:00Z","any":{}})");
}

TEST(JsonWrite, OmitPolicies) {
  struct Case {
    std::string what;
    Omits in;
    std::string want;
  };
  std::vector<Case> cases;
  // Three keys survive with nothing filled: alwaysText, emptyRecord and emptyTime. A plain record
  // or time is written even when it holds only defaults.
  cases.push_back({"all empty",
                   {},
                   R"({"alwaysText":"","emptyRecord":{"key":"","value":""},)"
                   R"("emptyTime":"0001-01-01T00:00:00Z"})"});
  {
    Omits o;
    o.SetInt = 0;
    o.SetFlag = false;
    o.EmptyOptInt = 0;  // an optional that is present is not empty, even holding 0
    cases.push_back({"set to zero", o,
                     R"({"alwaysText":"","setInt":0,"setFlag":false,"emptyOptInt":0,)"
                     R"("emptyRecord":{"key":"","value":""},"emptyTime":"0001-01-01T00:00:00Z"})"});
  }
  {
    Omits o;
    o.EmptyOptList.emplace();  // present but empty lists and maps count as empty
    o.EmptyOptMap.emplace();
    o.EmptyValue = codec::Value(codec::Value::Array{});  // only null is an empty value
    cases.push_back({"present but empty", o,
                     R"({"alwaysText":"","emptyRecord":{"key":"","value":""},)"
                     R"("emptyTime":"0001-01-01T00:00:00Z","emptyValue":[]})"});
  }
  {
    // setInt and setFlag are absent from the expected text because they are never assigned here.
    // emptyOptRecord appears although its fields are blank, since being present is enough for a
    // record, unlike for a list or map.
    Omits o;
    o.EmptyText = "t";
    o.EmptyFlag = true;
    o.EmptyInt = -1;
    o.EmptyFloat = 0.5;
    o.EmptyList = {"a"};
    o.EmptyOptList = std::vector<std::string>{"b"};
    o.EmptyOptMap = std::map<std::string, int32_t>{{"m", 1}};
    o.EmptyOptRecord.emplace();
    cases.push_back(
        {"all filled", o,
         R"({"alwaysText":"","emptyText":"t","emptyFlag":true,"emptyInt":-1,)"
         R"("emptyFloat":0.5,"emptyList":["a"],"emptyOptList":["b"],)"
         R"("emptyOptMap":{"m":1},"emptyRecord":{"key":"","value":""},)"
         R"("emptyOptRecord":{"key":"","value":""},"emptyTime":"0001-01-01T00:00:00Z"})"});
  }
  for (const auto& c : cases) EXPECT_EQ(Json(c.in), c.want) << c.what;
}

TEST(JsonWrite, EmbeddedRecordsAndKeysLeftOut) {
  // The embedded meta adds no nested object: its requestId lands among the outer keys, between
  // name and total, where meta sits in the order.
  Result r;
  r.Name = "n";
  r.meta = {"rid", "inner"};
  r.Total = 3;
  r.Code = "outer";
  r.Hidden = "h";
  // meta's "code" is shadowed by the outer "code"; Hidden has no JSON key.
  EXPECT_EQ(Json(r),
            R"({"name":"n","requestId":"rid","total":3,"code":"outer","note":"","agent":"",)"
            R"("viaJson":""})");
  // Nothing shadows code here, so both embedded keys are written, ahead of pods.
  Detail d;
  d.RequestId = "r";
  d.Code = "c";
  EXPECT_EQ(Json(d), R"({"requestId":"r","code":"c","pods":[]})");
}

TEST(JsonWrite, MapKeysInByteOrder) {
  // Keys compare as unsigned bytes, with a prefix before its longer form: "" then B (0x42), a, a0,
  // b, and last é, whose first byte is 0xC3. A signed comparison would put é before B.
  std::map<std::string, int32_t> m{{"b", 1},        {"B", 2},  {"a", 3},
                                   {"\xC3\xA9", 4}, {"a0", 5}, {"", 6}};
  EXPECT_EQ(Json(m), "{\"\":6,\"B\":2,\"a\":3,\"a0\":5,\"b\":1,\"\xC3\xA9\":4}");
  codec::Value v(codec::Value::Object{{"z", 1.0}, {"Z", 2.0}, {"_", true}});
  EXPECT_EQ(Json(v), R"({"Z":2,"_":true,"z":1})");
}

TEST(JsonWrite, Indented) {
  // One child has no list and the other an empty one, so null and [] must stay distinct when
  // indented too.
  Node n{"root", std::vector<Node>{{"a", std::nullopt}, {"b", std::vector<Node>{}}}};
  auto got = codec::json::EncodeIndented(n);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got,
            "{\n"
            "  \"name\": \"root\",\n"
            "  \"children\": [\n"
            "    {\n"
            "      \"name\": \"a\",\n"
            "      \"children\": null\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"b\",\n"
            "      \"children\": []\n"
            "    }\n"
            "  ]\n"
            "}");
  // Empty containers stay on one line at the top level and when nested, with no line break between
  // the brackets.
  std::map<std::string, Label> empty;
  EXPECT_EQ(*codec::json::EncodeIndented(empty), "{}");
  EXPECT_EQ(*codec::json::EncodeIndented(codec::Value(codec::Value::Object{
                {"k", codec::Value(codec::Value::Array{})}, {"o", codec::Value::Object{}}})),
            "{\n  \"k\": [],\n  \"o\": {}\n}");
}

TEST(JsonWrite, Times) {
  // The offset is kept, not converted to UTC, except that +00:00 becomes Z. Trailing zeros of the
  // fraction are dropped, so .250 becomes .25 and .000 disappears along with its point.
  const std::pair<std::string, std::string> cases[] = {
      {"2024-05-01T08:30:00Z", "\"2024-05-01T08:30:00Z\""},
      {"2024-05-01T08:30:00+08:00", "\"2024-05-01T08:30:00+08:00\""},
      {"2024-05-01T08:30:00.250+08:00", "\"2024-05-01T08:30:00.25+08:00\""},
      {"2024-05-01T08:30:00.000Z", "\"2024-05-01T08:30:00Z\""},
      {"2024-05-01T08:30:00.123456789-05:30", "\"2024-05-01T08:30:00.123456789-05:30\""},
      {"2024-05-01T08:30:00+00:00", "\"2024-05-01T08:30:00Z\""},
  };
  for (const auto& [in, want] : cases) {
    auto t = codec::Time::Parse(in);
    ASSERT_TRUE(t.has_value()) << in;
    EXPECT_EQ(Json(*t), want) << in;
  }
  // This is one second past 9999-12-31T23:59:59Z, the first value out of range. The time itself
  // can be built; the error comes from encoding it.
  auto far = codec::json::Encode(codec::Time::FromUnix(253402300800));  // year 10000
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().message(), "Time.MarshalJSON: year outside of range [0,9999]");
}

}  // namespace
