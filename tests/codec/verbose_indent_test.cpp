#include <gtest/gtest.h>

#include <sstream>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "codec/verbose.hpp"

namespace {

using namespace codec_test;

struct LogRequest {
  std::string JobID;
  int64_t StartTime = 0;
  std::optional<int32_t> Limit;
  std::vector<std::string> Pods;
  double Ratio = 0;
};
// clang-format off
VOKT_RECORD(LogRequest, VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(StartTime, "startTime"),
            VOKT_FIELD(Limit, "limit"), VOKT_FIELD(Pods, "pods"), VOKT_FIELD(Ratio, "ratio"));
// clang-format on

TEST(Verbose, RecordsByFieldName) {
  LogRequest r{"job-1", 1742000000, std::nullopt, {"a", "b"}, 2500000};
  EXPECT_EQ(codec::Verbose(r),
            "&{JobID:job-1 StartTime:1742000000 Limit:<nil> Pods:[a b] Ratio:2.5e+06}");
  r.Limit = 5;
  r.Pods.clear();
  r.Ratio = 0.5;
  EXPECT_EQ(codec::Verbose(r), "&{JobID:job-1 StartTime:1742000000 Limit:5 Pods:[] Ratio:0.5}");
  const LogRequest* none = nullptr;
  EXPECT_EQ(codec::Verbose(none), "<nil>");
  EXPECT_EQ(codec::Verbose(&r), codec::Verbose(r));

  Result res;
  res.Name = "n";
  res.meta = {"rid", ""};
  res.Hidden = "h";  // no JSON key, still printed
  EXPECT_EQ(codec::Verbose(res),
            "&{Name:n Meta:{RequestId:rid Code:} Total:0 Code: Hidden:h Note: Agent: ViaJson:}");

  Kinds k;
  k.Tags = {{"k", "v"}};
  k.ByRole = {{"Head", {"h", ""}}};
  k.Slots = {std::nullopt, "s"};
  k.Any = codec::Value(codec::Value::Object{{"b", codec::Value::Array{1.0, "x"}}, {"a", nullptr}});
  k.At = *codec::Time::Parse("2024-05-01T08:30:00Z");
  EXPECT_EQ(codec::Verbose(k),
            "&{Flag:false I32:0 I64:0 U32:0 F32:0 F64:0 Text: OptInt:<nil> OptText:<nil> "
            "Tags:[{Key:k Value:v}] Labels:<nil> Env:<nil> ByRole:map[Head:{Key:h Value:}] "
            "Slots:[<nil> s] Parent:<nil> At:2024-05-01 08:30:00 +0000 UTC "
            "Any:map[a:<nil> b:[1 x]]}");
}

TEST(JsonIndent, KeepsTokensAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1,"a":[1.50,2e10,-0],"c":{}})",
       "{\n  \"b\": 1,\n  \"a\": [\n    1.50,\n    2e10,\n    -0\n  ],\n  \"c\": {}\n}"},
      {R"( {"k\u003c\n" : "v\/\u00e9" , "e" : [ ] } )",
       "{\n  \"k\\u003c\\n\": \"v\\/\\u00e9\",\n  \"e\": []\n} "},
      {"[[],[{}],[[1]]]", "[\n  [],\n  [\n    {}\n  ],\n  [\n    [\n      1\n    ]\n  ]\n]"},
      {"\"text\"", "\"text\""},
      {" 12 \n", "12 \n"},
      {"null", "null"},
      {"{\"a\":true,\"b\":false,\"c\":null}",
       "{\n  \"a\": true,\n  \"b\": false,\n  \"c\": null\n}"},
  };
  for (const auto& [in, want] : cases) {
    std::ostringstream got;
    auto st = codec::json::IndentTo(got, in);
    ASSERT_TRUE(st.has_value()) << in << ": " << st.error().message();
    EXPECT_EQ(got.str(), want) << in;
  }
}

TEST(JsonIndent, RefusesWhatIsNotOneJsonValue) {
  const std::string bad[] = {
      "",         "  ",         "{",      "[1,]",    "{\"a\"}",     "{\"a\":}", "{a:1}",
      "[1 2]",    "{} {}",      "{}x",    "01",      "1.",          "-",        "+1",
      ".5",       "1e",         "tru",    "\"\\x\"", "\"\\u12g4\"", "\"a\nb\"", "\"open",
      "[\"a\",]", "{\"a\":1,}", "<html>", "nulls",
  };
  for (const auto& in : bad) {
    std::ostringstream out;
    EXPECT_FALSE(codec::json::IndentTo(out, in).has_value()) << in;
    EXPECT_EQ(out.str(), "") << in;
  }
}

}  // namespace
