// The messages of packing a folder, and decrypting the upload credentials.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cmd/code/code.hpp"
#include "support/gcm_seal.hpp"
#include "support/helpers.hpp"
#include "support/zip_reader.hpp"
#include "util/crypto.hpp"

namespace vokt::cmd::code {
namespace {

namespace fs = std::filesystem;

class Packing : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "src"); }
  void Write(const std::string& rel, const std::string& text) {
    // Opening an output stream does not create folders, so the parents must exist first.
    fs::create_directories((dir_ / "src" / rel).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before packing reads it.
    std::ofstream(dir_ / "src" / rel, std::ios::binary) << text;
  }
  // Packs src into out.zip; the listing when packing worked.
  util::Status Pack(const std::string& path) {
    // The archive lies beside src, so it does not pack itself. O_TRUNC discards what an earlier
    // Pack in the same test wrote.
    auto f = util::File::Open((dir_ / "out.zip").string(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_TRUE(f);
    return compressDirToZip(path, *f);
  }
  // Reads whatever the last Pack left in out.zip. If that fails, the test is marked as failed and
  // the list is empty, so callers assert the size before indexing.
  std::vector<testsupport::ZipEntry> Entries() {
    auto l = testsupport::ReadZipWithPython(dir_ / "out.zip");
    EXPECT_TRUE(l);
    return l ? l->entries : std::vector<testsupport::ZipEntry>{};
  }
  testsupport::TempDir tmp_{"vokt-pack"};
  // Initialised from tmp_, so it must be declared after it.
  const fs::path dir_ = tmp_.path();
};

TEST_F(Packing, SpecialFilesAndLinksThatCannotBeRead) {
  Write("ok.txt", "ok");
  // Opening a pipe to read normally blocks until a writer appears, so the packer has to refuse it
  // by type.
  ASSERT_EQ(::mkfifo((dir_ / "src" / "pipe").c_str(), 0600), 0);
  auto st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  const std::string pipe = (dir_ / "src" / "pipe").string();
  EXPECT_EQ(st.error().message(), "打开文件失败[" + pipe + "]: not a regular file: " + pipe);
  // The archive of a failed packing is still finished, with what came before.
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "ok.txt");

  // Packing stops at the first failure, so the offending entry is removed before the next case is
  // tried.
  fs::remove(dir_ / "src" / "pipe");
  fs::create_directories(dir_ / "src" / "sub");
  // The target is relative to the link's own folder and so leads to src/sub. A link to a folder
  // fails while its content is copied, with a different message from the pipe's.
  fs::create_directory_symlink("sub", dir_ / "src" / "dirlink");
  st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("写入文件内容失败: ")) << st.error().message();

  fs::remove(dir_ / "src" / "dirlink");
  // A link is read through wherever it leads; what it leads to must still be a file.
  std::ofstream(dir_ / "outside.txt", std::ios::binary) << "shared";
  fs::create_symlink(dir_ / "outside.txt", dir_ / "src" / "out");
  st = Pack((dir_ / "src").string());
  ASSERT_TRUE(st) << st.error().message();
  entries = Entries();
  // The entries are ok.txt, out and one for the empty folder sub. Index 1 relies on them coming in
  // name order.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "out");
  EXPECT_EQ(entries[1].data, "shared");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  // The link itself is acceptable but its target is not. The message names the link's path, not
  // the pipe it leads to.
  fs::create_symlink(dir_ / "pipe", dir_ / "src" / "topipe");
  st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  const std::string topipe = (dir_ / "src" / "topipe").string();
  EXPECT_EQ(st.error().message(), "打开文件失败[" + topipe + "]: not a regular file: " + topipe);
  fs::create_symlink(dir_ / "gone", dir_ / "src" / "u-dangling");
  fs::remove(dir_ / "src" / "topipe");
  st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("打开文件失败[")) << st.error().message();

  fs::remove(dir_ / "src" / "out");
  fs::remove(dir_ / "src" / "u-dangling");
  // The source folder does not exist. The message shows the path with a slash at the end, although
  // none was passed in.
  st = Pack((dir_ / "nothing").string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(
      st.error().message().starts_with("访问文件失败[" + (dir_ / "nothing").string() + "/]: "))
      << st.error().message();
}

TEST_F(Packing, AnArchiveThatCannotBeWrittenIsAFailure) {
  Write("a.txt", "a");
  // The file must exist beforehand because the open below does not create it.
  std::ofstream(dir_ / "ro.zip") << "";
  // Small archives stay in the writer's buffer until it finishes, so only finishing fails here.
  auto f = util::File::Open((dir_ / "ro.zip").string(), O_RDONLY);
  ASSERT_TRUE(f);
  // A descriptor opened with O_RDONLY refuses writes whatever the file's permissions are, so this
  // also fails when run as root.
  auto st = compressDirToZip((dir_ / "src").string(), *f);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("写入文件内容失败: ")) << st.error().message();
}

TEST(UploadCredentials, DecryptOpensOnlyWhatTheKeySealed) {
  const std::string key(16, 'K');
  auto sealed = util::Base64Encode(*testsupport::AesGcmSeal(key, "endpoint.example:80"));
  // The fallback "?" turns a failed decryption into an ordinary mismatch.
  EXPECT_EQ(Decrypt(key, sealed).value_or("?"), "endpoint.example:80");

  // The nonce takes 12 bytes. Eleven bytes cannot hold it and count as too short; twelve pass that
  // check with nothing behind them and fail authentication, as does text sealed under another key.
  const std::pair<std::string, std::string> failures[] = {
      {"", "ciphertext too short"},
      {util::Base64Encode(std::string(11, 'n')), "ciphertext too short"},
      {util::Base64Encode(std::string(12, 'n')), "cipher: message authentication failed"},
      {util::Base64Encode(*testsupport::AesGcmSeal(std::string(16, 'X'), "x")),
       "cipher: message authentication failed"},
  };
  for (const auto& [value, err] : failures) {
    auto r = Decrypt(key, value);
    ASSERT_FALSE(r) << value;
    EXPECT_EQ(r.error().message(), err) << value;
  }
  EXPECT_FALSE(Decrypt(key, "not base64!"));
}

TEST(UploadCredentials, ShortIdsAreEightDigits) {
  // The id is text, so a leading zero is allowed and counts towards the eight characters.
  const std::string id = GenerateNumericShortID();
  ASSERT_EQ(id.size(), 8u);
  for (char c : id) EXPECT_TRUE(c >= '0' && c <= '9') << id;
}

}  // namespace
}  // namespace vokt::cmd::code
