/*
 * Checks that the formatted time follows the TZ variable as it changes between calls.
 */
#include "cmd/shared/local_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vokt::cmd {
namespace {

TEST(LocalTime, FollowsTheZone) {
  const char* old = std::getenv("TZ");
  // Copied, because setenv may change the storage that getenv points into.
  const std::string saved = old ? old : "";
  // POSIX counts offsets westward, so CST-8 is eight hours ahead of UTC.
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_EQ(formatLocalTime(0), "1970-01-01 08:00:00");
  EXPECT_EQ(formatLocalTime(1742000000), "2025-03-15 08:53:20");
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(formatLocalTime(0), "1970-01-01 00:00:00");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace vokt::cmd
