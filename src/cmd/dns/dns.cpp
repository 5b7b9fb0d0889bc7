#include "cmd/dns/dns.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cmd/shared/prompt.hpp"
#include "util/fs.hpp"
#include "util/io.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dns {

namespace {

// The menu entry of the system this build runs on, and that system's name.
#if defined(_WIN32)
constexpr const char* kOwnChoice = "3";
constexpr const char* kOwnSystem = "windows";
#elif defined(__APPLE__)
constexpr const char* kOwnChoice = "1";
constexpr const char* kOwnSystem = "darwin";
#else
constexpr const char* kOwnChoice = "2";
constexpr const char* kOwnSystem = "linux";
#endif

// Splits at runs of white space, as the record's two fields are separated.
std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A record becomes one line of the hosts file: anything that a reader of the file could take for
// a line end or another control (CR, VT, FF, NUL, NEL, the Unicode line and paragraph
// separators, ...) would let the typed text add lines of its own, so it is refused.
bool OneLine(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto r = util::DecodeRune(s, i);
    const char32_t c = r.rune;
    if ((c < 0x20 && c != '\t') || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 ||
        c == 0x2029 || c == 0xfffd) {
      return false;
    }
    i += r.size > 0 ? r.size : 1;
  }
  return true;
}

// The address field as the system's resolver reads it: IPv4 in dotted decimal or IPv6.
bool IsAddress(const std::string& s) {
  unsigned char buf[sizeof(struct in6_addr)];
  return ::inet_pton(AF_INET, s.c_str(), buf) == 1 || ::inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

// A host name the hosts file can carry: letters, digits, hyphens, dots and underscores, starting
// with neither a hyphen nor a dot.
bool IsHostName(std::string_view s) {
  if (s.empty() || s.front() == '-' || s.front() == '.') return false;
  for (char ch : s) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

util::Status runSet(Context& c, cli::Io& io) {
  auto& out = io.out;
  out << "#选择适配的系统\n1. mac\n2. linux\n3. Windows\n请选择 (1-3): ";
  auto line = io.ReadLine();
  const std::string choice = line ? FirstWord(line->text) : std::string();
  if (choice != "1" && choice != "2" && choice != "3") return util::Fail("无效的选择");

  if (choice != kOwnChoice) {
    out << "警告：检测到您的系统是 " << kOwnSystem
        << "，但您选择了不同的系统类型。是否继续？(y/n): ";
    auto answer = io.ReadLine();
    const std::string word = answer ? util::ToLowerASCII(FirstWord(answer->text)) : std::string();
    if (word != "y") return util::Fail("操作已取消");
  }

  const auto& files = c.Settings().hostsFiles;
  const std::string hostsFile = choice == "1"   ? files.mac
                                : choice == "2" ? files.linux
                                                : files.windows;

  out << "请输入要添加的解析记录 (格式: IP 域名): ";
  auto recordLine = io.ReadLine();
  if (!recordLine || !recordLine->terminated) {
    return util::Failf("读取输入失败: {}", util::kEOF);
  }
  const std::string record(util::TrimSpace(recordLine->text));
  const std::vector<std::string> fields = Fields(record);
  if (fields.size() != 2 || !OneLine(record)) {
    return util::Fail("无效的解析记录格式，应为: IP 域名");
  }
  // A line the system would ignore is refused rather than reported as configured.
  if (!IsAddress(fields[0])) return util::Failf("无效的IP地址: {}", fields[0]);
  if (!IsHostName(fields[1])) return util::Failf("无效的域名: {}", fields[1]);

  auto exists = util::PathExists(hostsFile);
  if (!exists || !*exists) return util::Failf("hosts文件不存在: {}", hostsFile);
  VOKT_ASSIGN_OR_RETURN(auto content, util::ReadConfigFile(hostsFile, util::kDocumentFileLimit),
                        "读取hosts文件失败");
  for (const auto& l : util::Split(content, "\n")) {
    if (util::TrimSpace(l) == record) return util::Fail("解析记录已存在");
  }

  // Appended in one write to the file as it is: the hosts file keeps its owner, mode and
  // identity (it may be a mount of its own), and nothing before this point has changed it.
  VOKT_ASSIGN_OR_RETURN(auto f, util::File::Open(hostsFile, O_WRONLY | O_APPEND, 0644),
                        "打开hosts文件失败");
  VOKT_TRY(f.Write("\n" + record), "写入hosts文件失败");
  VOKT_TRY(f.Close(), "写入hosts文件失败");
  out << "配置成功\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> dnsCmd(Context& c) {
  auto group = std::make_unique<cli::Command>("dns", "DNS management commands");
  group->Long = "DNS管理命令，用于管理本地DNS解析";
  auto set = std::make_unique<cli::Command>("set", "Set DNS resolution");
  set->Long = "设置DNS解析记录到本地hosts文件";
  set->Args = cli::AnyArgs();
  set->Run = [&c](cli::RunContext& rc) { return runSet(c, rc.io); };
  group->AddCommand(std::move(set));
  return group;
}

}  // namespace vokt::cmd::dns
