/*
 * Checks two text writers: codec::Verbose, which prints a record on one line under its C++ member
 * names, and codec::json::IndentTo, which lays out JSON text anew. The records below give Verbose
 * nesting, lists and an embedded base. IndentTo is tried on texts it must lay out exactly and on
 * texts it must refuse.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "codec/verbose.hpp"

namespace {

using namespace codec_test;

struct LogResult {
  std::string JobID;
  std::vector<std::string> Logs;
  std::string NextMarker;
};
struct LogResponse {
  std::string RequestID;
  LogResult Result;
  bool Done = false;
};
struct Tagged : Meta {
  std::vector<Label> Tags;
};
// clang-format off
VOKT_RECORD(LogResult, VOKT_FIELD(JobID, "jobId"), VOKT_FIELD(Logs, "logs"),
            VOKT_FIELD(NextMarker, "nextMarker"));
// Done has no key of its own here; Verbose prints member names in any case, RequestID and not
// requestId.
VOKT_RECORD(LogResponse, VOKT_FIELD(RequestID, "requestId"), VOKT_FIELD(Result, "result"),
            VOKT_FIELD(Done));
VOKT_RECORD(Tagged, VOKT_BASE(Meta), VOKT_FIELD(Tags, "tags"));
// clang-format on

TEST(Verbose, RecordsByFieldName) {
  LogResponse r{"rid", {"job-1", {"a b", "c"}, ""}, false};
  // List items are parted by blanks and not quoted, so the two logs "a b" and "c" read like three.
  // The & marks the outermost record only.
  EXPECT_EQ(codec::Verbose(r),
            "&{RequestID:rid Result:{JobID:job-1 Logs:[a b c] NextMarker:} "
            "Done:false}");
  r.Result.Logs.clear();
  r.Done = true;
  EXPECT_EQ(codec::Verbose(r),
            "&{RequestID:rid Result:{JobID:job-1 Logs:[] NextMarker:} Done:true}");
  // A null pointer has its own text, while a set one prints as the record it points to.
  const LogResponse* none = nullptr;
  EXPECT_EQ(codec::Verbose(none), "<nil>");
  EXPECT_EQ(codec::Verbose(&r), codec::Verbose(r));

  // An embedded record under its type name; lists of records.
  Tagged t;
  t.RequestId = "r";
  t.Tags = {{"k", "v"}, {"", ""}};
  EXPECT_EQ(codec::Verbose(t), "&{Meta:{RequestId:r Code:} Tags:[{Key:k Value:v} {Key: Value:}]}");
}

TEST(JsonIndent, KeepsTokensAsWritten) {
  // Number spellings and escapes pass through unchanged, and empty brackets close up even if
  // blanks stood between them. Blanks before the value are dropped, those after it kept: " 12 \n"
  // gives "12 \n".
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
    // Nothing may reach the stream on refusal, even when the fault follows a complete value, as in
    // "{} {}".
    EXPECT_EQ(out.str(), "") << in;
  }
}

}  // namespace
