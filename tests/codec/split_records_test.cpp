// Field tables declared in a header and defined in one source file (VOKT_RECORD_DECL and
// VOKT_RECORD_DEF) work as the one-step VOKT_RECORD does, and every file shares the one table.
#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "codec/split_records.hpp"
#include "codec/yaml.hpp"

namespace codec_test::split {
namespace {

TEST(SplitRecords, OneTableForEveryFile) {
  EXPECT_EQ(&codec::RecordOf<Branch>(), &BranchTableThere());
  EXPECT_EQ(codec::RecordOf<Branch>().name, "Branch");
}

TEST(SplitRecords, RecursiveRecordRoundTrips) {
  const std::string text = R"({"name":"r","children":[{"name":"a","children":[{"name":"b"}]}]})";
  Branch b;
  ASSERT_TRUE(codec::json::Decode(text, b));
  ASSERT_TRUE(b.Children.has_value());
  EXPECT_EQ((*(*b.Children)[0].Children)[0].Name, "b");
  EXPECT_EQ(*codec::json::Encode(b), text);
}

TEST(SplitRecords, ListOfARecordDefinedLaterAndEmbeddedBase) {
  Crate c;
  ASSERT_TRUE(codec::json::Decode(R"({"items":[{"count":2},{"count":3}]})", c));
  ASSERT_EQ(c.Items.size(), 2u);
  EXPECT_EQ(c.Items[1].Count, 3);
  EXPECT_EQ(*codec::yaml::Encode(c), "items:\n    - count: 2\n    - count: 3\n");
  Stamped s;
  ASSERT_TRUE(codec::json::Decode(R"({"requestId":"x","name":"n"})", s));
  EXPECT_EQ(s.RequestId, "x");
  EXPECT_EQ(*codec::json::Encode(s), R"({"requestId":"x","name":"n"})");
}

}  // namespace
}  // namespace codec_test::split
