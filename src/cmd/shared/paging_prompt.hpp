// The one-key paging prompt of the listings that page by next and previous (a development
// instance's events).
#pragma once

#include "cli/io.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

enum PagingAction : int {
  PagingNext = 0,
  PagingPrev = 1,
  PagingQuit = 2,
};

// The one-key pager prompt. With neither page it returns PagingQuit at once without a prompt.
// Otherwise it prints "[n: next, p: prev, q: quit]: " (only the moves that exist) and reads a
// line: blank or "q" quits, "n"/"p" (any case, blanks around) move when that page exists, and
// anything else prints "Invalid input" and asks again. The end of input (an interrupt
// included) is an error, "EOF", after which the caller must stop as for PagingQuit.
util::Result<PagingAction> readPagingAction(cli::Io& io, bool hasPrev, bool hasNext);

}  // namespace vokt::cmd
