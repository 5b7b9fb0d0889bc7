/*
 * Checks the helpers that turn a job into an exported copy, calling them directly without a
 * command or a platform. Tables of inputs and wanted results cover the copy's name and its file
 * name. The last test covers the fields that are changed or left out on export.
 */
#include "cmd/job/export.hpp"

#include <gtest/gtest.h>

namespace vokt::cmd::job {
namespace {

TEST(JobExportNames, CopyNamesCountUp) {
  // The name is cut at its first "copy", and the text up to the next one is read as a signed
  // number and raised by one. So "acopy2copy5" gives "acopy3". Text that is no number counts as
  // none and gives 1.
  const std::pair<const char*, const char*> cases[] = {
      {"train", "traincopy1"},
      {"job.train", "traincopy1"},
      {"traincopy1", "traincopy2"},
      {"traincopy9", "traincopy10"},
      {"train-copy", "train-copy1"},
      {"copy", "copy1"},
      {"my-copy-job", "my-copy1"},
      {"acopy2copy5", "acopy3"},
      {"Job.train", "Job.traincopy1"},  // only the lower-case prefix is removed
      {"job.", "copy1"},
      {"", "copy1"},
      {"xcopy+4", "xcopy5"},
      {"xcopy-4", "xcopy-3"},
      {"xcopy+-4", "xcopy1"},
      {"xcopy+", "xcopy1"},
      {"xcopy 4", "xcopy1"},
      {"xcopy99999999999999999999", "xcopy1"},  // out of range is not a number
      {"xcopy9223372036854775807", "xcopy-9223372036854775808"},
      {"copy训练copy", "copy1"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(generateCopyName(in), want) << in;
}

TEST(JobExportNames, FileNamesStayInsideTheExportDirectory) {
  // Only one "job." prefix is removed. Slashes, backslashes and NUL bytes become underscores; the
  // NUL case needs an explicit length, since a C string would end there.
  const std::pair<std::string, std::string> cases[] = {
      {"job.train", "train-copy.json"}, {"job.job.train", "job.train-copy.json"},
      {"..", "..-copy.json"},           {"job./etc/passwd", "_etc_passwd-copy.json"},
      {"a\\b", "a_b-copy.json"},        {std::string("a\0b", 3), "a_b-copy.json"},
      {"训练", "训练-copy.json"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(exportFileName(in), want) << in;
}

TEST(JobExportFields, PriorityAndDatasources) {
  EXPECT_EQ(exportPriority("lowest"), "");
  for (const char* p : {"low", "normal", "high", "Lowest", ""}) EXPECT_EQ(exportPriority(p), p);

  std::vector<v1::OpenAPIDatasource> in(3);
  in[0].Type = "emptydir";
  in[1].Type = "EmptyDir";
  in[1].Name = "kept";
  in[2].Type = "emptydir ";
  // Only the exact text "emptydir" is dropped, so other case or a trailing blank keeps the entry.
  // When nothing remains the result is nullopt, not an empty list.
  auto out = filterDatasources(in);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].Name, "kept");
  EXPECT_EQ((*out)[1].Type, "emptydir ");
  EXPECT_FALSE(filterDatasources({in[0]}).has_value());
  EXPECT_FALSE(filterDatasources({}).has_value());
}

}  // namespace
}  // namespace vokt::cmd::job
