/*
 * Checks the status name lookup, where codes 7 and 8 share a name and a code without one prints as
 * its number.
 */
#include "cmd/shared/status_names.hpp"

#include <gtest/gtest.h>

namespace vokt::cmd {
namespace {

TEST(DevStatus, NamesAndCodesWithoutOne) {
  EXPECT_EQ(devStatusNames().size(), 13u);
  EXPECT_EQ(devStatusText(19), "abnormal");
  EXPECT_EQ(devStatusText(7), "updating");
  EXPECT_EQ(devStatusText(8), "updating");
  EXPECT_EQ(devStatusText(0), "creating");
  EXPECT_EQ(devStatusText(12), "12");
  EXPECT_EQ(devStatusText(-1), "-1");
}

}  // namespace
}  // namespace vokt::cmd
