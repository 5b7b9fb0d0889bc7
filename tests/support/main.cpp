#include <gtest/gtest.h>

#include <thread>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer starts a thread of its own beside the first one the process creates. It is
  // started here, so that a test that counts the process's threads counts only the code's.
  std::thread([] {}).join();
#endif
  return RUN_ALL_TESTS();
}
