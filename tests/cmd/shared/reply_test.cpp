/*
 * Checks that the code alone decides whether a reply failed: an empty one passes even with a
 * message.
 */
#include "cmd/shared/reply.hpp"

#include <gtest/gtest.h>

namespace vokt::cmd {
namespace {

TEST(CheckAPIErr, OnlyAFilledCodeFails) {
  EXPECT_TRUE(checkAPIErr("", "ignored", "r"));
  auto st = checkAPIErr("X", "m", "r");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "API error: code=X message=m requestId=r");
}

}  // namespace
}  // namespace vokt::cmd
