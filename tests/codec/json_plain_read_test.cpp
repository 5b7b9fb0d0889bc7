// Plain documents are read by the codec's own scanner; anything it is not sure of goes to the
// library parser. A leading byte order mark sends a document to the library parser (which skips
// the mark), so each document below is read both ways and the two readings must agree: the
// record written back, or the error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "codec/json.hpp"
#include "codec/records.hpp"

namespace {

using namespace codec_test;

struct Reading {
  bool ok = false;
  std::string text;  // the record written back, or the error message
};

template <class T>
Reading ReadBack(const std::string& doc, bool strict) {
  T out{};
  auto st = strict ? codec::json::DecodeStrict(doc, out) : codec::json::Decode(doc, out);
  if (!st) return {false, st.error().message()};
  auto written = codec::json::Encode(out);
  return {true, written ? *written : written.error().message()};
}

// The library counts the mark's three bytes in the columns of its messages.
std::string WithoutMark(const std::string& message) {
  std::smatch m;
  static const std::regex kColumn("column ([0-9]+)");
  if (!std::regex_search(message, m, kColumn)) return message;
  return m.prefix().str() + "column " + std::to_string(std::stoi(m[1].str()) - 3) +
         m.suffix().str();
}

template <class T>
void ExpectSameReading(const std::string& doc) {
  static const std::string kMark = "\xEF\xBB\xBF";
  for (bool strict : {false, true}) {
    const Reading plain = ReadBack<T>(doc, strict);
    Reading library = ReadBack<T>(kMark + doc, strict);
    if (!library.ok) library.text = WithoutMark(library.text);
    EXPECT_EQ(plain.ok, library.ok) << doc << (strict ? " (strict)" : "");
    EXPECT_EQ(plain.text, library.text) << doc << (strict ? " (strict)" : "");
  }
}

TEST(JsonPlainRead, AgreesWithTheLibraryParser) {
  const std::string docs[] = {
      // Scalars of every kind, at their edges.
      R"({"flag":true,"i32":-2147483648,"i64":9223372036854775807,"u32":4294967295})",
      R"({"i64":-9223372036854775808,"u32":0,"f32":1.5,"f64":-0.0})",
      R"({"i64":9223372036854775808})",  // too large: a number out of range
      R"({"u32":4294967296})",
      R"({"u32":-1})",
      R"({"i64":1e3,"u32":2.0E+1,"f64":1.7976931348623157e308})",
      R"({"f64":2.2250738585072014e-308,"f32":1e-50,"i64":-0})",
      R"({"f64":1e999})",                        // overflow: the library's error
      R"({"x":1e999,"text":"t","y":[-1e999]})",  // overflow where no field takes it
      R"({"i64":-9223372036854775809,"text":"t"})",
      R"({"x":1e999,"text":})",  // and a fault after it
      R"({"x":[1 1e999]})",
      R"({"x":[1e999 1]})",
      R"({"x":1e999x})",
      R"({"x":1e999.5})",
      R"({"x":01e999})",
      R"({"x":1e999} 1e999)",
      R"({"x":-1e999,"f64":1e999})",
      R"({"i64":1.5})",
      R"({"any":[1,-1,18446744073709551615,18446744073709551616,-9223372036854775809,0.1]})",
      // Strings: escapes, surrogate pairs, text beyond ASCII, the null character.
      R"({"text":"a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\u4e2d\ud83d\ude00\u0000z"})",
      "{\"text\":\"\xE4\xB8\xAD\xF0\x9F\x98\x80\x7F\"}",
      R"({"text":"\ud83d"})",  // lone surrogates are mended before parsing
      R"({"text":"\ude00x"})",
      R"({"text":"\ud83d\u0041","optText":"\ud800\ud800\udc00\udc00"})",
      "{\"text\":\"a\xFF\xE4\xB8\",\"optText\":\"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\"}",
      "{\"te\xFFxt\":\"unknown\",\"text\":\"\xE4\xB8\xADok\"}",  // broken text in a key too
      R"({"text":"\ud83d\x"})",                                  // mended, then a bad escape
      R"({"text":"\x"})",     // a bad escape: the library's error
      "{\"text\":\"a\tb\"}",  // a control character in a string
      // Containers, empty and nested, null on every kind, unknown keys skipped.
      R"({"tags":[],"labels":null,"env":{},"byRole":{"a":{"key":"k","value":"v"}}})",
      R"({"slots":["a",null,"b"],"parent":{"key":"p"},"optInt":null,"optText":"t"})",
      R"({"unknown":{"deep":[[[{"x":[1,{"y":null}]}]]]},"text":"after"})",
      R"({"any":{"a":[true,false,null,{"b":"c"}],"n":-12.5e-3}})",
      R"( { "tags" : [ { "key" : "a" } , { "key" : "b" } ] , "text" : "s" } )",
      "\n\t{\r\n\"text\"\t:\n\"x\"\r}\n",
      // Type mismatches and bad times stop or report the same way.
      R"({"flag":"yes","i32":true,"text":5})",
      R"({"at":"not a time","text":"t"})",
      R"({"at":"2026-12-01T10:00:00Z"})",
      // Broken syntax and trailing text.
      R"({"text":"a",})",
      R"({"text":"a"} trailing)",
      R"({"text":"a"}   )",
      R"({"text" "a"})",
      R"({"i32":01})",
      R"({"i32":1.})",
      R"({"i32":-})",
      R"({"flag":tru})",
      R"([1,2])",
      R"("just text")",
      R"({"tags":[{"key":"a"})",
      R"({"text":"unterminated)",
  };
  for (const std::string& doc : docs) ExpectSameReading<Kinds>(doc);
}

// Where the scanner gives up part way, the library reads the document again from the start onto
// what the scanner filled: the target must end as the library alone leaves it, whatever the
// outcome. Each document fills fields before its fault, onto a record that holds values already.
TEST(JsonPlainRead, GivingUpPartWayLeavesTheTargetAsTheLibraryDoes) {
  const std::string docs[] = {
      R"({"text":"new","tags":[{"key":"a"},{"key":"b"}],"i32":01})",
      R"({"labels":[{"key":"x"}],"env":{"k":"v"},"any":{"a":[1,2]},"i32":1.})",
      R"({"parent":{"value":"v"},"byRole":{"r":{"key":"k"}},"optInt":null,"slots":["s"],"f64":1e999})",
      R"({"text":"\ud83d!","flag":true,"text":"\x"})",
      R"({"tags":[{"key":"a"}],"tags":[{"key":"b"},)",
      R"({"i64":5,"u32":-1,"text":"t"} trailing)",
      // Number characters after one beyond every float's range, where a list or a value takes
      // it: the library refuses it before it hands it on.
      R"({"text":"new","tags":[1e999e)",
      R"({"slots":["a",-1e999E5]})",
      R"({"any":[1e999.5]})",
  };
  auto filled = [] {
    Kinds k;
    k.Text = "old";
    k.I32 = 7;
    k.Tags = {{"t1", "v1"}, {"t2", "v2"}};
    k.Labels = std::vector<Label>{{"l", "m"}};
    k.Env = std::map<std::string, std::string>{{"e", "f"}};
    k.ByRole = {{"r", {"old", "old"}}, {"q", {"kept", "kept"}}};
    k.Parent = Label{"pk", "pv"};
    k.OptInt = 3;
    k.Slots = {std::nullopt};
    k.Any = codec::Value(codec::Value::Object{{"a", 1}, {"b", 2}});
    return k;
  };
  static const std::string kMark = "\xEF\xBB\xBF";
  for (const std::string& doc : docs) {
    for (bool strict : {false, true}) {
      Kinds plain = filled(), library = filled();
      auto a = strict ? codec::json::DecodeStrict(doc, plain) : codec::json::Decode(doc, plain);
      auto b = strict ? codec::json::DecodeStrict(kMark + doc, library)
                      : codec::json::Decode(kMark + doc, library);
      EXPECT_EQ(a.has_value(), b.has_value()) << doc;
      EXPECT_EQ(*codec::json::Encode(plain), *codec::json::Encode(library)) << doc;
    }
  }
}

TEST(JsonPlainRead, DeepNestingIsRefusedAlike) {
  const std::string deep = "{\"any\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  ExpectSameReading<Kinds>(deep);
  const std::string open = "{\"any\":" + std::string(5000, '[');
  ExpectSameReading<Kinds>(open);
}

}  // namespace
