// The interactive pager of the list commands (jobs, pools, nodes, development instances,
// inference services). Each turn fetches one page, prints "Page <n> of <count> (Total items:
// <total>)", the page's rows and the navigation block, and reads one answer: "n" and "p" step to
// the next or previous page when it exists, "q" or the end of input ends the listing, anything
// else prints "Invalid command". Every turn fetches its page anew.
//
// The counts are exact: the page count and the next-page test are worked out on the whole
// numbers they stand for, so no page number, size or total in range can wrap them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/io.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// What tells one list's pager from another's.
struct PagerStyle {
  // Written before each navigation choice ("p - Previous page", "n - Next page", "q - Quit").
  std::string_view navigationIndent = "";
  // The answer on one input line; nullopt ends the listing as the end of input does.
  std::optional<std::string> (*answerOf)(std::string_view line) = nullptr;
  // "N" and "P" (and "Q") act as their lower-case forms.
  bool anyCase = false;
  enum class Separator {
    None,         // nothing marks a move
    AfterAnswer,  // 35 dashes after an answer typed exactly "n" or "p", whether it moved or not
    AroundMove,   // a blank line and 35 dashes after every move, and only then
  };
  Separator separator = Separator::None;
  // The page count is (total + size - 1) / size, the quotient truncated toward zero; with this
  // set, a total below 1 gives 0 pages.
  bool noPagesBelowOneItem = false;
  // A next page exists when page × size is below the total; with this set, when the product's
  // low 32 bits, read as a signed 32-bit number, are.
  bool nextFromLow32Bits = false;
};

// The styles of the five lists.
extern const PagerStyle kJobListPager;
extern const PagerStyle kPoolListPager;
extern const PagerStyle kNodeListPager;
extern const PagerStyle kDevListPager;
extern const PagerStyle kServiceListPager;

// The page count for `total` items in pages of `size` (at least 1; 0 pages for a smaller size).
int64_t PageCount(const PagerStyle& style, int64_t total, int64_t size);
// Whether a page follows page `page` of `size` items when there are `total` items.
bool HasNextPage(const PagerStyle& style, int64_t page, int64_t size, int64_t total);

// Runs the pager from page `pageNo`, which follows every move. `fetch` gets one page and returns
// the total it reports, keeping the page for `render`, which prints its rows; a failed fetch ends
// the pager with that error. Ends successfully on "q" and at the end of input.
util::Status RunPager(cli::Io& io, const PagerStyle& style, int64_t& pageNo, int64_t pageSize,
                      const std::function<util::Result<int64_t>(int64_t page)>& fetch,
                      const std::function<void(std::ostream&)>& render);

// RunPager from page `first` of a list whose flags hold the page in 32 bits: the page moves in
// the pager's 64-bit count, as the 32-bit next-page test can offer a page past the largest
// 32-bit number.
inline util::Status RunPagerFrom(cli::Io& io, const PagerStyle& style, int64_t first,
                                 int64_t pageSize,
                                 const std::function<util::Result<int64_t>(int64_t page)>& fetch,
                                 const std::function<void(std::ostream&)>& render) {
  return RunPager(io, style, first, pageSize, fetch, render);
}

}  // namespace vokt::cmd
