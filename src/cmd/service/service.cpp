/*
 * Assembles the service command group and holds the helpers its subcommands share: filling action
 * requests, naming status codes and hiding registry passwords. Passwords are masked in two ways,
 * on the parsed document field by field, and on raw text by a scanner that walks from string to
 * string and looks for a password key followed by a text value. The scanner needs no valid
 * document, so it also works on text that is cut off or malformed.
 */
#include "cmd/service/service.hpp"

#include <fmt/format.h>

#include <map>

#include "cmd/shared/documents.hpp"
#include "services/vokt/client/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// Built once on first use and shared by later calls; callers get a reference to the static map.
const std::map<int32_t, std::string>& serviceStatusNames() {
  static const std::map<int32_t, std::string> names = {
      {0, "creating"},     {1, "queued"},   {2, "deploying"}, {3, "running"},
      {4, "stopping"},     {5, "stopped"},  {6, "updating"},  {7, "scaling-up"},
      {8, "scaling-down"}, {9, "abnormal"}, {10, "deleting"},
  };
  return names;
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceCommand(Context& c) {
  auto cmd = std::make_unique<cli::Command>("service", "推理服务管理 (Inference Service)");
  cmd->Long =
      "推理服务管理：template/create/list/get/update/delete/scale/net-config/restart/pods/"
      "pod-groups/pod-delete/disable-service-pod/changelog/export/exec/logs";
  // Each candidate is the subcommand name, a tab and its description. This list is separate from
  // the AddCommand calls below, so a new subcommand has to be entered in both.
  cmd->ValidArgsFunction = [](const cli::CompletionRequest&) {
    return cli::Completion{{{"template\t生成推理服务创建模板"},
                            {"create\t创建推理服务"},
                            {"list\t列出推理服务"},
                            {"get\t查询推理服务详情"},
                            {"update\t更新推理服务"},
                            {"delete\t删除推理服务"},
                            {"scale\t扩缩容"},
                            {"net-config\t配置公网访问"},
                            {"restart\t重启服务"},
                            {"pods\t查看 Pod 列表"},
                            {"pod-groups\t查看实例组列表"},
                            {"pod-delete\t删除 Pod（触发重建）"},
                            {"disable-service-pod\t摘除/恢复 Pod 流量"},
                            {"changelog\t查看变更记录"},
                            {"export\t导出服务配置"},
                            {"exec\t进入服务容器终端"},
                            {"logs\t查看服务日志"}},
                           cli::Directive::NoFileComp};
  };
  cmd->AddCommand(NewServiceTemplateCmd(c));
  cmd->AddCommand(NewServiceCreateCmd(c));
  cmd->AddCommand(NewServiceListCmd(c));
  cmd->AddCommand(NewServiceGetCmd(c));
  cmd->AddCommand(NewServiceUpdateCmd(c));
  cmd->AddCommand(NewServiceDeleteCmd(c));
  cmd->AddCommand(NewServiceScaleCmd(c));
  cmd->AddCommand(NewServiceNetConfigCmd(c));
  cmd->AddCommand(NewServiceRestartCmd(c));
  cmd->AddCommand(NewServicePodsCmd(c));
  cmd->AddCommand(NewServicePodGroupsCmd(c));
  cmd->AddCommand(NewServicePodDeleteCmd(c));
  cmd->AddCommand(NewServiceDisablePodCmd(c));
  cmd->AddCommand(NewServiceChangelogCmd(c));
  cmd->AddCommand(NewServiceExportCmd(c));
  cmd->AddCommand(NewServiceExecCmd(c));
  cmd->AddCommand(NewServiceLogsCmd(c));
  return cmd;
}

void prepareActionRequest(qiz::QizRequest& req, std::string_view action,
                          const std::shared_ptr<qiz::Body>& body,
                          const std::optional<util::Context>& ctx) {
  req.SetUri(services::vokt::client::kActionPath);
  req.SetMethod("POST");
  req.SetHeader(services::vokt::client::kVersionHeader, services::vokt::client::kVersionValue);
  req.SetParam(services::vokt::client::kActionParam, std::string(action));
  req.SetBody(body);
  req.SetContext(ctx);
}

// A code outside the table still gives readable output: 3 becomes "running", while 42 becomes
// "42".
std::string serviceStatusText(int32_t code) {
  const auto& names = serviceStatusNames();
  auto it = names.find(code);
  return it != names.end() ? it->second : std::to_string(code);
}

// Changes the document in place, so call it only on one meant for display; sent back afterwards,
// it would carry the mask as the password.
void maskPasswords(api::ServiceConf& conf) {
  if (!conf.Containers) return;
  for (auto& c : *conf.Containers) {
    // An empty password is left alone, so the output still shows that none is set.
    if (!c.Image.Password.empty()) c.Image.Password = cmd::kMaskedSecret;
  }
}

bool hasPassword(const api::ServiceConf& conf) {
  if (!conf.Containers) return false;
  for (const auto& c : *conf.Containers) {
    if (!c.Image.Password.empty()) return true;
  }
  return false;
}

namespace {

// The end (one past the closing quote) of the JSON string starting at text[start] == '"', or
// npos when it does not close.
size_t stringEnd(std::string_view text, size_t start) {
  for (size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skips the escaped character, so an escaped quote does not end the string: for "a\"b"
      // starting at 0 the result is 6. A backslash as the last character runs past the end and
      // gives npos.
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Whether the key that `literal` writes (a JSON string, its quotes included) reads "password" in
// any case. Its escapes are read as JSON reads them, so "pass\u0077ord" is one too; a key that
// is not a valid JSON string is none.
bool isPasswordKey(std::string_view literal) {
  constexpr std::string_view kPassword = "password";
  // Relies on the literal having both quotes, which holds for what stringEnd has closed.
  const std::string_view written = literal.substr(1, literal.size() - 2);
  // Without a backslash the written text is the key itself, so decoding is needed only for escaped
  // keys.
  if (written.find('\\') == std::string_view::npos) {
    return util::EqualFoldASCII(written, kPassword);
  }
  std::string key;
  return codec::json::DecodeStrict(literal, key) && util::EqualFoldASCII(key, kPassword);
}

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  return i;
}

}  // namespace

// Copies the text while scanning, with i as the first position not yet handled. For {"password":
// "abc"} the key spans 1 to 11, the colon is at 11 and the value spans 13 to 18; the mask replaces
// the value and the scan goes on at 18.
std::string maskPasswordsInText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t keyEnd = stringEnd(text, i);
    // An unclosed string outside a password value is copied to the end as it is.
    if (keyEnd == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    const std::string_view key = text.substr(i, keyEnd - i);
    out.append(key);
    i = keyEnd;
    if (!isPasswordKey(key)) continue;
    const size_t colon = skipBlanks(text, i);
    // A string without a colon after it is a value, not a key. Here and below, i still stands
    // right after the key, so the blanks passed over are copied by the main loop.
    if (colon >= text.size() || text[colon] != ':') continue;
    const size_t value = skipBlanks(text, colon + 1);
    // Only text values are masked. A number, null or object is scanned on as usual, so password
    // keys nested in an object are still found.
    if (value >= text.size() || text[value] != '"') continue;
    const size_t valueEnd = stringEnd(text, value);
    if (valueEnd == std::string_view::npos) {
      // A password that never closes: the rest cannot be told apart from it.
      out.append(text.substr(i, value - i));
      out += cmd::kMaskedSecret;
      break;
    }
    out.append(text.substr(i, value - i));
    // An empty password stays empty: it shows there is none.
    out += valueEnd - value > 2 ? std::string("\"") + cmd::kMaskedSecret + "\"" : "\"\"";
    // Resumes after the original value, so its content is never scanned as keys or copied out.
    i = valueEnd;
  }
  return out;
}

}  // namespace vokt::cmd::service
