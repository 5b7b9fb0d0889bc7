/*
 * Looks up a single image pack job of an instance and prints it as a header and one row. The
 * instance comes from the argument and the job from a flag, and runImageList sends both. The
 * numeric status of the reply is turned into a word through a table that the rest of the command
 * group can use as well.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/dev/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

namespace {

// Header and data share these widths, so the two lines stay aligned. The parameters are all
// strings of the same type: a swapped pair would compile and show up only under the wrong heading.
std::string jobRow(std::string_view id, std::string_view devID, std::string_view name,
                   std::string_view tag, std::string_view registry, std::string_view ns,
                   std::string_view status, std::string_view created, std::string_view updated) {
  return visibleCell(id, 20) + " " + visibleCell(devID, 20) + " " + visibleCell(name, 30) + " " +
         visibleCell(tag, 15) + " " + visibleCell(registry, 30) + " " + visibleCell(ns, 20) + " " +
         visibleCell(status, 15) + " " + visibleCell(created, 25) + " " + visibleCell(updated, 25) +
         "\n";
}

}  // namespace

// The map is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::map<int32_t, std::string>& imagePackJobStatusNames() {
  static const std::map<int32_t, std::string> names = {
      {0, "queued"}, {1, "running"}, {2, "succeeded"}, {3, "failed"}, {4, "cancelled"}};
  return names;
}

// A code without a name is printed as its number, so a new status still shows: 2 gives
// "succeeded", 9 gives "9".
std::string imagePackJobStatusText(int32_t code) {
  const auto& names = imagePackJobStatusNames();
  if (auto it = names.find(code); it != names.end()) return it->second;
  return std::to_string(code);
}

namespace {

struct ImageListOptions {
  std::string devID;
  std::string imagePackJobID;
};

util::Status runImageList(Context& c, const ImageListOptions& o, cli::Io& io) {
  // Checked here, before a client is made, so that a missing job id costs no request.
  if (o.imagePackJobID.empty()) return util::Fail("--image-pack-job-id is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res,
                        client.DevInstanceImagePackJobDetail(
                            {.ImagePackJobId = o.imagePackJobID, .DevInstanceId = o.devID}),
                        "failed to query image pack job");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  const api::ImagePackJobDetail& j = res.ImagePackJobDetail;
  // The header waits until the reply has passed its check; a failed query leaves no lone heading
  // in the output.
  io.out << jobRow("ID", "DEV_ID", "IMAGE_NAME", "TAG", "REGISTRY", "NAMESPACE", "STATUS",
                   "CREATED_AT", "UPDATED_AT");
  io.out << jobRow(j.Id, j.DevInstanceId, j.ImageName, j.ImageTag, j.Registry, j.Namespace,
                   imagePackJobStatusText(j.Status), cmd::formatLocalTime(j.CreatedAt),
                   cmd::formatLocalTime(j.UpdatedAt));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewImageListCmd(Context& c) {
  auto cmd = oneInstanceCommand(c, "img-list <devID>",
                                "查询开发机镜像制作任务详情 (DescribeDevInstanceImagePackJob)",
                                runImageList);
  cmd->Flags().String("image-pack-job-id", 0, "", "镜像任务 ID（必填）",
                      &cmd->Options<ImageListOptions>().imagePackJobID);
  return cmd;
}

}  // namespace vokt::cmd::dev
