#include "cmd/context.hpp"

#include "services/iam/client.hpp"
#include "services/kvq/client.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/interface.hpp"
#include "services/vokt/v2/interface.hpp"

namespace vokt::cmd {

ClientBuilders ClientBuilders::Real() {
  ClientBuilders b;
  b.platform = [](const PlatformKeys& k, const services::vokt::Endpoints& fixed) {
    return services::vokt::NewClient(k.AccessKeyID, k.SecretAccessKey, k.Endpoint, fixed);
  };
  b.platformV2 = [](const PlatformKeys& k, const services::vokt::Endpoints& fixed) {
    return services::vokt::v2::NewClient(k.AccessKeyID, k.SecretAccessKey, k.Endpoint, fixed);
  };
  b.dev = [](const PlatformKeys& k, const services::vokt::Endpoints& fixed) {
    return services::vokt::dev::NewClient(k.AccessKeyID, k.SecretAccessKey, k.Endpoint, fixed);
  };
  b.inference = [](const PlatformKeys& k, const services::vokt::Endpoints& fixed) {
    return services::vokt::inference::v2::NewClient(k.AccessKeyID, k.SecretAccessKey, k.Endpoint,
                                                    fixed);
  };
  b.identity = [](const PlatformKeys& k) {
    return services::iam::NewClientWithEndpoint(k.AccessKeyID, k.SecretAccessKey, k.Endpoint);
  };
  b.storage = [](const PlatformKeys& k, const services::kvq::api::ServiceSettings& s) {
    return services::kvq::NewClient(k.AccessKeyID, k.SecretAccessKey, k.Endpoint, s);
  };
  return b;
}

namespace {

// The keys of a profile (empty without credentials) and its region endpoint.
PlatformKeys KeysOf(const common::VoktCliConfig& profile) {
  const common::QizCredentials keys = profile.Credentials.value_or(common::QizCredentials{});
  return {.AccessKeyID = keys.AccessKeyID,
          .SecretAccessKey = keys.SecretAccessKey,
          .Endpoint = profile.Endpoint};
}

}  // namespace

Context::Context(cli::Io& io, common::Settings settings, PlatformKeys keys)
    : io_(&io), settings_(std::move(settings)), keys_(std::move(keys)) {}

services::vokt::Endpoints Context::PlatformEndpoints() const {
  return {.Global = settings_.platformGlobalEndpoint, .Beijing = settings_.platformBeijingEndpoint};
}

std::string Context::ProfilePath() {
  std::lock_guard lock(mu_);
  if (!path_) path_ = common::GetConfFile();
  return *path_;
}

util::Result<common::VoktCliConfig> Context::Profile() {
  const std::string path = ProfilePath();
  std::lock_guard lock(mu_);
  if (!profile_) profile_ = common::LoadVoktConf(path);
  return *profile_;
}

util::Result<common::VoktCliConfig> Context::ReadProfileAfresh() {
  return common::LoadVoktConf(ProfilePath());
}

void Context::UseProfile(std::string path, common::VoktCliConfig profile) {
  std::lock_guard lock(mu_);
  keys_ = KeysOf(profile);
  path_ = std::move(path);
  profile_ = std::move(profile);
  platform_.reset();
  platformV2_.reset();
}

PlatformKeys Context::Keys() const {
  std::lock_guard lock(mu_);
  return keys_;
}

namespace {

// The client kept in `slot`, else one built from the keys and kept; the builder runs without the
// lock, so it may use the context itself. When two uses race, the first client kept wins.
template <class T, class Build>
util::Result<std::shared_ptr<T>> KeptOrBuilt(std::mutex& mu, std::shared_ptr<T>& slot,
                                             Build&& build) {
  {
    std::lock_guard lock(mu);
    if (slot) return slot;
  }
  auto client = build();
  if (!client) return util::PassUp(client);
  std::lock_guard lock(mu);
  if (!slot) slot = std::move(*client);
  return slot;
}

}  // namespace

util::Result<std::shared_ptr<services::vokt::Interface>> Context::Platform() {
  const PlatformKeys keys = Keys();
  return KeptOrBuilt(mu_, platform_, [&] { return builders.platform(keys, PlatformEndpoints()); });
}

util::Result<std::shared_ptr<services::vokt::v2::Interface>> Context::PlatformV2() {
  const PlatformKeys keys = Keys();
  return KeptOrBuilt(mu_, platformV2_,
                     [&] { return builders.platformV2(keys, PlatformEndpoints()); });
}

util::Result<services::vokt::dev::Client> Context::Dev() {
  auto conf = ReadProfileAfresh();
  if (!conf) return util::PassUp(conf);
  // The pre-run hook refuses a profile without keys; one edited since then is refused here.
  if (!conf->Credentials) return util::Fail("configuration or credentials are nil");
  auto client = builders.dev(KeysOf(*conf), PlatformEndpoints());
  if (!client) {
    return util::Failf("failed to initialize dev SDK client: {}", client.error().message());
  }
  return client;
}

util::Result<services::vokt::inference::v2::Client> Context::Inference() {
  auto conf = ReadProfileAfresh();
  if (!conf) return util::PassUp(conf);
  // The pre-run hook refused a profile without keys; this one was read again and may have lost
  // them since.
  if (!conf->Credentials) {
    return util::Fail(
        "failed to initialize inference SDK client: configuration or credentials are nil");
  }
  auto client = builders.inference(KeysOf(*conf), PlatformEndpoints());
  if (!client) {
    return util::Failf("failed to initialize inference SDK client: {}", client.error().message());
  }
  return client;
}

util::Result<services::iam::Client> Context::Identity(const common::QizCredentials& keys) {
  // One identity endpoint serves every profile, whatever its region.
  return builders.identity({.AccessKeyID = keys.AccessKeyID,
                            .SecretAccessKey = keys.SecretAccessKey,
                            .Endpoint = settings_.identityEndpoint});
}

util::Result<std::shared_ptr<services::kvq::Client>> Context::Storage(const PlatformKeys& keys) {
  return builders.storage(keys, {.DefaultEndpoint = settings_.kvqDefaultEndpoint,
                                 .ServiceDomain = settings_.kvqServiceDomain,
                                 .CdnSuffixes = settings_.kvqCdnSuffixes,
                                 .ShareLinkEndpoint = settings_.shareLinkEndpoint});
}

}  // namespace vokt::cmd
