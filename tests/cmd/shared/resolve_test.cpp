/*
 * Checks that ids starting with vokt- become vokt-serverless while others stay as they are: "vokt"
 * lacks the dash, and "Vokt-x" differs in case.
 */
#include "cmd/shared/resolve.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vokt::cmd {
namespace {

TEST(Resolve, ManagedPoolsShareOneId) {
  const std::pair<const char*, const char*> cases[] = {
      {"vokt-abc", "vokt-serverless"},
      {"vokt-", "vokt-serverless"},
      {"vokt-serverless", "vokt-serverless"},
      {"vokt", "vokt"},
      {"Vokt-x", "Vokt-x"},
      {"p1", "p1"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizePoolID(in), want) << in;
}

}  // namespace
}  // namespace vokt::cmd
