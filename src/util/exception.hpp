// What the outermost catch of the program and of each thread says about an exception: no
// exception ends the process through std::terminate.
#pragma once

namespace util {

// The text of the exception being handled: "out of memory" for std::bad_alloc, the exception's
// own text for any other std::exception, "unknown exception" for anything else. Call it only
// inside a catch block; the text lives as long as that block. Allocates nothing.
const char* CurrentExceptionText() noexcept;

// The last resort of a thread that has no way left to report the exception being handled:
// writes its text and a line end to standard error and ends the process with status 2, as main
// does. Call it only inside a catch block.
[[noreturn]] void ExitOnCurrentException() noexcept;

}  // namespace util
