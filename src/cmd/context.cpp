#include "cmd/context.hpp"

#include "services/iam/client.hpp"
#include "services/kvq/client.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/interface.hpp"
#include "services/vokt/v2/interface.hpp"

namespace vokt::cmd {

services::vokt::Endpoints PlatformEndpoints(const common::Settings& settings) {
  return {.Global = settings.platformGlobalEndpoint, .Beijing = settings.platformBeijingEndpoint};
}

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
  VOKT_ASSIGN_OR_RETURN(auto client, build());
  std::lock_guard lock(mu);
  if (!slot) slot = std::move(client);
  return slot;
}

// How a client over a profile fails, besides a profile that cannot be read (its failure comes
// back unchanged): the text for a profile without keys, and the words before a builder's own.
struct ProfileClientTexts {
  const char* noKeys;
  const char* buildFailed;
};

// A client built over the keys and region endpoint of `conf`, a profile read afresh. The pre-run
// hook refuses a profile without keys; one edited since then is refused here.
template <class Build>
auto OverProfile(const util::Result<common::VoktCliConfig>& conf, const Build& build,
                 const services::vokt::Endpoints& fixed, ProfileClientTexts texts)
    -> decltype(build(KeysOf(*conf), fixed)) {
  if (!conf) return util::PassUp(conf);
  if (!conf->Credentials) return util::Fail(texts.noKeys);
  auto client = build(KeysOf(*conf), fixed);
  if (!client) return util::PassUp(client, texts.buildFailed);
  return client;
}

}  // namespace

util::Result<std::shared_ptr<services::vokt::Interface>> Context::Platform() {
  const PlatformKeys keys = Keys();
  return KeptOrBuilt(mu_, platform_,
                     [&] { return builders.platform(keys, PlatformEndpoints(settings_)); });
}

util::Result<std::shared_ptr<services::vokt::v2::Interface>> Context::PlatformV2() {
  const PlatformKeys keys = Keys();
  return KeptOrBuilt(mu_, platformV2_,
                     [&] { return builders.platformV2(keys, PlatformEndpoints(settings_)); });
}

util::Result<services::vokt::dev::Client> Context::Dev() {
  return OverProfile(ReadProfileAfresh(), builders.dev, PlatformEndpoints(settings_),
                     {.noKeys = "configuration or credentials are nil",
                      .buildFailed = "failed to initialize dev SDK client"});
}

util::Result<services::vokt::inference::v2::Client> Context::Inference() {
  return OverProfile(ReadProfileAfresh(), builders.inference, PlatformEndpoints(settings_),
                     {.noKeys = "failed to initialize inference SDK client: configuration or "
                                "credentials are nil",
                      .buildFailed = "failed to initialize inference SDK client"});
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
