// `vokt code upload` with the built binary: a platform fake that hands out encrypted temporary
// credentials and an object storage fake that receives the archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/code_upload_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::Sandbox;

class CodeUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(platform_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
    platform_.SetDefault(FakeResponse::Json(200, e2e_code::CredentialsBody(storage_.HostPort())));
    storage_.SetDefault(FakeResponse::Status(200).WithHeader("ETag", "\"abc\""));
    fs::create_directories(tmp_);
  }
  testsupport::RunResult Run(std::vector<std::string> args) {
    return e2e_code::RunWithTmpDir(sb_, tmp_, std::move(args));
  }
  // The code key printed on success.
  static std::string KeyOf(const std::string& out) {
    const std::string prefix = "code upload success: ";
    if (!out.starts_with(prefix) || !out.ends_with("\n")) return "";
    return out.substr(prefix.size(), out.size() - prefix.size() - 1);
  }

  FakeServer platform_;
  FakeServer storage_;
  Sandbox sb_;
  fs::path tmp_ = sb_.root() / "tmp";
};

TEST_F(CodeUpload, PacksTheTreeAndStoresItWithTheTemporaryCredentials) {
  sb_.WriteFile("proj/train.py", "print('hi')\n");
  sb_.WriteFile("proj/.env", "A=1\n");
  sb_.WriteFile("proj/pkg/b.py", "x = 1\n");
  sb_.WriteFile("proj/pkg/a.py", std::string(50000, 'a'));
  sb_.WriteFile("proj/.git/HEAD", "ref: main\n");
  fs::create_directories(sb_.work() / "proj/data/empty");
  // Inside the folder a link is packed as the file it names.
  fs::create_symlink("train.py", sb_.work() / "proj/link.py");

  // A relative path with a trailing separator packs as the folder itself.
  auto r = Run({"code", "upload", "-f", "proj/", "-p", "vokt-abc", "-q", "q7"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string key = KeyOf(r.out);
  EXPECT_TRUE(e2e_code::IsArchiveKey(key)) << r.out;

  ASSERT_EQ(platform_.RequestCount(), 1u);
  auto cred = platform_.LastRequest();
  EXPECT_EQ(cred.method, "GET");
  EXPECT_EQ(cred.rawPath, "/api/v1/aijobs/cluster/ai/uploadCode");
  EXPECT_EQ(cred.QueryParams(), (std::map<std::string, std::string>{
                                    {"resourcePoolId", "vokt-serverless"}, {"queueID", "q7"}}));
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey("AKID", "SECRET").Verify(cred));

  ASSERT_EQ(storage_.RequestCount(), 1u);
  auto listing = e2e_code::CheckStoredArchive(storage_.LastRequest(), key, sb_.root());
  std::vector<std::string> names;
  for (const auto& e : listing.entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".env", ".git/", ".git/HEAD", "data/",
                                             "data/empty/", "link.py", "pkg/", "pkg/a.py",
                                             "pkg/b.py", "train.py"}));
  for (const auto& e : listing.entries) {
    EXPECT_EQ(e.method, e.name.ends_with("/") ? 0 : 8) << e.name;
    if (e.name == "link.py" || e.name == "train.py") {
      EXPECT_EQ(e.data, "print('hi')\n");
    }
    if (e.name == "pkg/a.py") {
      EXPECT_EQ(e.data, std::string(50000, 'a'));
    }
  }
  // The decrypted secret never shows, and no archive is left in the temporary directory.
  EXPECT_EQ(r.out.find(e2e_code::kTempSK), std::string::npos);
  EXPECT_EQ(r.err.find(e2e_code::kTempSK), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(CodeUpload, AnEmptyFolderIsAnArchiveWithoutEntries) {
  fs::create_directories(sb_.work() / "empty");
  auto r = Run({"code", "upload", "--folder", "empty", "--pool", "p1"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(storage_.RequestCount(), 1u);
  EXPECT_EQ(storage_.LastRequest().body, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // Without --queue the profile's default queue is asked for.
  EXPECT_EQ(platform_.LastRequest().QueryParams()["queueID"], "q1");
  EXPECT_EQ(platform_.LastRequest().QueryParams()["resourcePoolId"], "p1");
}

TEST_F(CodeUpload, LinksLeadingOutOfTheFolderAreRefused) {
  sb_.WriteFile("outside/secret.txt", "private\n");
  sb_.WriteFile("proj/a.py", "a\n");
  fs::create_symlink(sb_.work() / "outside/secret.txt", sb_.work() / "proj/s.txt");
  auto r = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "failed to compress directory: 打开文件失败[" + (sb_.work() / "proj/s.txt").string() +
                       "]: symbolic link leads outside the folder: " +
                       (sb_.work() / "proj/s.txt").string() + "\n");
  EXPECT_EQ(storage_.RequestCount(), 0u);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(CodeUpload, FailuresBeforeAndAfterTheCredentials) {
  sb_.WriteFile("proj/a.py", "a\n");
  const std::string abs = (sb_.work() / "missing").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;  // the credentials answer; "" keeps the good one
    std::string out;
    size_t credentialRequests;
  };
  auto sealed = [&](const std::string& ak, const std::string& bucket) {
    return R"({"result":{"ak":")" + ak + R"(","sk":")" + e2e_code::Seal("s") +
           R"(","endpoint":")" + e2e_code::Seal(storage_.HostPort()) + R"(","bucket":")" +
           bucket + R"("}})";
  };
  const Case cases[] = {
      {"missing folder", {"code", "upload", "-f", "missing", "-p", "p1"}, "",
       "路径不存在: " + abs + "\n", 0},
      {"empty ak", {"code", "upload", "-f", "proj", "-p", "p1"}, sealed("", "x"),
       "AK解密失败: ciphertext too short\n", 1},
      {"nonce only", {"code", "upload", "-f", "proj", "-p", "p1"},
       sealed("AAAAAAAAAAAAAAAA", "x"), "AK解密失败: cipher: message authentication failed\n", 1},
      {"bucket under another key", {"code", "upload", "-f", "proj", "-p", "p1"},
       sealed(e2e_code::Seal("a"),
              util::Base64Encode(*util::AesGcmSeal(std::string(16, 'k'), "b"))),
       "bucket解密失败: cipher: message authentication failed\n", 1},
      {"platform refuses",
       {"code", "upload", "-f", "proj", "-p", "p1"},
       "!403",
       "获取临时凭证失败: upload file error: [Code: Denied; Message: no; RequestId: rq]\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.Clear();
    if (c.body == "!403") {
      platform_.Enqueue(FakeResponse::Json(403, R"({"code":"Denied","message":"no","requestId":"rq"})"));
    } else if (!c.body.empty()) {
      platform_.Enqueue(FakeResponse::Json(200, c.body));
    }
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(platform_.RequestCount(), c.credentialRequests);
  }
  EXPECT_EQ(storage_.RequestCount(), 0u);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(CodeUpload, WithoutPoolOnlyTheDefaultProfileCounts) {
  sb_.WriteFile("proj/a.py", "a\n");
  sb_.WriteFile("other.yaml",
                "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
  fs::remove(sb_.home() / ".vokt" / "config");
  auto r = Run({"code", "upload", "-f", "proj", "-C", (sb_.work() / "other.yaml").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("加载配置文件失败: ")) << r.out;

  sb_.WriteFile(sb_.home() / ".vokt" / "config",
                "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n");
  r = Run({"code", "upload", "-f", "proj"});
  EXPECT_EQ(r.out, "未指定资源池 ID，请使用 --pool/-p 参数指定，或在配置文件中设置默认值\n");
  EXPECT_EQ(platform_.RequestCount(), 0u);
}

TEST_F(CodeUpload, WithoutTheSharedKeyNothingIsDecrypted) {
  sb_.WriteFile("proj/a.py", "a\n");
  std::string settings = sb_.ReadFile(sb_.settings_path());
  settings.erase(settings.find("codeUploadKey"));
  sb_.SetSettings(settings);
  auto r = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "codeUploadKey is not set in the deployment settings (VOKT_SETTINGS)\n");
  EXPECT_EQ(storage_.RequestCount(), 0u);
}

TEST_F(CodeUpload, TwoUploadsDrawTheirOwnIds) {
  sb_.WriteFile("proj/a.py", "a\n");
  auto a = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  auto b = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_NE(KeyOf(a.out), KeyOf(b.out));
}

}  // namespace
