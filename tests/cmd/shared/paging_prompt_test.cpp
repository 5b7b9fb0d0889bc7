/*
 * Drives the paging prompt over string streams and compares all it printed, then the action or
 * error it returned. Each row sets which moves exist and what is typed, and the parameterized test
 * builds its own streams from the row, so no input is carried from one case to the next.
 */
#include "cmd/shared/paging_prompt.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace vokt::cmd {
namespace {

struct PagingCase {
  const char* name;
  bool hasPrev, hasNext;
  std::string input;
  bool ok;
  // Compared only when ok is true; the failing rows fill it with PagingQuit.
  PagingAction want;
  std::string out;
};

// Test listings show the case's name rather than the bytes of the record.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, PromptsAndAnswers) {
  const PagingCase& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  auto got = readPagingAction(io, c.hasPrev, c.hasNext);
  // Comes before the ASSERT, which would leave the test and hide a wrong prompt.
  EXPECT_EQ(out.str(), c.out);
  ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error().message());
  if (c.ok) {
    EXPECT_EQ(*got, c.want);
  } else {
    EXPECT_EQ(got.error().message(), "EOF");
  }
}

// Blanks and case around a letter do not count, so "  P " moves back. A move that is not on offer
// is refused and asked for again. In the last row x is refused, and the n without a line feed
// gives EOF, not a move.
INSTANTIATE_TEST_SUITE_P(
    Cases, Paging,
    ::testing::Values(
        PagingCase{"NeitherPageNoPrompt", false, false, "n\n", true, PagingQuit, ""},
        PagingCase{"MissingMoveIsInvalidThenUpperP", true, false, "n\n  P \n", true, PagingPrev,
                   "[p: prev, q: quit]: Invalid input\n[p: prev, q: quit]: "},
        PagingCase{"BothNext", true, true, "N\n", true, PagingNext,
                   "[n: next, p: prev, q: quit]: "},
        PagingCase{"EmptyLineQuits", false, true, "\n", true, PagingQuit, "[n: next, q: quit]: "},
        PagingCase{"QQuits", false, true, "q\r\n", true, PagingQuit, "[n: next, q: quit]: "},
        PagingCase{"EndOfInput", false, true, "", false, PagingQuit, "[n: next, q: quit]: "},
        PagingCase{"LastLineWithoutLineFeed", false, true, "x\nn", false, PagingQuit,
                   "[n: next, q: quit]: Invalid input\n[n: next, q: quit]: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokt::cmd
