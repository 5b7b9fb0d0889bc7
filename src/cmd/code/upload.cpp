// Uploading a packed archive: temporary credentials, their decryption and the one object write.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <random>

#include "cmd/code/code.hpp"
#include "common/settings.hpp"
#include "services/kvq/client.hpp"
#include "services/vokt/interface.hpp"
#include "util/crypto.hpp"
#include "util/encoding.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::code {

namespace v1 = services::vokt::api::v1;

namespace {

// The 16-byte key shared with the platform, from its two 8-byte halves (16 hex digits each).
util::Result<std::string> UploadKey(const common::Settings& settings) {
  const std::string& hex = settings.codeUploadKey;
  if (hex.size() != 32) {
    return util::Fail("codeUploadKey is not set in the deployment settings (VOKT_SETTINGS)");
  }
  auto half = [](std::string_view h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
      unsigned v = 0;
      std::from_chars(h.data() + i, h.data() + i + 2, v, 16);  // the settings checked the digits
      out.push_back(static_cast<char>(v));
    }
    return out;
  };
  return half(std::string_view(hex).substr(0, 16)) + half(std::string_view(hex).substr(16, 16));
}

}  // namespace

util::Result<std::string> Decrypt(std::string_view key, std::string_view value) {
  VOKT_ASSIGN_OR_RETURN(auto raw, util::Base64Decode(value));
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return util::Failf("crypto/aes: invalid key size {}", key.size());
  }
  if (raw.size() < util::kGcmNonceSize) return util::Fail("ciphertext too short");
  // Nothing after the nonce, or less than a tag: nothing can be authenticated.
  if (raw.size() < util::kGcmNonceSize + util::kGcmTagSize) {
    return util::Fail("cipher: message authentication failed");
  }
  return util::AesGcmOpen(key, raw);
}

std::string GenerateNumericShortID() {
  // Not a secret: only keeps two uploads apart, so a clock-seeded generator will do.
  const auto seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                          std::chrono::nanoseconds(1));
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string id;
  for (int i = 0; i < 8; ++i) id.push_back(static_cast<char>('0' + digit(gen)));
  return id;
}

util::Result<std::string> UploadCodeToServer(Context& ctx, const v1::FileUploadRequest& req,
                                             const util::File& archive) {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx.Platform(), "创建客户端失败");
  VOKT_ASSIGN_OR_RETURN(auto creds, client->FileUpload(req), "获取临时凭证失败");
  VOKT_ASSIGN_OR_RETURN(auto key, UploadKey(ctx.Settings()));
  const v1::FileUploader& u = creds.Result;
  VOKT_ASSIGN_OR_RETURN(auto ak, Decrypt(key, u.AK), "AK解密失败");
  VOKT_ASSIGN_OR_RETURN(auto sk, Decrypt(key, u.SK), "SK解密失败");
  VOKT_ASSIGN_OR_RETURN(auto endpoint, Decrypt(key, u.Endpoint), "endpoint解密失败");
  VOKT_ASSIGN_OR_RETURN(auto bucket, Decrypt(key, u.Bucket), "bucket解密失败");

  VOKT_ASSIGN_OR_RETURN(
      auto store, ctx.Storage({.AccessKeyID = ak, .SecretAccessKey = sk, .Endpoint = endpoint}),
      "KVQ客户端创建失败");
  // The archive goes out from its file, which a resend rewinds: it is never held in memory.
  // Opened here, so that a file that cannot be read fails before a key is drawn.
  VOKT_TRY(util::File::OpenRead(archive.name()), "读取临时文件失败");

  const std::string id = GenerateNumericShortID();
  const std::string objectKey = std::string(kTempFilePrefix) + id + "/" + id + ".zip";
  // Under the process's cancellation, so an interrupt ends a long upload at once.
  VOKT_TRY(store->PutObjectFromFileWithContext(util::Context::Background(), bucket, objectKey,
                                               archive.name()),
           "上传失败");
  return objectKey;
}

util::Result<TempZip> TempZip::Create(std::string_view prefix) {
  const std::string tmpl = util::JoinPath(util::TempDir(), std::string(prefix) + "XXXXXXXXXX.zip");
  std::string buf = tmpl;
  const int fd = ::mkstemps(buf.data(), 4);
  if (fd < 0) return util::Fail("open " + tmpl + ": " + util::ErrnoText(errno));
  ::close(fd);
  auto f = util::File::Open(buf, O_RDWR);
  if (!f) {
    ::unlink(buf.c_str());
    return util::PassUp(f);
  }
  return TempZip(std::move(*f), buf);
}

TempZip::TempZip(TempZip&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)) {
  other.path_.clear();
}

TempZip::~TempZip() {
  if (path_.empty()) return;
  (void)file_.Close();
  ::unlink(path_.c_str());
}

util::Result<std::string> PackAndUpload(Context& ctx, const std::string& dir,
                                        const v1::FileUploadRequest& req,
                                        const PackAndUploadTexts& texts) {
  VOKT_ASSIGN_OR_RETURN(auto tmp, TempZip::Create(texts.prefix), "failed to create temp file");
  VOKT_TRY(compressDirToZip(dir, tmp.file()), texts.compressFailed);
  auto key = UploadCodeToServer(ctx, req, tmp.file());
  if (!key && texts.uploadFailed != nullptr) return util::PassUp(key, texts.uploadFailed);
  return key;
}

}  // namespace vokt::cmd::code
