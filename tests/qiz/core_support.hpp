// Helpers of the request-core tests: a core client aimed at a fake server whose pauses between
// tries are recorded instead of waited out.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "auth/signer.hpp"
#include "qiz/client.hpp"
#include "support/fake_server.hpp"
#include "util/crypto.hpp"

namespace coretest {

inline constexpr const char* kAccessKey = "AKTESTCORE0001";
inline constexpr const char* kSecretKey = "sk-core-secret-0123456789";

// The Content-MD5 value of a body: its MD5 in base64.
inline std::string Md5Of(std::string_view s) { return util::Base64Encode(util::Md5(s)); }

// Records every pause the client asks for; never waits.
class PauseLog {
 public:
  qiz::SleepFunc Func() {
    return [this](std::chrono::milliseconds d, const util::Context*) {
      std::lock_guard<std::mutex> lock(mu_);
      pauses_.push_back(d);
      return true;
    };
  }
  std::vector<std::chrono::milliseconds> Pauses() const {
    std::lock_guard<std::mutex> lock(mu_);
    return pauses_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// A configuration as the platform clients build it, aimed at endpoint.
inline std::shared_ptr<qiz::QizClientConfiguration> ConfigFor(const std::string& endpoint) {
  auto config = std::make_shared<qiz::QizClientConfiguration>();
  config->Endpoint = endpoint;
  config->Region = "bj";
  config->UserAgent = qiz::DefaultUserAgent();
  config->Credentials = std::make_shared<qiz::auth::QizCredentials>(
      qiz::auth::QizCredentials{kAccessKey, kSecretKey, ""});
  config->SignOption = qiz::auth::DefaultSignOptions();
  config->Retry = qiz::DefaultRetryPolicy();
  config->ConnectionTimeoutInMillis = 1200000;
  return config;
}

// A client with a transport of its own (so tests do not depend on who built the shared one).
inline std::shared_ptr<qiz::QizClient> ClientFor(
    std::shared_ptr<qiz::QizClientConfiguration> config, PauseLog* pauses) {
  auto client = qiz::NewQizClientWithExclusiveHTTPClient(
      std::move(config), std::make_shared<qiz::auth::QizV1Signer>());
  if (!client) return nullptr;
  if (pauses != nullptr) (*client)->Sleep = pauses->Func();
  return *client;
}

inline std::vector<std::chrono::milliseconds> Ms(std::initializer_list<int> values) {
  std::vector<std::chrono::milliseconds> out;
  for (int v : values) out.emplace_back(v);
  return out;
}

}  // namespace coretest
