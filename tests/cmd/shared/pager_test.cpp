// The list pager's counts near the limits of its numbers: the page count, the choices offered
// and the page an "n" asks for next, for the style of each list.
#include "cmd/shared/pager.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vokt::cmd::PagerStyle;

constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;
constexpr int64_t kMax32 = INT32_MAX;
constexpr int64_t kMin32 = INT32_MIN;

TEST(Pager, CountsAreExactNearTheLimits) {
  struct Case {
    const char* list;
    const PagerStyle& style;
    int64_t page, size, total;
    std::string pages;  // as printed
    bool prev, next;
    int64_t pageAfterN;
  };
  const Case cases[] = {
      {"job", vokt::cmd::kJobListPager, 1, 100, kMax, "92233720368547759", false, true, 2},
      {"job", vokt::cmd::kJobListPager, kMax, 100, 5, "1", true, false, kMax},
      {"job", vokt::cmd::kJobListPager, 1, kMax, kMax, "1", false, false, 1},
      {"job", vokt::cmd::kJobListPager, 2, kMax, kMax, "1", true, false, 2},
      {"job", vokt::cmd::kJobListPager, kMin, kMax, 0, "0", false, true, kMin + 1},
      {"job", vokt::cmd::kJobListPager, kMax - 1, 1, kMax, "9223372036854775807", true, true, kMax},
      {"job", vokt::cmd::kJobListPager, kMax, 1, kMax, "9223372036854775807", true, false, kMax},
      // A negative total counts negative pages, as the formula has it.
      {"job", vokt::cmd::kJobListPager, 1, 100, kMin, "-92233720368547757", false, false, 1},
      // No caller lets a size below 1 through; the pager still never divides by it.
      {"job", vokt::cmd::kJobListPager, 1, 0, 5, "0", false, true, 2},
      {"pool", vokt::cmd::kPoolListPager, 1, 50, kMax, "184467440737095517", false, true, 2},
      {"pool", vokt::cmd::kPoolListPager, kMax, kMax, kMax, "1", true, false, kMax},
      {"pool", vokt::cmd::kPoolListPager, kMin, 1, kMin, "-9223372036854775808", false, false,
       kMin},
      {"node", vokt::cmd::kNodeListPager, 1, 1, kMax, "9223372036854775807", false, true, 2},
      {"node", vokt::cmd::kNodeListPager, kMax, kMax, kMin, "0", true, false, kMax},
      // The dev list tests the product's low 32 bits, so pages past 2^31 - 1 can follow.
      {"dev", vokt::cmd::kDevListPager, kMax32, 2, 5, "3", true, true, kMax32 + 1},
      {"dev", vokt::cmd::kDevListPager, kMax32, kMax32, kMax32, "1", true, true, kMax32 + 1},
      {"dev", vokt::cmd::kDevListPager, 1, kMax32, kMax32, "1", false, false, 1},
      {"dev", vokt::cmd::kDevListPager, 65536, 65536, 1, "1", true, true, 65537},
      {"dev", vokt::cmd::kDevListPager, kMin32, 1, -5, "0", false, true, kMin32 + 1},
      // On the largest page the 32-bit test still offers one more, which "n" cannot reach.
      {"dev", vokt::cmd::kDevListPager, kMax, 1, 5, "5", true, true, kMax},
      {"service", vokt::cmd::kServiceListPager, kMax32, kMax32, kMax32, "1", true, false, kMax32},
      {"service", vokt::cmd::kServiceListPager, kMax32 - 1, 1, kMax32, "2147483647", true, true,
       kMax32},
      {"service", vokt::cmd::kServiceListPager, 1, 1, kMax32, "2147483647", false, true, 2},
      {"service", vokt::cmd::kServiceListPager, kMin32, kMax32, kMin32, "0", false, true,
       kMin32 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.list << " page " << c.page << " size " << c.size << " total " << c.total);
    std::istringstream in("n\nq\n");
    std::ostringstream out, err;
    cli::Io io(in, out, err);
    std::vector<int64_t> asked;
    int64_t page = c.page;
    auto st = vokt::cmd::RunPager(
        io, c.style, page, c.size,
        [&](int64_t p) -> util::Result<int64_t> {
          asked.push_back(p);
          return c.total;
        },
        [](std::ostream& o) { o << "rows\n"; });
    ASSERT_TRUE(st.has_value()) << st.error().message();

    const std::string indent(c.style.navigationIndent);
    std::string first = "Page " + std::to_string(c.page) + " of " + c.pages +
                        " (Total items: " + std::to_string(c.total) + ")\n\nrows\n\nNavigation:\n";
    if (c.prev) first += indent + "p - Previous page\n";
    if (c.next) first += indent + "n - Next page\n";
    first += indent + "q - Quit\n\nEnter command (p/n/q): ";
    EXPECT_EQ(out.str().substr(0, first.size()), first);
    EXPECT_EQ(asked, (std::vector<int64_t>{c.page, c.pageAfterN}));
    EXPECT_EQ(page, c.pageAfterN);
  }
}

}  // namespace
