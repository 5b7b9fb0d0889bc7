// A platform fake that hands out encrypted temporary credentials for an object storage fake, as
// the code upload meets them, and the checks of what reached the storage.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.hpp"
#include "support/gcm_seal.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"
#include "support/zip_reader.hpp"
#include "util/crypto.hpp"

namespace e2e_code {

// The key of the sandbox's settings (codeUploadKey "000102...0f").
inline std::string SandboxKey() {
  std::string k;
  for (int i = 0; i < 16; ++i) k.push_back(static_cast<char>(i));
  return k;
}

inline std::string Seal(const std::string& plain) {
  return util::Base64Encode(*testsupport::AesGcmSeal(SandboxKey(), plain));
}

inline constexpr const char* kTempAK = "TMP-AK-1";
inline constexpr const char* kTempSK = "tmp-secret-key-never-shown";
inline constexpr const char* kBucket = "code-bucket";

inline std::string CredentialsBody(const std::string& storageHostPort) {
  return R"({"requestId":"r-up","result":{"filePath":"","token":"","fileID":"","ak":")" +
         Seal(kTempAK) + R"(","sk":")" + Seal(kTempSK) + R"(","bucket":")" + Seal(kBucket) +
         R"(","endpoint":")" + Seal("http://" + storageHostPort) + R"("}})";
}

// Runs the binary in the sandbox with TMPDIR at `tmp`, where the upload packs its archive.
inline testsupport::RunResult RunWithTmpDir(const testsupport::Sandbox& sb,
                                            const std::filesystem::path& tmp,
                                            std::vector<std::string> args) {
  testsupport::RunOptions o;
  o.args = std::move(args);
  o.env = {{"TMPDIR", tmp.string()}};
  return sb.Run(o);
}

// The object key of a stored archive: "vokt/tempfile/<8 digits>/<the same digits>.zip".
inline bool IsArchiveKey(const std::string& key) {
  const std::string prefix = "vokt/tempfile/";
  if (!key.starts_with(prefix) || key.size() != prefix.size() + 8 + 1 + 8 + 4) return false;
  const std::string id = key.substr(prefix.size(), 8);
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return key.substr(prefix.size() + 8) == "/" + id + ".zip";
}

// Checks the one PUT the upload made and returns the archive's entries as Python reads them.
inline testsupport::ZipListing CheckStoredArchive(const testsupport::RecordedRequest& put,
                                                  const std::string& key,
                                                  const std::filesystem::path& scratch) {
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.rawPath, std::string("/") + kBucket + "/" + key);
  EXPECT_EQ(put.Header("content-type"), "application/zip");
  EXPECT_EQ(put.Header("content-length"), std::to_string(put.body.size()));
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey(kTempAK, kTempSK).Verify(put));
  const auto file = scratch / "stored.zip";
  std::ofstream(file, std::ios::binary) << put.body;
  auto unzip = testsupport::TestZipWithUnzip(file);
  // An archive without entries is valid, though unzip calls it empty (status 1).
  EXPECT_TRUE(unzip.status == 0 || put.body.size() == 22) << unzip.out << unzip.err;
  std::string err;
  auto listing = testsupport::ReadZipWithPython(file, &err);
  EXPECT_TRUE(listing) << err;
  return listing ? *listing : testsupport::ZipListing{};
}

}  // namespace e2e_code
