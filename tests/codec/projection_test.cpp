// Projections read a record's JSON as the record itself does and keep only some of its fields:
// every document below is read into the full record and into projections of it, and the two
// must agree on the outcome, the error and every kept value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/records.hpp"

namespace codec_test {

struct LabelKey {
  std::string Key;
};
VOKT_PROJECTION(LabelKey, Label, VOKT_KEEP(Key, "key"));

// Two scalars and a list of a projection; the rest of Kinds is checked and dropped.
struct KindsView {
  int32_t I32 = 0;
  std::string Text;
  std::vector<LabelKey> Tags;
};
VOKT_PROJECTION(KindsView, Kinds, VOKT_KEEP(Text, "text"), VOKT_KEEP(Tags, "tags"),
                VOKT_KEEP(I32, "i32"));

// Nothing kept: only checks.
struct KindsCheck {};
VOKT_PROJECTION(KindsCheck, Kinds);

// The embedded record's key and the outer key that shadows it.
struct ResultView {
  std::string RequestId;
  std::string Code;
};
VOKT_PROJECTION(ResultView, Result, VOKT_KEEP(RequestId, "requestId"), VOKT_KEEP(Code, "code"));

}  // namespace codec_test

namespace {

using namespace codec_test;

std::string Outcome(const util::Status& st) { return st ? "ok" : st.error().message(); }

TEST(Projection, ReadsAsTheFullRecordDoes) {
  const std::string docs[] = {
      R"({"text":"t","i32":-5,"tags":[{"key":"a","value":"x"},{"Key":"b"}],"flag":true})",
      R"({"TEXT":"t","I32":1,"labels":[{"key":"l"}],"env":{"k":"v"},"byRole":{"r":{"key":"k"}}})",
      R"({"text":"t","i32":2147483648})",                     // kept field out of range
      R"({"text":"t","u32":-1,"i32":3})",                     // dropped field out of range
      R"({"flag":"yes","text":"after"})",                     // dropped field of the wrong kind
      R"({"labels":[{"key":5}],"text":"after"})",             // inside a dropped list of records
      R"({"env":{"k":1},"byRole":{"r":[]},"text":"after"})",  // inside dropped maps
      R"({"parent":"p","slots":[1],"f32":1e39,"text":"t"})",  // more dropped mismatches
      R"({"at":"2026-12-01T10:00:00Z","text":"t"})",
      R"({"at":"yesterday","text":"t"})",  // a bad time in a dropped field stops reading
      R"({"at":5,"text":"t"})",
      R"({"any":{"deep":[1,{"x":null}]},"optInt":null,"labels":null,"tags":null,"text":"t"})",
      R"({"unknown":[{"text":"no"}],"text":"yes"})",
      R"({"text":"t","tags":[{"key":"a"})",  // truncated
      R"({"text":"\ud83d","tags":[{"key":"\x"}]})",
  };
  for (const std::string& doc : docs) {
    Kinds full;
    KindsView view;
    KindsCheck check;
    const std::string want = Outcome(codec::json::Decode(doc, full));
    EXPECT_EQ(Outcome(codec::json::Decode(doc, view)), want) << doc;
    EXPECT_EQ(Outcome(codec::json::Decode(doc, check)), want) << doc;
    EXPECT_EQ(view.Text, full.Text) << doc;
    EXPECT_EQ(view.I32, full.I32) << doc;
    ASSERT_EQ(view.Tags.size(), full.Tags.size()) << doc;
    for (size_t i = 0; i < full.Tags.size(); ++i) EXPECT_EQ(view.Tags[i].Key, full.Tags[i].Key);
  }
}

TEST(Projection, KeepsTheFieldThatTheFullRecordFills) {
  for (const std::string doc :
       {R"({"requestId":"r","code":"outer"})", R"({"code":"outer","REQUESTID":"r","Code":"x"})"}) {
    Result full;
    ResultView view;
    ASSERT_TRUE(codec::json::Decode(doc, full));
    ASSERT_TRUE(codec::json::Decode(doc, view));
    EXPECT_EQ(view.RequestId, full.meta.RequestId) << doc;
    EXPECT_EQ(view.Code, full.Code) << doc;
  }
}

TEST(Projection, WritesOnlyWhatItKeeps) {
  KindsView view;
  view.Text = "t";
  view.Tags = {{"a"}};
  EXPECT_EQ(*codec::json::Encode(view), R"({"i32":0,"text":"t","tags":[{"key":"a"}]})");
}

}  // namespace
