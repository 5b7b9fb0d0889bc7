/*
 * Pins two helpers of the job commands by exact output: how a typed framework name becomes a job
 * kind, and how table columns are sized and padded when cells hold multi-byte text.
 */
#include "cmd/job/framework.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "cmd/job/table.hpp"

namespace vokt::cmd::job {
namespace {

TEST(JobResolve, FrameworkNames) {
  // Bare aliases match whatever their case, but the Job suffix only counts as written, so
  // "pytorchjob" is taken as an unknown name and gains a second suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"pytorch", "PyTorchJob"},
      {"PyTorch", "PyTorchJob"},
      {"PyTorchJob", "PyTorchJob"},
      {"PYTORCH", "PyTorchJob"},
      {"RAY", "RayJob"},
      {"RayJob", "RayJob"},
      {"ZembaZemba", "ZembaZembaJob"},
      {"mpi", "mpiJob"},
      {"MPIJob", "MPIJob"},
      {"MindSpore", "MindSporeJob"},
      {"pytorchjob", "pytorchjobJob"},
      {"Job", "Job"},
      {"", "Job"},
      {"RayJobJob", "RayJobJob"},
      {"mxnet", "MXNetJob"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizeJobFramework(in), want) << in;
}

TEST(JobTable, WidthsInBytesPaddingInCharacters) {
  std::ostringstream out;
  // Two blanks separate the columns, and the last cell of a row gets no padding.
  printAlignedTable(out, {"NAME", "ID", "LAST"}, {{"任务", "1", "x"}, {"ab", "22222", "yy"}});
  // "任务" is 6 bytes: the column is 6 wide, so it gets 4 blanks (2 characters + 4 = 6).
  EXPECT_EQ(out.str(),
            "NAME    ID     LAST\n"
            "任务      1      x\n"
            "ab      22222  yy\n");
}

}  // namespace
}  // namespace vokt::cmd::job
