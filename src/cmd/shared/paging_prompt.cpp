#include "cmd/shared/paging_prompt.hpp"

#include <string>

#include "util/text.hpp"

namespace vokt::cmd {

util::Result<PagingAction> readPagingAction(cli::Io& io, bool hasPrev, bool hasNext) {
  if (!hasPrev && !hasNext) return PagingQuit;
  const char* prompt = hasPrev && hasNext ? "[n: next, p: prev, q: quit]: "
                       : hasPrev          ? "[p: prev, q: quit]: "
                                          : "[n: next, q: quit]: ";
  for (;;) {
    io.out << prompt;
    auto line = io.ReadLine();
    // A last line without its line feed is what the input ended in, not an answer.
    if (!line || !line->terminated) return util::Fail("EOF");
    const std::string answer = util::ToLowerASCII(util::TrimSpace(line->text));
    if (answer.empty() || answer == "q") return PagingQuit;
    if (answer == "n" && hasNext) return PagingNext;
    if (answer == "p" && hasPrev) return PagingPrev;
    io.out << "Invalid input\n";
  }
}

}  // namespace vokt::cmd
