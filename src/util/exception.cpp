#include "util/exception.hpp"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>

namespace util {

const char* CurrentExceptionText() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void ExitOnCurrentException() noexcept {
  const char* text = CurrentExceptionText();
  // Straight to the descriptor: the standard streams may be what failed.
  (void)!::write(STDERR_FILENO, text, std::strlen(text));
  (void)!::write(STDERR_FILENO, "\n", 1);
  ::_exit(2);
}

}  // namespace util
