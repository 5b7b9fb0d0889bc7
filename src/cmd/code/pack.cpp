// Packing a folder into the code archive: the packing is util::ZipTree's, the words are the
// command's.
#include "cmd/code/code.hpp"
#include "util/fs.hpp"
#include "util/zip.hpp"

namespace vokt::cmd::code {

namespace {

// The command's message for why packing stopped.
util::Error Worded(const util::ZipTreeError& e) {
  using Step = util::ZipTreeError::Step;
  const std::string& cause = e.cause.message();
  switch (e.step) {
    case Step::Visit: return util::Error(fmt::format("访问文件失败[{}]: {}", e.path, cause));
    case Step::Name: return util::Error(fmt::format("路径转换失败: {}", cause));
    case Step::Open: return util::Error(fmt::format("打开文件失败[{}]: {}", e.path, cause));
    case Step::Entry: return util::Error(fmt::format("创建ZIP条目失败: {}", cause));
    case Step::Copy: return util::Error(fmt::format("写入文件内容失败: {}", cause));
    case Step::Directory:
    case Step::Canceled:
    case Step::Library: break;
  }
  return e.cause;
}

}  // namespace

util::Status compressDirToZip(std::string_view dirPath, util::File& out) {
  // Under the process's cancellation, so an interrupt ends a long packing at once.
  return compressDirToZip(dirPath, out,
                          {.workers = util::ZipTreeWorkers(), .ctx = util::Context::Background()});
}

util::Status compressDirToZip(std::string_view dirPath, util::File& out,
                              const util::ZipTreeOptions& opts) {
  // The archive is finished by the writer's destructor on every way out.
  util::ZipWriter zw(out);
  VOKT_ASSIGN_OR_RETURN(auto abs, util::AbsPath(dirPath), "路径解析失败");
  const std::string clean = util::CleanPath(abs);
  const std::string root = clean == "/" ? clean : clean + "/";
  auto packed = util::ZipTree(zw, root, opts);
  // A packing that failed keeps its own error; otherwise an archive that could not be finished
  // (a full disk) must not be taken for a good one.
  auto closed = zw.Close();
  if (!packed) return std::unexpected(Worded(packed.error()));
  if (!closed) return util::PassUp(closed, "写入文件内容失败");
  return util::Ok();
}

}  // namespace vokt::cmd::code
