// dns set as a user meets it: the built binary appending to hosts files named by the settings.
#include <gtest/gtest.h>

#include <string>

#include "support/process.hpp"

namespace {

using testsupport::Sandbox;

constexpr const char* kMenu = "#选择适配的系统\n1. mac\n2. linux\n3. Windows\n请选择 (1-3): ";
constexpr const char* kAsk = "请输入要添加的解析记录 (格式: IP 域名): ";
constexpr const char* kWarn =
    "警告：检测到您的系统是 linux，但您选择了不同的系统类型。是否继续？(y/n): ";

class DnsSet : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.WriteDefaultProfile();
    std::string settings = sb_.ReadFile(sb_.settings_path());
    settings += "hostsFiles:\n  mac: \"" + Path("mac") + "\"\n  linux: \"" + Path("linux") +
                "\"\n  windows: \"" + Path("windows") + "\"\n";
    sb_.SetSettings(settings);
    for (const char* name : {"mac", "linux", "windows"}) {
      sb_.WriteFile(Path(name), "127.0.0.1 localhost\n");
    }
  }
  std::string Path(const std::string& name) const {
    return (sb_.root() / ("hosts-" + name)).string();
  }
  std::string Hosts(const std::string& name) const { return sb_.ReadFile(Path(name)); }

  Sandbox sb_;
};

TEST_F(DnsSet, AppendsTheTrimmedRecordOnItsOwnLine) {
  auto r = sb_.Run({"dns", "set", "ignored"}, "2\n  10.0.0.1   a.vokt.example  \n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kMenu) + kAsk + "配置成功\n");
  EXPECT_EQ(Hosts("linux"), "127.0.0.1 localhost\n\n10.0.0.1   a.vokt.example");
  // The file now ends without a line end: the next record still gets a line of its own.
  r = sb_.Run({"dns", "set"}, "2\n10.0.0.2 b.vokt.example\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Hosts("linux"),
            "127.0.0.1 localhost\n\n10.0.0.1   a.vokt.example\n10.0.0.2 b.vokt.example");
  EXPECT_EQ(Hosts("mac"), "127.0.0.1 localhost\n");
}

TEST_F(DnsSet, AnotherSystemNeedsConfirmation) {
  auto r = sb_.Run({"dns", "set"}, "1\nY\n10.0.0.1 a.example\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, std::string(kMenu) + kWarn + kAsk + "配置成功\n");
  EXPECT_EQ(Hosts("mac"), "127.0.0.1 localhost\n\n10.0.0.1 a.example");

  for (const char* answer : {"yes\n", "n\n", ""}) {
    r = sb_.Run({"dns", "set"}, std::string("3\n") + answer + "10.0.0.1 w.example\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, std::string(kMenu) + kWarn + "操作已取消\n") << answer;
  }
  EXPECT_EQ(Hosts("windows"), "127.0.0.1 localhost\n");
}

TEST_F(DnsSet, RefusalsChangeNothing) {
  sb_.WriteFile(Path("linux"), "127.0.0.1 localhost\n  10.0.0.9 dup.example \r\n");
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"4\n", "无效的选择"},
      {"12\n", "无效的选择"},
      {"\n", "无效的选择"},
      {"", "无效的选择"},
      {"2\n10.0.0.1 a.example extra\n", "无效的解析记录格式，应为: IP 域名"},
      {"2\n10.0.0.1\n", "无效的解析记录格式，应为: IP 域名"},
      {"2\n   \n", "无效的解析记录格式，应为: IP 域名"},
      // What could become a line of its own is refused.
      {"2\n10.0.0.1 a.example\rb.example\n", "无效的解析记录格式，应为: IP 域名"},
      {"2\n10.0.0.1 a.example\x0b"
       "b\n",
       "无效的解析记录格式，应为: IP 域名"},
      {"2\n10.0.0.1 a\xe2\x80\xa8"
       "b\n",
       "无效的解析记录格式，应为: IP 域名"},
      {"2\n10.0.0.1 a\xc2\x85"
       "b\n",
       "无效的解析记录格式，应为: IP 域名"},
      {"2\n10.0.0.1 \xff\n", "无效的解析记录格式，应为: IP 域名"},
      {"2\n10.0.0.9 dup.example\n", "解析记录已存在"},
      {"2\n10.0.0.1 a.example", "读取输入失败: EOF"},
      {"2\n", "读取输入失败: EOF"},
  };
  const std::string before = Hosts("linux");
  for (const auto& c : cases) {
    auto r = sb_.Run({"dns", "set"}, c.input);
    EXPECT_EQ(r.status, 2) << c.input;
    EXPECT_TRUE(r.out.ends_with(c.message + "\n")) << c.input << ": " << r.out;
  }
  EXPECT_EQ(Hosts("linux"), before);

  // The same address and name with other spacing is a new record.
  auto r = sb_.Run({"dns", "set"}, "2\n10.0.0.9  dup.example\n");
  EXPECT_EQ(r.status, 0) << r.out;
}

// A record is taken only when the system could use it: an address as inet_pton reads it (IPv4 or
// IPv6), then a host name of letters, digits, hyphens, dots and underscores that starts with
// neither a hyphen nor a dot. A refusal names the field, writes nothing and exits 2.
TEST_F(DnsSet, OnlyUsableRecordsAreWritten) {
  struct Case {
    std::string record;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"10.0.0.1 host.example", ""},
      {"::1 v6.example", ""},
      {"2001:db8::8a2e:370:7334 Mixed-Case_9.example.", ""},
      {"::ffff:10.0.0.2 mapped.example", ""},
      {"255.255.255.255 x", ""},
      {"host.example 10.0.0.1", "无效的IP地址: host.example"},
      {"10.0.0.300 host.example", "无效的IP地址: 10.0.0.300"},
      {"10.0.0.1.5 host.example", "无效的IP地址: 10.0.0.1.5"},
      {"10.0.1 host.example", "无效的IP地址: 10.0.1"},
      {"10.0.0.1/24 host.example", "无效的IP地址: 10.0.0.1/24"},
      {"fe80::1%eth0 host.example", "无效的IP地址: fe80::1%eth0"},
      {"2001:db8:::1 host.example", "无效的IP地址: 2001:db8:::1"},
      {"bad-address -bad.example", "无效的IP地址: bad-address"},
      {"10.0.0.1 -bad.example", "无效的域名: -bad.example"},
      {"10.0.0.1 .bad.example", "无效的域名: .bad.example"},
      {"10.0.0.1 bad/name", "无效的域名: bad/name"},
      {"10.0.0.1 a*b.example", "无效的域名: a*b.example"},
      {"10.0.0.1 a:b", "无效的域名: a:b"},
      {"10.0.0.1 主机.example", "无效的域名: 主机.example"},
      {"::1 10.0.0.1#x", "无效的域名: 10.0.0.1#x"},
  };
  std::string want = Hosts("linux");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto r = sb_.Run({"dns", "set"}, "2\n" + c.record + "\n");
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out, std::string(kMenu) + kAsk + "配置成功\n");
      want += "\n" + c.record;
    } else {
      EXPECT_EQ(r.status, 2) << r.out;
      EXPECT_EQ(r.out, std::string(kMenu) + kAsk + c.message + "\n");
    }
    EXPECT_EQ(Hosts("linux"), want);
  }
}

TEST_F(DnsSet, MissingHostsFileAndMissingProfile) {
  std::filesystem::remove(Path("linux"));
  auto r = sb_.Run({"dns", "set"}, "2\n10.0.0.1 a.example\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.ends_with("hosts文件不存在: " + Path("linux") + "\n")) << r.out;
  EXPECT_FALSE(std::filesystem::exists(Path("linux")));

  // The profile is loaded first, as for every command outside the frame's list.
  Sandbox bare;
  r = bare.Run({"dns", "set"}, "2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("failed to load configuration from ", 0), 0u) << r.out;
}

}  // namespace
