#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "codec/yaml.hpp"

namespace {

using namespace codec_test;
using Kind = codec::json::DecodeError::Kind;

template <class T>
T Read(std::string_view text) {
  T out{};
  auto st = codec::json::Decode(text, out);
  EXPECT_TRUE(st.has_value()) << text << ": " << st.error().message();
  return out;
}

std::optional<Kind> ErrorKind(const util::Status& st) {
  if (st) return std::nullopt;
  const auto* d = st.error().As<codec::json::DecodeError>();
  return d ? std::optional(d->kind) : std::nullopt;
}

struct TwoKeys {
  std::string Lower, Upper, Other;
};
VOKT_RECORD(TwoKeys, VOKT_FIELD(Lower, "id"), VOKT_FIELD(Upper, "ID"), VOKT_FIELD(Other, "name"));

TEST(JsonRead, KeyMatching) {
  struct Case {
    std::string in;
    std::string lower, upper, other;
  };
  const Case cases[] = {
      {R"({"id":"a"})", "a", "", ""},
      {R"({"ID":"a"})", "", "a", ""},  // exact match beats the earlier field
      {R"({"Id":"a"})", "a", "", ""},  // no exact match: first field by case
      {R"({"iD":"a","NAME":"n"})", "a", "", "n"},
      {R"({"name":"1","Name":"2"})", "", "", "2"},  // the later key wins
      {R"({"nam":"x","names":"y"})", "", "", ""},   // near misses are unknown keys
  };
  for (const auto& c : cases) {
    const auto got = Read<TwoKeys>(c.in);
    EXPECT_EQ(got.Lower, c.lower) << c.in;
    EXPECT_EQ(got.Upper, c.upper) << c.in;
    EXPECT_EQ(got.Other, c.other) << c.in;
  }
  // Keys that are member names match in any case, as error bodies need.
  const auto se =
      Read<ServiceError>(R"({"code":"C","message":"M","requestId":"R","statusCode":4})");
  EXPECT_EQ(se.Code, "C");
  EXPECT_EQ(se.Message, "M");
  EXPECT_EQ(se.RequestId, "R");
  EXPECT_EQ(se.StatusCode, 4);
}

struct TwoKeysList {
  std::vector<TwoKeys> L;
};
VOKT_RECORD(TwoKeysList, VOKT_FIELD(L, "l"));

// The reader first tries the key that followed the last one in earlier objects of the same
// record; whatever the order, the rules above decide.
TEST(JsonRead, KeyMatchingInListsWhoseKeyOrderChanges) {
  const auto got = Read<TwoKeysList>(
      R"({"l":[{"id":"a","ID":"b","name":"c"},{"id":"d","ID":"e","name":"f"},)"
      R"({"ID":"g","id":"h"},{"Id":"i","name":"j"},{"id":"k","NAME":"l"},{"iD":"m","ID":"n"},)"
      R"({"id":"o","\u0049D":"p","nam\u0065":"q"},{"id":"r","ID":"s","name":"t","extra":1}]})");
  const std::vector<std::array<std::string, 3>> want = {
      {"a", "b", "c"}, {"d", "e", "f"}, {"h", "g", ""},  {"i", "", "j"},
      {"k", "", "l"},  {"m", "n", ""},  {"o", "p", "q"}, {"r", "s", "t"}};
  ASSERT_EQ(got.L.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got.L[i].Lower, want[i][0]) << i;
    EXPECT_EQ(got.L[i].Upper, want[i][1]) << i;
    EXPECT_EQ(got.L[i].Other, want[i][2]) << i;
  }
}

TEST(JsonRead, UnknownKeysAreSkippedWhateverTheyHold) {
  const auto k = Read<Kinds>(
      R"({"x":{"a":[1,{"b":null}],"c":{}},"text":"t","y":[[[]],{"z":"w"}],"i32":5,"u":true})");
  EXPECT_EQ(k.Text, "t");
  EXPECT_EQ(k.I32, 5);
}

TEST(JsonRead, EveryKind) {
  const auto k = Read<Kinds>(R"({
    "flag": true, "i32": -2147483648, "i64": 9223372036854775807, "u32": 4294967295,
    "f32": 0.1, "f64": 1e-7, "text": "a\u003cb\ud83d\ude00\n", "optInt": 0, "optText": "",
    "tags": [{"key": "k", "value": "v"}], "labels": [], "env": {"A": "1"},
    "byRole": {"Head": {"key": "h"}}, "slots": [null, "s"], "parent": {"key": "p"},
    "at": "2024-05-01T08:30:00.5+08:00", "any": {"n": 1, "l": [true, null, "x"]}})");
  EXPECT_TRUE(k.Flag);
  EXPECT_EQ(k.I32, INT32_MIN);
  EXPECT_EQ(k.I64, INT64_MAX);
  EXPECT_EQ(k.U32, UINT32_MAX);
  EXPECT_EQ(k.F32, 0.1f);
  EXPECT_EQ(k.F64, 1e-7);
  EXPECT_EQ(k.Text, "a<b\xF0\x9F\x98\x80\n");
  EXPECT_EQ(k.OptInt, 0);
  EXPECT_EQ(k.OptText, "");
  ASSERT_EQ(k.Tags.size(), 1u);
  EXPECT_EQ(k.Tags[0].Value, "v");
  ASSERT_TRUE(k.Labels.has_value());
  EXPECT_TRUE(k.Labels->empty());
  EXPECT_EQ(k.Env->at("A"), "1");
  EXPECT_EQ(k.ByRole.at("Head").Key, "h");
  ASSERT_EQ(k.Slots.size(), 2u);
  EXPECT_FALSE(k.Slots[0].has_value());
  EXPECT_EQ(k.Slots[1], "s");
  EXPECT_EQ(k.Parent->Key, "p");
  EXPECT_EQ(k.At.Format(), "2024-05-01T08:30:00.5+08:00");
  EXPECT_EQ(JsonOf(k.Any), JsonOf(codec::Value(codec::Value::Object{
                               {"n", 1.0}, {"l", codec::Value::Array{true, nullptr, "x"}}})));
}

TEST(JsonRead, NullLeavesScalarsAndRecordsAloneAndClearsTheRest) {
  Kinds k;
  k.Flag = true;
  k.I32 = 7;
  k.Text = "keep";
  k.OptInt = 1;
  k.Tags = {{"a", "b"}};
  k.Labels = std::vector<Label>{{"c", "d"}};
  k.Env = std::map<std::string, std::string>{{"E", "1"}};
  k.Parent = Label{"p", "q"};
  k.At = *codec::Time::Parse("2024-01-01T00:00:00Z");
  k.Any = codec::Value("x");
  auto st = codec::json::Decode(
      R"({"flag":null,"i32":null,"text":null,"optInt":null,"tags":null,"labels":null,)"
      R"("env":null,"parent":null,"at":null,"any":null,"byRole":null})",
      k);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_TRUE(k.Flag);
  EXPECT_EQ(k.I32, 7);
  EXPECT_EQ(k.Text, "keep");
  EXPECT_EQ(k.At.Format(), "2024-01-01T00:00:00Z");
  EXPECT_FALSE(k.OptInt.has_value());
  EXPECT_TRUE(k.Tags.empty());
  EXPECT_FALSE(k.Labels.has_value());
  EXPECT_FALSE(k.Env.has_value());
  EXPECT_FALSE(k.Parent.has_value());
  EXPECT_TRUE(k.Any.is_null());
}

TEST(JsonRead, DecodingOntoAFilledRecordKeepsWhatTheInputLeavesOut) {
  ServiceError e{"", "400 Bad Request", "header-id", 400};
  ASSERT_TRUE(codec::json::Decode(R"({"code":"InvalidArg"})", e).has_value());
  EXPECT_EQ(e.Code, "InvalidArg");
  EXPECT_EQ(e.Message, "400 Bad Request");
  EXPECT_EQ(e.RequestId, "header-id");
  EXPECT_EQ(e.StatusCode, 400);
  // Maps add to what they hold; lists are replaced.
  Kinds k;
  k.Env = std::map<std::string, std::string>{{"A", "1"}};
  k.Tags = {{"old", ""}, {"old2", ""}};
  ASSERT_TRUE(codec::json::Decode(R"({"env":{"B":"2"},"tags":[{"key":"new"}]})", k));
  EXPECT_EQ(k.Env->size(), 2u);
  ASSERT_EQ(k.Tags.size(), 1u);
  EXPECT_EQ(k.Tags[0].Key, "new");
}

TEST(JsonRead, WrongKindsAreReportedAfterReadingTheRest) {
  struct Case {
    std::string in;
    std::string message;
  };
  const Case cases[] = {
      {R"({"i32":"5","text":"after"})",
       "json: cannot unmarshal string into field Kinds.i32 of type int32"},
      {R"({"i32":2147483648,"text":"after"})",
       "json: cannot unmarshal number 2147483648 into field Kinds.i32 of type int32"},
      {R"({"u32":-1,"text":"after"})",
       "json: cannot unmarshal number -1 into field Kinds.u32 of type uint32"},
      {R"({"i64":1.5,"text":"after"})",
       "json: cannot unmarshal number 1.5 into field Kinds.i64 of type int64"},
      {R"({"i64":9223372036854775808,"text":"after"})",
       "json: cannot unmarshal number 9223372036854775808 into field Kinds.i64 of type int64"},
      {R"({"f32":1e39,"text":"after"})",
       "json: cannot unmarshal number 1e39 into field Kinds.f32 of type float32"},
      {R"({"flag":"true","text":"after"})",
       "json: cannot unmarshal string into field Kinds.flag of type bool"},
      {R"({"text":5,"i32":1})", ""},  // checked below: text stays, i32 is read
      {R"({"tags":{"key":"x"},"text":"after"})",
       "json: cannot unmarshal object into field Kinds.tags of type []Label"},
      {R"({"parent":[1],"text":"after"})",
       "json: cannot unmarshal array into field Kinds.parent of type Label"},
      {R"({"tags":[{"key":1}],"text":"after"})",
       "json: cannot unmarshal number into field Label.key of type string"},
      {R"({"env":{"A":1},"text":"after"})",
       "json: cannot unmarshal number into field Kinds.env of type string"},
  };
  for (const auto& c : cases) {
    Kinds k;
    auto st = codec::json::Decode(c.in, k);
    ASSERT_FALSE(st.has_value()) << c.in;
    EXPECT_EQ(ErrorKind(st), Kind::Type) << c.in;
    if (!c.message.empty()) {
      EXPECT_EQ(st.error().message(), c.message) << c.in;
      EXPECT_EQ(k.Text, "after") << c.in;
    } else {
      EXPECT_EQ(k.Text, "");
      EXPECT_EQ(k.I32, 1);
    }
  }
  // The first mismatch is the one reported.
  Kinds k;
  auto st = codec::json::Decode(R"({"i32":"x","flag":1})", k);
  EXPECT_EQ(st.error().message(),
            "json: cannot unmarshal string into field Kinds.i32 of type int32");
}

// An element of a list wholly of the wrong kind is left out of it (a list of them would otherwise
// hold a default record for each); the elements around it, and the rest, are still read. The
// same on the library's reader and on a YAML document read by JSON's rules.
TEST(JsonRead, AListElementOfTheWrongKindIsLeftOut) {
  const std::string text =
      R"({"tags":[{"key":"a"},5,{"key":"b"},[{"key":"c"}]],"slots":["x",1,"y"],"text":"after"})";
  const std::string texts[] = {text, "\xEF\xBB\xBF" + text};
  auto check = [](const Kinds& k, const util::Status& st, const std::string& what,
                  std::string_view first = "tags of type Label") {
    ASSERT_FALSE(st.has_value()) << what;
    EXPECT_EQ(st.error().message(),
              "json: cannot unmarshal number into field Kinds." + std::string(first))
        << what;
    ASSERT_EQ(k.Tags.size(), 2u) << what;
    EXPECT_EQ(k.Tags[0].Key, "a");
    EXPECT_EQ(k.Tags[1].Key, "b");
    EXPECT_EQ(k.Slots, (std::vector<std::optional<std::string>>{"x", "y"})) << what;
    EXPECT_EQ(k.Text, "after") << what;
  };
  for (const std::string& t : texts) {
    Kinds k;
    check(k, codec::json::Decode(t, k), t);
  }
  Kinds k;
  const std::string yaml =
      "tags: [{key: a}, 5, {key: b}, [{key: c}]]\nslots: [x, 1, y]\ntext: after\n";
  auto st = codec::yamlOrJSONUnmarshal(yaml, k);
  check(k, st, yaml, "slots of type string");  // its keys are read in byte order
  // An element whose own fields are of the wrong kind stays, as the rest of a record does.
  Kinds inner;
  EXPECT_FALSE(codec::json::Decode(R"({"tags":[{"key":1,"value":"v"}]})", inner));
  ASSERT_EQ(inner.Tags.size(), 1u);
  EXPECT_EQ(inner.Tags[0].Value, "v");
}

TEST(JsonRead, WholeNumbersInAnyNotationFillIntegers) {
  const auto k = Read<Kinds>(R"({"i32":1e3,"i64":2.0,"u32":4.2e9,"f64":1742000000})");
  EXPECT_EQ(k.I32, 1000);
  EXPECT_EQ(k.I64, 2);
  EXPECT_EQ(k.U32, 4200000000u);
  EXPECT_EQ(k.F64, 1742000000);
}

// Numbers at the edges of the integers and of the floats, on the plain reader and on the
// library's (which a byte order mark sends the text to).
TEST(JsonRead, NumbersAtTheEdgesOfTheirRange) {
  for (const std::string head : {"", "\xEF\xBB\xBF"}) {
    // Integers are range-checked as the integers they are; whole floats in range are taken.
    Kinds k = Read<Kinds>(head + R"({"i64":-9223372036854775808,"optInt":9223372036854775807,)"
                                 R"("i32":-2147483648,"u32":4294967295})");
    EXPECT_EQ(k.I64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(k.OptInt, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(k.I32, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(k.U32, std::numeric_limits<uint32_t>::max());
    k = Read<Kinds>(head + R"({"i64":-9223372036854775808.0,"optInt":-9.223372036854775808e18})");
    EXPECT_EQ(k.I64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(k.OptInt, std::numeric_limits<int64_t>::min());
    const std::string below[][2] = {
        {R"("i64":-9223372036854775809)",
         "number -9223372036854775809 into field Kinds.i64 of type int64"},
        {R"("i64":-9223372036854776832)",
         "number -9223372036854776832 into field Kinds.i64 of type int64"},
        {R"("i64":-9223372036854776833)",
         "number -9223372036854776833 into field Kinds.i64 of type int64"},
        {R"("optInt":-9223372036854775809)",
         "number -9223372036854775809 into field Kinds.optInt of type int64"},
        {R"("i64":9223372036854775808)",
         "number 9223372036854775808 into field Kinds.i64 of type int64"},
        {R"("i64":18446744073709551616)",
         "number 18446744073709551616 into field Kinds.i64 of type int64"},
        {R"("i32":-9223372036854775809)",
         "number -9223372036854775809 into field Kinds.i32 of type int32"},
        {R"("u32":-9223372036854775809)",
         "number -9223372036854775809 into field Kinds.u32 of type uint32"},
        {R"("u32":18446744073709551616)",
         "number 18446744073709551616 into field Kinds.u32 of type uint32"},
    };
    for (const auto& [member, what] : below) {
      const std::string text = head + "{" + member + R"(,"text":"after"})";
      Kinds got;
      auto st = codec::json::Decode(text, got);
      EXPECT_EQ(ErrorKind(st), Kind::Type) << text;
      EXPECT_EQ(st ? "read" : st.error().message(), "json: cannot unmarshal " + what) << text;
      EXPECT_EQ(got.Text, "after") << text;
    }

    // A number beyond every float's range is refused by a field that takes it, of whatever
    // kind, as the library refuses it, and skipped where no field takes it.
    const std::string taken[][2] = {
        {R"({"i64":1e9223372036854775807})", "1e9223372036854775807"},
        {R"({"f64":-12345678901234567890e9223372036854775807})",
         "-12345678901234567890e9223372036854775807"},
        {R"({"f32":1e400})", "1e400"},
        {R"({"any":{"a":[1,1e400]}})", "1e400"},
        {R"({"text":1e400})", "1e400"},
        {R"({"i32":"x","optInt":1e400})", "1e400"},  // before a wrong kind seen earlier
        {R"({"tags":[{"key":1e400}]})", "1e400"},
    };
    for (const auto& [text, number] : taken) {
      Kinds got;
      auto st = codec::json::Decode(head + text, got);
      EXPECT_EQ(ErrorKind(st), Kind::Syntax) << text;
      EXPECT_EQ(st ? "read" : st.error().message(),
                "invalid JSON: number overflow parsing '" + number + "'")
          << text;
    }
    for (const std::string text : {
             R"({"x":1e400,"text":"t"})",
             R"({"text":"t","x":[1e400,-1e309,{"y":1e9223372036854775807}]})",
             R"({"unknown":{"deep":[[-12345678901234567890e9223372036854775807]]},"text":"t"})",
         }) {
      for (bool strict : {false, true}) {
        Kinds got;
        auto st = strict ? codec::json::DecodeStrict(head + text, got)
                         : codec::json::Decode(head + text, got);
        EXPECT_TRUE(st.has_value()) << text << ": " << (st ? "" : st.error().message());
        EXPECT_EQ(got.Text, "t") << text;
      }
    }

    // One too small for every float is a zero of its sign.
    k = Read<Kinds>(head + R"({"f64":0.0000000001e-9223372036854775808,)"
                           R"("f32":-1e-9223372036854775808,"any":1e-99999999999999999999})");
    EXPECT_TRUE(k.F64 == 0 && !std::signbit(k.F64));
    EXPECT_TRUE(k.F32 == 0 && std::signbit(k.F32));
    EXPECT_EQ(k.Any.as_double(), 0);
  }
}

// -0 is negative zero in float fields and values, and 0 in integer fields, on the plain reader
// and on the library's (which a byte order mark sends the text to).
TEST(JsonRead, NegativeZeroKeepsItsSignInFloats) {
  for (const std::string head : {"", "\xEF\xBB\xBF"}) {
    const std::string text =
        head + R"({"f32":-0,"f64":-0,"any":-0,"i32":-0,"i64":-0,"u32":-0,"optInt":-0})";
    Kinds k;
    k.I32 = k.I64 = k.U32 = 7;
    ASSERT_TRUE(codec::json::Decode(text, k)) << text;
    EXPECT_TRUE(std::signbit(k.F32) && k.F32 == 0) << text;
    EXPECT_TRUE(std::signbit(k.F64) && k.F64 == 0) << text;
    EXPECT_TRUE(std::signbit(k.Any.as_double())) << text;
    EXPECT_EQ(k.I32, 0);
    EXPECT_EQ(k.I64, 0);
    EXPECT_EQ(k.U32, 0u);
    EXPECT_EQ(k.OptInt, 0);
    const std::string back = *codec::json::Encode(k);
    EXPECT_NE(back.find(R"("f32":-0,"f64":-0,)"), std::string::npos) << back;
    EXPECT_NE(back.find(R"("any":-0})"), std::string::npos) << back;
  }
}

TEST(JsonRead, ABadTimeStopsAtOnce) {
  const std::string bad[] = {
      R"({"at":"","text":"after"})",
      R"({"at":"2024-05-01","text":"after"})",
      R"({"at":"2024-05-01 08:30:00Z","text":"after"})",
      R"({"at":12,"text":"after"})",
      R"({"at":{},"text":"after"})",
      R"({"at":true,"text":"after"})",
  };
  for (const auto& in : bad) {
    Kinds k;
    auto st = codec::json::Decode(in, k);
    ASSERT_FALSE(st.has_value()) << in;
    EXPECT_EQ(ErrorKind(st), Kind::Time) << in;
    EXPECT_EQ(k.Text, "") << in;  // nothing after the time was read
  }
  // ...and wins over a mismatch seen before it.
  Kinds k;
  auto st = codec::json::Decode(R"({"i32":"x","at":"nope"})", k);
  EXPECT_EQ(ErrorKind(st), Kind::Time);
}

TEST(JsonRead, InputShapes) {
  struct Case {
    std::string in;
    std::optional<Kind> kind;
  };
  const Case cases[] = {
      {"", Kind::EndOfInput},
      {" \n\t\r ", Kind::EndOfInput},
      {R"({"text":"a")", Kind::Syntax},
      {R"({"text":)", Kind::Syntax},
      {R"({"text":"a",})", Kind::Syntax},
      {R"({text:"a"})", Kind::Syntax},
      {"nul", Kind::Syntax},
      {R"({"text":"a"} trailing garbage)", std::nullopt},  // one value is read, the rest ignored
      {R"({"text":"a"}{"text":"b"})", std::nullopt},
      {R"(  {"text":"a"})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    Kinds k;
    auto st = codec::json::Decode(c.in, k);
    EXPECT_EQ(ErrorKind(st), c.kind) << c.in << " -> " << (st ? "ok" : st.error().message());
  }
  EXPECT_EQ(codec::json::Decode("", *std::make_unique<Kinds>()).error().message(),
            "unexpected end of JSON input");
  Kinds k;
  ASSERT_TRUE(codec::json::Decode(R"({"text":"a"}{"text":"b"})", k));
  EXPECT_EQ(k.Text, "a");
  // The strict form wants exactly one value.
  EXPECT_FALSE(codec::json::DecodeStrict(R"({"text":"a"} x)", k).has_value());
  EXPECT_TRUE(codec::json::DecodeStrict(" {\"text\":\"a\"} \n", k).has_value());
}

// Text that is not well-formed is read with U+FFFD in place of each bad part, as the writer
// writes it: every byte that does not start a valid UTF-8 sequence, and every surrogate escape
// without its partner. Escapes that are whole stay what they say.
TEST(JsonRead, BrokenTextInStringsBecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* name;
    std::string literal;  // between the quotes, as sent
    std::string want;
  };
  const Case cases[] = {
      {"a stray byte",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"a continuation byte alone", "\x80", r},
      {"a truncated sequence: one per byte",
       "\xE4\xB8"
       "x",
       r + r + "x"},
      {"a sequence cut by the closing quote", "\xE4\xB8", r + r},
      {"an overlong form", "\xC0\xAF", r + r},
      {"a surrogate written in UTF-8", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"valid text stays", "训练 \xF0\x9F\x98\x80", "训练 \xF0\x9F\x98\x80"},
      {"a lone high surrogate", "\\ud800", r},
      {"a lone low surrogate", "x\\uDC00y", "x" + r + "y"},
      {"a high surrogate before a plain escape", "\\ud800\\u0041", r + "A"},
      {"a high surrogate before a pair", "\\ud800\\ud83d\\ude00", r + "\xF0\x9F\x98\x80"},
      {"a high surrogate before a plain character", "\\uD800z", r + "z"},
      {"a high surrogate before another escape", "\\ud800\\n", r + "\n"},
      {"a pair stays", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
      {"an escaped backslash is no escape", "\\\\ud800", "\\ud800"},
      {"an escaped quote keeps the string open", "\\\"\xFF", "\"" + r},
      {"both kinds together", "\xFF\\udfff", r + r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = "{\"text\":\"" + c.literal + "\",\"i32\":7}";
    Kinds k;
    auto st = codec::json::DecodeStrict(doc, k);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(k.Text, c.want);
    EXPECT_EQ(k.I32, 7);  // what follows is read as well
    // Generic values, list elements and keys alike.
    codec::Value v;
    ASSERT_TRUE(codec::json::Decode("[\"" + c.literal + "\",{\"" + c.literal + "\":1}]", v));
    ASSERT_TRUE(v.is_array());
    EXPECT_EQ(v.as_array()[0].as_string(), c.want);
    EXPECT_TRUE(v.as_array()[1].as_object().contains(c.want));
  }
  // What the writer makes of such text reads back as the reader gives it.
  Kinds written;
  written.Text = "a\xFF\xE4\xB8";
  Kinds back;
  ASSERT_TRUE(codec::json::Decode(*codec::json::Encode(written), back));
  Kinds direct;
  ASSERT_TRUE(codec::json::Decode("{\"text\":\"a\xFF\xE4\xB8\"}", direct));
  EXPECT_EQ(back.Text, direct.Text);

  // Outside strings a bad byte is still no JSON, and a malformed escape is still refused.
  const std::string refused[] = {
      "{\"text\":\"a\"\xFF}",     "\xFF{\"text\":\"a\"}",   R"({"text":"\u12"})",
      R"({"text":"\ud800\u12"})", R"({"text":"\ud800\x"})",
      "{\"text\":\"\xFF",  // unterminated
  };
  for (const auto& doc : refused) {
    Kinds k;
    EXPECT_EQ(ErrorKind(codec::json::Decode(doc, k)), Kind::Syntax) << doc;
  }
}

TEST(JsonRead, NestingDepthIsBounded) {
  codec::Value v;
  const std::string deep(1001, '[');
  auto st = codec::json::Decode(deep + std::string(1001, ']'), v);
  EXPECT_EQ(ErrorKind(st), Kind::Depth);
  const std::string ok(1000, '[');
  EXPECT_TRUE(codec::json::Decode(ok + std::string(1000, ']'), v).has_value());
  // Skipped subtrees count as well.
  Kinds k;
  st = codec::json::Decode("{\"unknown\":" + ok + std::string(1000, ']') + "}", k);
  EXPECT_EQ(ErrorKind(st), Kind::Depth);
}

TEST(JsonRead, ValuesKeepWhatWasSent) {
  const auto v = Read<codec::Value>(
      R"({"time":1742000000,"value":"0.5","big":12345678901234567890,"neg":-0.25,)"
      R"("dup":1,"dup":2,"nested":{"a":[{}]}})");
  const codec::Value::Object& o = v.as_object();
  EXPECT_EQ(o.at("time").as_double(), 1742000000.0);
  EXPECT_EQ(o.at("value").as_string(), "0.5");
  EXPECT_DOUBLE_EQ(o.at("big").as_double(), 12345678901234567890.0);
  EXPECT_EQ(o.at("neg").as_double(), -0.25);
  EXPECT_EQ(o.at("dup").as_double(), 2);
  EXPECT_TRUE(o.at("nested").as_object().at("a").as_array()[0].is_object());
  // Numbers read from JSON are floats: written back they follow the float rules.
  EXPECT_EQ(*codec::json::Encode(Read<codec::Value>("[1e21, 100, 1e-7]")), "[1e+21,100,1e-7]");
}

TEST(JsonRead, RecursiveRecords) {
  const auto n = Read<Node>(R"({"name":"r","children":[{"name":"a","children":[{"name":"b"}]}]})");
  ASSERT_TRUE(n.Children.has_value());
  ASSERT_EQ(n.Children->size(), 1u);
  EXPECT_EQ((*n.Children)[0].Name, "a");
  EXPECT_EQ((*(*n.Children)[0].Children)[0].Name, "b");
  EXPECT_FALSE((*(*n.Children)[0].Children)[0].Children.has_value());
}

TEST(JsonRead, EmbeddedKeysLandInTheEmbeddedRecord) {
  const auto r = Read<Result>(
      R"({"name":"n","requestID":"rid","code":"outer","total":2,"Hidden":"no","agent":"a"})");
  EXPECT_EQ(r.meta.RequestId, "rid");
  EXPECT_EQ(r.meta.Code, "");  // the outer key wins
  EXPECT_EQ(r.Code, "outer");
  EXPECT_EQ(r.Hidden, "");  // no JSON key: never read
  EXPECT_EQ(r.Agent, "a");
  const auto d = Read<Detail>(R"({"requestId":"x","code":"y","pods":["p"]})");
  EXPECT_EQ(d.RequestId, "x");
  EXPECT_EQ(d.Code, "y");
  EXPECT_EQ(d.Pods, std::vector<std::string>{"p"});
}

// A record far larger than the text that makes it: each "null" or "{}" of a list of them holds
// a whole one.
struct Wide {
  std::string name;
  char room[16384] = {};
};
VOKT_RECORD(Wide, VOKT_FIELD(name, "name"));
struct Wides {
  std::vector<Wide> items;
  std::map<std::string, Wide> byName;
};
VOKT_RECORD(Wides, VOKT_FIELD(items, "items"), VOKT_FIELD(byName, "byName"));

// What the elements of a decoding's lists and maps hold is bounded by the length of its text
// (codec::Budget): a list of as many as that holds reads whole, one more is refused, and what
// was read holds no more than the budget. On the plain reader, on the library's (which a byte
// order mark sends the text to), and on YAML by JSON's rules and by its own.
TEST(JsonRead, ListsOfRecordsFromAFewBytesAreBoundedByTheText) {
  const size_t elem = codec::TypeOf<std::vector<Wide>>()->elem_bytes;
  ASSERT_GE(elem, sizeof(Wide));
  auto refusal = [](size_t size) {
    return "document too large: its records would take more than " +
           std::to_string((codec::Budget::Of(size) + (1 << 20) - 1) >> 20) + " MiB";
  };
  for (const std::string item : {"null", "{}"}) {
    for (const std::string head : {"", "\xEF\xBB\xBF"}) {
      auto text = [&](size_t n) {
        std::string t = head + R"({"items":[)";
        for (size_t i = 0; i < n; ++i) t += (i == 0 ? "" : ",") + item;
        return t + "]}";
      };
      // The most elements that a text of them may hold.
      size_t fit = 0;
      while ((fit + 1) * elem <= codec::Budget::Of(text(fit + 1).size())) ++fit;
      ASSERT_GT(fit, 0u);
      Wides w;
      auto st = codec::json::Decode(text(fit), w);
      EXPECT_TRUE(st) << item << head << ": " << st.error().message();
      EXPECT_EQ(w.items.size(), fit);
      Wides over;
      const std::string past = text(fit + 1);
      st = codec::json::Decode(past, over);
      EXPECT_EQ(ErrorKind(st), Kind::Size) << item << head;
      EXPECT_EQ(st ? "read" : st.error().message(), "json: " + refusal(past.size()));
      EXPECT_LE(over.items.size(), fit);
    }
  }
  // An element of the wrong kind, left out, holds nothing: as many as would not fit still read.
  std::string wrong = R"({"items":[5)";
  for (size_t i = 1; i < 4 * codec::Budget::Of(0) / elem; ++i) wrong += ",5";
  Wides none;
  auto left = codec::json::Decode(wrong + "]}", none);
  EXPECT_EQ(ErrorKind(left), Kind::Type);
  EXPECT_TRUE(none.items.empty());

  // The entries of a map the same.
  std::string keys = R"({"byName":{)";
  for (size_t i = 0; i < 4000; ++i) keys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":{}";
  Wides w;
  auto st = codec::json::Decode(keys + "}}", w);
  EXPECT_EQ(ErrorKind(st), Kind::Size);
  EXPECT_LE(w.byName.size() * elem, codec::Budget::Of(keys.size() + 2));

  // YAML: twice as many elements as fit is refused, half as many read.
  const size_t fit = codec::Budget::Of(0) / elem;
  for (const size_t n : {fit / 2, 2 * fit}) {
    std::string doc = "items:\n";
    for (size_t i = 0; i < n; ++i) doc += "- {}\n";
    const bool fits = n < fit;
    const size_t held = codec::Budget::Of(doc.size()) / elem;  // the most the document may hold
    Wides byJson;
    st = codec::yamlOrJSONUnmarshal(doc, byJson);
    EXPECT_EQ(st ? "read" : st.error().message(), fits ? "read" : "json: " + refusal(doc.size()));
    EXPECT_EQ(byJson.items.size(), fits ? n : held);
    codec::yaml::tree::Document parsed;
    ASSERT_TRUE(codec::yaml::tree::Parse(doc, parsed));
    Wides byYaml;
    st = codec::yaml::Decode(parsed, byYaml);
    const std::string line = std::to_string(held + 2);  // the first item past the budget
    EXPECT_EQ(st ? "read" : st.error().message(),
              fits ? "read" : "yaml: line " + line + ": " + refusal(doc.size()));
    EXPECT_EQ(byYaml.items.size(), fits ? n : held);
  }
}

TEST(JsonRoundTrip, WrittenTextReadsBackToTheSameRecord) {
  Kinds k;
  k.Flag = true;
  k.I32 = -5;
  k.I64 = INT64_MIN;
  k.U32 = 7;
  k.F32 = 3.4028235e38f;
  k.F64 = 5e-324;
  k.Text = "<&>\"\\\x01\xE2\x80\xA8";
  k.OptText = "x";
  k.Labels = std::vector<Label>{{"a", "b"}};
  k.Env = std::map<std::string, std::string>{{"z", ""}, {"a", "1"}};
  k.Slots = {std::nullopt};
  k.At = *codec::Time::Parse("1999-12-31T23:59:59.999999999-11:59");
  k.Any = codec::Value(codec::Value::Array{1.5, codec::Value::Object{{"k", nullptr}}});
  const std::string text = *codec::json::Encode(k);
  const Kinds back = Read<Kinds>(text);
  EXPECT_EQ(*codec::json::Encode(back), text);
  EXPECT_EQ(*codec::json::Encode(Read<Kinds>(*codec::json::EncodeIndented(k))), text);
}

}  // namespace
