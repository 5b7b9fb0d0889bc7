#include "util/error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

util::Result<std::unique_ptr<int>> Boxed(int v) {
  if (v < 0) return util::Wrapf(util::Error("negative"), "box {}", v);
  return std::make_unique<int>(v);
}

// Both forms of the left side: a new variable, and one declared before.
util::Result<int> Twice(int v) {
  VOKT_ASSIGN_OR_RETURN(auto box, Boxed(v));
  int doubled = 0;
  VOKT_ASSIGN_OR_RETURN(doubled, util::Result<int>(*box * 2));
  return doubled;
}

TEST(AssignOrReturn, MovesTheValueOrPassesTheErrorUpWhole) {
  auto ok = Twice(21);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 42);

  auto failed = Twice(-1);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "box -1");
  ASSERT_NE(failed.error().cause(), nullptr);
  EXPECT_EQ(failed.error().cause()->message(), "negative");
}

}  // namespace
