#include "util/context.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace util {
namespace {

TEST(Context, CancelAndDeadlinePropagateToChildren) {
  Context parent;
  Context child = parent.WithCancel();
  EXPECT_FALSE(child.Done());
  parent.Cancel();
  EXPECT_EQ(child.Err(), kContextCanceled);

  Context timed = Context().WithTimeout(std::chrono::milliseconds(5));
  EXPECT_TRUE(timed.Err().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(timed.Err(), kDeadlineExceeded);
  EXPECT_TRUE(timed.Deadline().has_value());
}

}  // namespace
}  // namespace util
