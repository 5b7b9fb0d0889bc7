/*
 * Formats Unix seconds in the process's local time zone, or as a plain number when they can't be
 * converted.
 */
#include "cmd/shared/local_time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace vokt::cmd {

std::string formatLocalTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm lt {};
  if (localtime_r(&t, &lt) == nullptr) return std::to_string(unixSeconds);
  // tm_year counts from 1900 and tm_mon from 0.
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", lt.tm_year + 1900, lt.tm_mon + 1,
                     lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

}  // namespace vokt::cmd
