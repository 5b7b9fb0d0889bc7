#include "cmd/dev/dev.hpp"
#include "cmd/shared/documents.hpp"
#include "codec/json.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::dev {

const std::string& devCreateTemplateJSON() {
  static const std::string text = [] {
    api::CreateDevInstanceArgs doc;
    auto& conf = doc.Conf.emplace();
    conf.ResourcePool.emplace().QueueName = "default";
    conf.Resources.emplace().CPUs = 4;
    conf.Resources->Memory = 16;
    conf.Image = api::Image{};
    conf.Access = api::Access{};
    conf.ScheduleConf = api::ScheduleConf{.CPUNodeAffinity = false, .Priority = "normal"};
    // Every field is a plain value the encoder always accepts.
    return codec::json::EncodeIndented(doc).value_or("");
  }();
  return text;
}

namespace {

struct TemplateOptions {
  std::string path;
  std::string format = "json";
};

util::Status runTemplate(const TemplateOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto dir, cmd::templateDir(o.path));
  VOKT_ASSIGN_OR_RETURN(auto fmt, cmd::documentFormat(o.format, false));
  const bool json = fmt == "json";
  const std::string file = util::JoinPath(dir, json ? "dev_conf.json" : "dev_conf.yaml");
  const std::string_view text =
      json ? std::string_view(devCreateTemplateJSON()) : std::string_view(devCreateTemplateYAML);
  if (auto st = cmd::writeDocumentFile(file, text, false); !st) {
    return util::Failf("failed to write template file: {}", st.error().message());
  }
  io.out << "dev create template generated: " << file << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevCreateTemplateCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("template", "生成开发机创建模板");
  cmd->Long =
      "生成开发机创建模板，默认 JSON 格式。通过 -f json|yaml 切换格式，通过 -p 指定输出目录。";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<TemplateOptions>();
  cmd->Flags().String("path", 'p', "", "模板生成目录，未指定则生成到当前目录", &o.path);
  cmd->Flags().String("format", 'f', "json", "模板格式：json 或 yaml（默认 json）", &o.format);
  cmd->Run = [&o](cli::RunContext& rc) { return runTemplate(o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd::dev
