// The loader of libraries opened on first use, on a library every system has (the C maths
// library) and on names no system has.
#include "ondemand/lazy_library.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ondemand {
namespace {

struct Maths {
  double (*cos)(double) = nullptr;
  double (*sqrt)(double) = nullptr;
};

constexpr const char* kLibm = "libm.so.6";
constexpr const char* kAbsent = "libvokt-absent.so.9";
constexpr Binding<Maths> kMaths[] = {Bind<&Maths::cos>("cos"), Bind<&Maths::sqrt>("sqrt")};
constexpr Binding<Maths> kOneMissing[] = {Bind<&Maths::cos>("cos"),
                                          Bind<&Maths::sqrt>("vokt_no_such_function")};

const char* Refuse(const Maths&) { return "the library refused"; }

TEST(LazyLibrary, BindsEachFunctionToItsMember) {
  LazyLibrary<Maths> maths(kLibm, kMaths);
  auto table = maths.Get();
  ASSERT_TRUE(table.has_value()) << table.error().why;
  EXPECT_EQ((*table)->cos(0.0), 1.0);
  EXPECT_EQ((*table)->sqrt(16.0), 4.0);
  EXPECT_EQ(maths.Get().value(), *table);
  EXPECT_EQ(&maths.GetOrDie(), *table);
}

TEST(LazyLibrary, InitialisesOnceAfterBindingWhateverTheThreads) {
  static std::atomic<int> runs{0};
  static std::atomic<bool> boundFirst{false};
  runs = 0;
  LazyLibrary<Maths> maths(kLibm, kMaths, [](const Maths& m) -> const char* {
    boundFirst = m.cos != nullptr && m.sqrt != nullptr;
    ++runs;
    return nullptr;
  });
  std::vector<const Maths*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (auto& s : seen) threads.emplace_back([&] { s = &maths.GetOrDie(); });
  }
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(boundFirst);
  for (const Maths* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(seen[0]->sqrt(9.0), 3.0);
}

// Each step that can fail names what it could not do, and keeps failing without trying again.
// The loaders are static, as the real ones are: a failure is kept for the life of the process.
TEST(LazyLibrary, AFailureNamesItsStepAndIsKept) {
  static LazyLibrary<Maths> absent(kAbsent, kMaths);
  static LazyLibrary<Maths> missing(kLibm, kOneMissing);
  static LazyLibrary<Maths> refused(kLibm, kMaths, Refuse);
  struct Case {
    const char* what;
    LazyLibrary<Maths>& lib;
    LoadError::Step step;
    const char* name;
    const char* why;  // a part of the reason
  };
  const Case cases[] = {
      {"no such library", absent, LoadError::Step::Open, kAbsent, "cannot open shared object file"},
      {"no such function", missing, LoadError::Step::Bind, "vokt_no_such_function",
       "undefined symbol: vokt_no_such_function"},
      {"the initialisation refuses", refused, LoadError::Step::Init, kLibm, "the library refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int call = 0; call < 2; ++call) {
      auto table = c.lib.Get();
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().step, c.step);
      EXPECT_EQ(table.error().name, c.name);
      EXPECT_NE(table.error().why.find(c.why), std::string::npos) << table.error().why;
    }
  }
}

// A caller that cannot hand an error on ends the process with one line naming what failed.
TEST(LazyLibraryDeathTest, GetOrDieEndsTheProcessNamingWhatFailed) {
  LazyLibrary<Maths> absent(kAbsent, kMaths);
  EXPECT_EXIT(absent.GetOrDie(), testing::ExitedWithCode(2),
              "^vokt: cannot load libvokt-absent\\.so\\.9: .*cannot open shared object file");
  LazyLibrary<Maths> missing(kLibm, kOneMissing);
  EXPECT_EXIT(missing.GetOrDie(), testing::ExitedWithCode(2),
              "^vokt: cannot find vokt_no_such_function: .*undefined symbol");
  LazyLibrary<Maths> refused(kLibm, kMaths, Refuse);
  EXPECT_EXIT(refused.GetOrDie(), testing::ExitedWithCode(2),
              "^vokt: cannot initialise libm\\.so\\.6: the library refused\n$");
}

}  // namespace
}  // namespace ondemand
