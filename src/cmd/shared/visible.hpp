// Peer text on the console. What the platform, object storage, the identity service or the
// release store sent is printed in its visible form (util::Visible) wherever it shows up in a
// table, a message, a prompt, an error or the release notice, piped or not, so none of its
// control characters reaches a terminal. YAML and JSON documents escape in their own notation,
// and a job's own output (logs, web terminals) is passed on as it is.
//
//   out << cmd::formatVisible("dev {} created\n", res->DevInstanceId);
//   out << cmd::visibleCell(q.QueueName, 35) << " " << ...;
//   return cmd::failInLines("{}\n\nPlease ...", util::VisibleLines(reason));
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/error.hpp"
#include "util/text.hpp"

namespace vokt::cmd {

namespace visible_detail {

template <class T>
constexpr bool kText = std::is_convertible_v<const std::remove_cvref_t<T>&, std::string_view>;

// What an argument is formatted as: a text by its visible form, anything else as it is.
template <class T>
using Shown = std::conditional_t<kText<T>, std::string, std::remove_cvref_t<T>>;

template <class T>
decltype(auto) shown(const T& value) {
  if constexpr (kText<T>) {
    return util::Visible(std::string_view(value));
  } else {
    return (value);
  }
}

}  // namespace visible_detail

// fmt::format with every text argument in its visible form; numbers and the like as they are.
// The format's own words are ours and keep their line breaks.
template <class... Args>
std::string formatVisible(fmt::format_string<visible_detail::Shown<Args>...> format,
                          Args&&... args) {
  return fmt::vformat(fmt::string_view(format),
                      fmt::make_format_args(visible_detail::shown(args)...));
}

// A cell of a fixed-width table: the visible form, padded with blanks to `width` code points (a
// longer one is left as it is), so the width is measured on what is shown.
inline std::string visibleCell(std::string_view text, size_t width) {
  return util::PadRight(util::Visible(text), width);
}

// A row of a fixed-width table: each cell a visibleCell in the width of its column, one blank
// between them, and a line break.
template <size_t N>
void printVisibleRow(std::ostream& out, const std::array<size_t, N>& widths,
                     const std::array<std::string_view, N>& cells) {
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out << ' ';
    out << visibleCell(cells[i], widths[i]);
  }
  out << '\n';
}

// An error whose own words run over several lines (util::LaidOutInLines). The frame prints such
// an error with its line feeds, and every other error on one line, its line feeds shown as "\n";
// any peer text inside it must be in its visible form already. The command framework marks its
// own messages of several lines the same way.
template <class... Args>
std::unexpected<util::Error> failInLines(fmt::format_string<Args...> format, Args&&... args) {
  util::Error e(fmt::format(format, std::forward<Args>(args)...));
  e.SetDetail(util::LaidOutInLines{});
  return std::unexpected<util::Error>(std::move(e));
}

// The text of an error as the frame prints it. Only the error's own detail counts: words that
// wrap such an error are one line again.
inline std::string shownError(const util::Error& e) {
  const util::LaidOutInLines* own = e.As<util::LaidOutInLines>();
  if (own != nullptr && e.cause() != nullptr && e.cause()->As<util::LaidOutInLines>() == own) {
    own = nullptr;
  }
  return own != nullptr ? util::VisibleLines(e.message()) : util::Visible(e.message());
}

}  // namespace vokt::cmd
