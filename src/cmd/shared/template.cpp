/*
 * Builds a command that writes one example document to disk. The flags fill an options object
 * obtained from the command, and the run handler passes it, with the CreateTemplate, to
 * runTemplate, which settles folder and format before anything is written.
 */
#include "cmd/shared/template.hpp"

#include <fmt/format.h>

#include "cmd/shared/documents.hpp"
#include "util/fs.hpp"

namespace vokt::cmd {
namespace {

struct TemplateOptions {
  std::string path;
  std::string format = "json";
};

util::Status runTemplate(const CreateTemplate& t, const TemplateOptions& o, cli::Io& io) {
  // The directory is judged before the format.
  VOKT_ASSIGN_OR_RETURN(auto dir, templateDir(o.path));
  // From here on the checked value is used, not o.format: it selects the text and becomes the
  // file's extension.
  VOKT_ASSIGN_OR_RETURN(auto format, documentFormat(o.format, false));
  const bool yaml = format == "yaml";
  const std::string file = util::JoinPath(dir, fmt::format("{}.{}", t.stem, format));
  // Both arms are views, so neither text is copied, and t.json() is called only when the format is
  // not yaml.
  const std::string_view text = yaml ? std::string_view(t.yaml) : std::string_view(t.json());
  VOKT_TRY(writeDocumentFile(file, text, false), "failed to write template file");
  io.out << fmt::format("{} template generated: {}\n", t.what, file);
  return util::Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newTemplateCmd(std::string shortHelp, std::string longHelp,
                                             CreateTemplate t) {
  auto cmd = std::make_unique<cli::Command>("template", std::move(shortHelp));
  cmd->Long = std::move(longHelp);
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<TemplateOptions>();
  cmd->Flags().String("path", 'p', "", "模板生成目录，未指定则生成到当前目录", &o.path);
  cmd->Flags().String("format", 'f', "json", "模板格式：json 或 yaml（默认 json）", &o.format);
  // t is captured by copy because the parameter is gone once this function returns; o is captured
  // by reference, so the options must live as long as the handler.
  cmd->Run = [t, &o](cli::RunContext& rc) { return runTemplate(t, o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd
