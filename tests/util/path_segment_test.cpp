// Which values may stand as one URL path segment.
#include <gtest/gtest.h>

#include <string>

#include "util/path_segment.hpp"

namespace util {
namespace {

TEST(CheckPathSegmentTest, RefusesWhatWouldLeaveItsSegment) {
  struct Case {
    std::string value;
    bool ok;
  };
  const Case cases[] = {
      {"", true},  // emptiness is the operations' own check
      {"job-7f3a_1.0", true},
      {"...", true},
      {".hidden", true},
      {"a b+c=d&e", true},                 // percent-encoded on the wire, stays one segment
      {"\xe4\xbb\xbb\xe5\x8a\xa1", true},  // UTF-8 text
      {"\xc2\xa0", true},                  // U+00A0 is not a control character
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {R"(a\b)", false},
      {"a?b", false},
      {"a#b", false},
      {"a%2Fb", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\xc2\x85", false},  // U+0085, a C1 control
      {"a\xc2\x9f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    auto st = CheckPathSegment("podName", c.value);
    EXPECT_EQ(st.has_value(), c.ok);
  }
}

TEST(CheckPathSegmentTest, MessageNamesTheArgumentAndQuotesTheValue) {
  auto st = CheckPathSegment("jobID", "a/\n");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "jobID \"a/\\n\" is not a valid path segment: it must not contain \"/\", \"\\\", "
            "\"?\", \"#\", \"%\" or control characters, nor be \".\" or \"..\"");
}

}  // namespace
}  // namespace util
