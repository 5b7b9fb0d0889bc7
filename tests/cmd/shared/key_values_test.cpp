/*
 * Checks the parsing of comma-separated key=value text into a map, and of one single pair, on good
 * and faulty input. Faults are compared by their whole message, so rewording one breaks these
 * tests.
 */
#include "cmd/shared/key_values.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vokt::cmd {
namespace {

TEST(SplitKV, PiecesBlanksRepeatsAndFaults) {
  // The blank piece between the commas is skipped, and the later a=3 replaces a=1.
  auto m = splitKV(" a = 1 , ,b=2,a=3");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(*m, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));

  struct Case {
    std::string text;
    std::map<std::string, std::string> want;
  };
  // Only the first '=' divides a piece, so a=b=c keeps b=c as its value.
  for (const Case& c : std::vector<Case>{
           {"a=", {{"a", ""}}},
           {"a=b=c", {{"a", "b=c"}}},
           {"", {}},
           {" , ", {}},
       }) {
    auto got = splitKV(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  struct Bad {
    std::string text, message;
  };
  // A good piece does not save a bad one, and an empty key gets the same message as a missing '='.
  for (const Bad& c : std::vector<Bad>{
           {"x", "segment \"x\" is missing '='"},
           {"a=1,=2", "segment \"=2\" is missing '='"},
           {"a=1, x ", "segment \"x\" is missing '='"},  // split pieces are trimmed first
       }) {
    auto got = splitKV(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.message);
  }
  // A single segment is quoted as it was given, blanks and all.
  auto one = splitOneKV("  noeq ");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message(), "segment \"  noeq \" is missing '='");
  auto kv = splitOneKV(" K = v=1 ");
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->first, "K");
  EXPECT_EQ(kv->second, "v=1");
}

}  // namespace
}  // namespace vokt::cmd
