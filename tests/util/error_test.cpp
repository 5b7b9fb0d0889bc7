#include "util/error.hpp"

#include <gtest/gtest.h>

#include <expected>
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

// A typed detail, as a service error carries one.
struct Refusal {
  int status = 0;
};

util::Status Refused(int status) {
  util::Error e("access denied");
  e.SetDetail(Refusal{status});
  return std::unexpected(std::move(e));
}

// Counts its copies, so a test sees the value moved to its place.
struct Counted {
  Counted() = default;
  Counted(const Counted& o) : copies(o.copies + 1) {}
  Counted(Counted&&) = default;
  Counted& operator=(const Counted& o) {
    copies = o.copies + 1;
    return *this;
  }
  Counted& operator=(Counted&&) = default;
  int copies = 0;
};

util::Result<Counted> Made(util::Status st) {
  if (!st) return util::PassUp(st);
  return Counted{};
}

util::Result<int> TryBare(util::Status st) {
  VOKT_TRY(std::move(st));
  return 0;
}
util::Result<int> TryWithContext(util::Status st) {
  VOKT_TRY(std::move(st), "failed to get poolID");
  return 0;
}
util::Result<int> AssignBare(util::Status st) {
  VOKT_ASSIGN_OR_RETURN(auto value, Made(std::move(st)));
  return value.copies;
}
util::Result<int> AssignWithContext(util::Status st) {
  VOKT_ASSIGN_OR_RETURN(auto value, Made(std::move(st)), std::string("failed to create job"));
  return value.copies;
}
util::Result<int> AssignExistingWithContext(util::Status st) {
  Counted value;
  VOKT_ASSIGN_OR_RETURN(value, Made(std::move(st)), "failed to read job file");
  return value.copies;
}
util::Result<int> PassUpWithContext(util::Status st) {
  if (!st) return util::PassUp(st, "写入配置文件失败");
  return 0;
}

// Each way up, with and without the caller's words: the message is "<context>: <cause>" or the
// cause's own, and the cause's detail is seen through the words.
TEST(ErrorContext, PutsTheWordsBeforeTheCauseAndKeepsIt) {
  struct Case {
    const char* name;
    util::Result<int> (*run)(util::Status);
    const char* context;  // nullptr: none
  };
  const Case cases[] = {
      {"VOKT_TRY", TryBare, nullptr},
      {"VOKT_TRY with context", TryWithContext, "failed to get poolID"},
      {"VOKT_ASSIGN_OR_RETURN", AssignBare, nullptr},
      {"VOKT_ASSIGN_OR_RETURN with context", AssignWithContext, "failed to create job"},
      {"VOKT_ASSIGN_OR_RETURN into a variable, with context", AssignExistingWithContext,
       "failed to read job file"},
      {"PassUp with context", PassUpWithContext, "写入配置文件失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On success the value arrives moved, never copied.
    EXPECT_EQ(c.run(util::Ok()).value(), 0);

    auto failed = c.run(Refused(403));
    ASSERT_FALSE(failed);
    const util::Error& e = failed.error();
    ASSERT_NE(e.As<Refusal>(), nullptr);
    EXPECT_EQ(e.As<Refusal>()->status, 403);
    if (c.context == nullptr) {
      EXPECT_EQ(e.message(), "access denied");
      EXPECT_EQ(e.cause(), nullptr);
    } else {
      EXPECT_EQ(e.message(), std::string(c.context) + ": access denied");
      ASSERT_NE(e.cause(), nullptr);
      EXPECT_EQ(e.cause()->message(), "access denied");
      EXPECT_EQ(e.cause()->cause(), nullptr);
    }

    // A plain cause gives words and a cause with no detail behind them.
    auto plain = c.run(util::Fail("disk on fire"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().As<Refusal>(), nullptr);
    EXPECT_EQ(plain.error().message(), c.context == nullptr
                                           ? std::string("disk on fire")
                                           : std::string(c.context) + ": disk on fire");
  }
}

TEST(ErrorContext, ReadsTheContextOnlyOnFailure) {
  int asked = 0;
  auto context = [&asked] {
    ++asked;
    return std::string("failed to list pools");
  };
  auto run = [&](util::Status st) -> util::Result<int> {
    VOKT_ASSIGN_OR_RETURN(auto value, Made(std::move(st)), context());
    VOKT_TRY(util::Ok(), context());
    return value.copies;
  };
  EXPECT_EQ(run(util::Ok()).value(), 0);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(run(util::Fail("timeout")).error().message(), "failed to list pools: timeout");
  EXPECT_EQ(asked, 1);
}

// A result of another error type passes up through the bare macros as it is.
std::expected<int, int> Coded(int code) {
  if (code != 0) return std::unexpected(code);
  return 7;
}
std::expected<int, int> CodedTwice(int code) {
  VOKT_TRY(Coded(code));
  VOKT_ASSIGN_OR_RETURN(int v, Coded(code));
  return v * 2;
}

TEST(ErrorContext, BareMacrosPassAnyErrorTypeUp) {
  EXPECT_EQ(CodedTwice(0).value(), 14);
  EXPECT_EQ(CodedTwice(5).error(), 5);
}

}  // namespace
