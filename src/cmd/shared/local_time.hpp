// Times of records as the console shows them.
#pragma once

#include <cstdint>
#include <string>

namespace vokt::cmd {

// Unix seconds as the local date and time "2006-01-02 15:04:05".
std::string formatLocalTime(int64_t unixSeconds);

}  // namespace vokt::cmd
