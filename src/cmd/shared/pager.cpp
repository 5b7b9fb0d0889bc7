#include "cmd/shared/pager.hpp"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "cmd/shared/prompt.hpp"
#include "util/text.hpp"

namespace vokt::cmd {

namespace {

// Holds the product of two 64-bit numbers and the sum of three, so the counts below are worked
// out on the numbers themselves and never wrap.
__extension__ typedef __int128 Wide;

constexpr std::string_view kDashes = "-----------------------------------";
static_assert(kDashes.size() == 35);

// The first word of the line (a blank or tab ends it), empty for a line without one.
std::optional<std::string> firstWord(std::string_view line) { return FirstWord(line); }

// The one word of the line, blanks, tabs and carriage returns separating words; nothing for an
// empty line or more than one word.
std::optional<std::string> onlyWordBetweenBlanks(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  for (char ch : line) {
    if (ch == ' ' || ch == '\t' || ch == '\r') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  if (words.size() != 1) return std::nullopt;
  return words[0];
}

// The one word of the line, any Unicode white space separating words; nothing for an empty
// line or more than one word.
std::optional<std::string> onlyWordBetweenSpaces(std::string_view line) {
  std::string_view s = util::TrimSpace(line);
  if (s.empty()) return std::nullopt;
  for (size_t i = 0; i < s.size();) {
    auto r = util::DecodeRune(s, i);
    if (util::IsSpace(r.rune)) return std::nullopt;
    i += r.size;
  }
  return std::string(s);
}

void printNavigation(std::ostream& out, std::string_view indent, bool hasPrev, bool hasNext) {
  out << "\nNavigation:\n";
  if (hasPrev) out << indent << "p - Previous page\n";
  if (hasNext) out << indent << "n - Next page\n";
  out << indent << "q - Quit\n";
}

}  // namespace

constinit const PagerStyle kJobListPager{
    .answerOf = firstWord, .anyCase = true, .separator = PagerStyle::Separator::AfterAnswer};
constinit const PagerStyle kPoolListPager{.navigationIndent = "  ",
                                          .answerOf = firstWord,
                                          .anyCase = true,
                                          .separator = PagerStyle::Separator::AroundMove};
constinit const PagerStyle kNodeListPager{.answerOf = firstWord, .anyCase = true};
// The dev list's next-page test wraps as the platform's 32-bit arithmetic does.
constinit const PagerStyle kDevListPager{.answerOf = onlyWordBetweenBlanks,
                                         .separator = PagerStyle::Separator::AfterAnswer,
                                         .noPagesBelowOneItem = true,
                                         .nextFromLow32Bits = true};
constinit const PagerStyle kServiceListPager{.answerOf = onlyWordBetweenSpaces,
                                             .separator = PagerStyle::Separator::AfterAnswer};

int64_t PageCount(const PagerStyle& style, int64_t total, int64_t size) {
  if (size < 1) return 0;
  if (style.noPagesBelowOneItem && total <= 0) return 0;
  // With a size of at least 1 the quotient lies between the total and 0, so it fits.
  return static_cast<int64_t>((Wide{total} + size - 1) / size);
}

bool HasNextPage(const PagerStyle& style, int64_t page, int64_t size, int64_t total) {
  const Wide product = Wide{page} * size;
  if (style.nextFromLow32Bits) {
    return static_cast<int32_t>(static_cast<uint32_t>(product)) < total;
  }
  return product < total;
}

util::Status RunPager(cli::Io& io, const PagerStyle& style, int64_t& pageNo, int64_t pageSize,
                      const std::function<util::Result<int64_t>(int64_t page)>& fetch,
                      const std::function<void(std::ostream&)>& render) {
  for (;;) {
    VOKT_ASSIGN_OR_RETURN(auto total, fetch(pageNo));
    const bool hasNext = HasNextPage(style, pageNo, pageSize, total);
    const bool hasPrev = pageNo > 1;
    io.out << fmt::format("Page {} of {} (Total items: {})\n\n", pageNo,
                          PageCount(style, total, pageSize), total);
    render(io.out);
    printNavigation(io.out, style.navigationIndent, hasPrev, hasNext);

    io.out << "\nEnter command (p/n/q): ";
    auto line = io.ReadLine();
    if (!line) return {};
    const std::optional<std::string> typed = style.answerOf(line->text);
    if (!typed) return {};
    const std::string answer = style.anyCase ? util::ToLowerASCII(*typed) : *typed;
    bool moved = false;
    if (answer == "n") {
      // A page past the largest 64-bit number (which only the 32-bit test can offer) is never
      // reached: the page stays.
      if (hasNext && pageNo < std::numeric_limits<int64_t>::max()) {
        ++pageNo;
        moved = true;
      }
    } else if (answer == "p") {
      if (hasPrev) {
        --pageNo;
        moved = true;
      }
    } else if (answer == "q") {
      return {};
    } else {
      io.out << "Invalid command\n";
    }
    switch (style.separator) {
      case PagerStyle::Separator::None: break;
      case PagerStyle::Separator::AfterAnswer:
        if (*typed == "n" || *typed == "p") io.out << kDashes << '\n';
        break;
      case PagerStyle::Separator::AroundMove:
        if (moved) io.out << '\n' << kDashes << '\n';
        break;
    }
  }
}

}  // namespace vokt::cmd
