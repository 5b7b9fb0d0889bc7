/*
 * Builds the JSON starting document from the same record that creation uses, so its field names
 * come from the encoder, and registers the command that offers it beside the YAML one.
 */
#include "cmd/shared/template.hpp"
#include "cmd/dev/dev.hpp"
#include "codec/json.hpp"

namespace vokt::cmd::dev {

const std::string& devCreateTemplateJSON() {
  // Encoded once, on the first call; later calls return the same string.
  static const std::string text = [] {
    api::CreateDevInstanceArgs doc;
    // Optional sections are filled in so that the user finds them in the document.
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

std::unique_ptr<cli::Command> NewDevCreateTemplateCmd(Context&) {
  return newTemplateCmd(
      "生成开发机创建模板",
      "生成开发机创建模板，默认 JSON 格式。通过 -f json|yaml 切换格式，通过 -p 指定输出目录。",
      {"dev create", "dev_conf", devCreateTemplateJSON, devCreateTemplateYAML});
}

}  // namespace vokt::cmd::dev
