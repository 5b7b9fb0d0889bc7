/*
 * Assembles a storage client from its configuration and supplies the steps that calls on it share.
 * NewClient fills a configuration with fixed choices and hands it to NewClientWithConfig, which
 * checks the keys, fills in defaults, copies the settings into a core configuration and picks the
 * transport. The finished client forwards requests to that core, while NewKvqContext and
 * handleClientOptions prepare the context of a single call.
 */
#include "services/kvq/client.hpp"

#include <fmt/format.h>

#include "auth/credentials.hpp"
#include "auth/signer.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/retry.hpp"

namespace services::kvq {

// Like the send methods below, this dereferences QizClient without a check, so a Client must have
// its core set before use.
std::shared_ptr<qiz::QizClientConfiguration> Client::GetQizClientConfig() const {
  return QizClient->GetQizClientConfig();
}

util::Status Client::SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const {
  return QizClient->SendRequest(request, response);
}

util::Status Client::SendRequestFromBytes(qiz::QizRequest& request, qiz::QizResponse& response,
                                          std::string_view bytes) const {
  return QizClient->SendRequestFromBytes(request, response, bytes);
}

util::Status Client::SendRequestV2(qiz::QizRequest& request, qiz::QizResponse& response) const {
  return QizClient->SendRequestV2(request, response);
}

api::KvqContext Client::NewKvqContext(std::optional<util::Context> ctx) const {
  api::KvqContext out;
  // A Client not built by NewClientWithConfig may have no client-level context; both fields then
  // keep the defaults of a new KvqContext.
  if (KvqContext) {
    out.PathStyleEnable = KvqContext->PathStyleEnable;
    out.ApiVersion = KvqContext->ApiVersion;
  }
  out.Ctx = ctx ? std::move(ctx) : util::Context::Background();
  out.EnableCalcMd5 = false;
  out.ResponseCommon = nullptr;
  out.Settings = Settings;
  return out;
}

// The method is const, but that covers only the pointer: the options are given the core client
// itself, which other calls through this client also use.
util::Status Client::handleClientOptions(api::KvqContext& context,
                                         const api::Options& options) const {
  if (auto st = api::HandleKvqClientOptions(*QizClient, context, options); !st) {
    return std::unexpected(qiz::QizClientError(fmt::format("Handle kvq client options failed: {}",
                                                           st.error().message()))
                               .ToError(st.error()));
  }
  return {};
}

util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                api::ServiceSettings settings) {
  KvqClientConfiguration config;
  config.AccessKeyId = accessKeyId;
  config.SecretKey = secretKey;
  config.Endpoint = endpoint;
  // These two settings differ from the defaults of KvqClientConfiguration, so a caller who fills
  // in that struct directly must set them to get the same client. The second one makes
  // NewClientWithConfig take its exclusive-transport branch.
  config.RedirectDisabled = true;
  config.ExclusiveHTTPClient = true;
  config.Retry = api::DefaultKvqRetryPolicy();
  config.Version = api::kApiVersionV1;
  config.Settings = std::move(settings);
  return NewClientWithConfig(config);
}

util::Result<std::shared_ptr<Client>> NewClientWithConfig(KvqClientConfiguration& config) {
  std::shared_ptr<qiz::auth::QizCredentials> credentials;
  // Only a half-given pair is refused. An id without a secret passes this test and fails the next;
  // with both empty, neither applies and credentials stays null.
  if (config.AccessKeyId.empty() && !config.SecretKey.empty()) {
    return util::Fail("accessKeyId should not be empty");
  }
  if (config.SecretKey.empty() && !config.AccessKeyId.empty()) {
    return util::Fail("secretKey should not be empty");
  }
  // After the two checks above, a non-empty id implies a non-empty secret, so testing one is
  // enough.
  if (!config.AccessKeyId.empty()) {
    credentials = std::make_shared<qiz::auth::QizCredentials>(
        qiz::auth::QizCredentials{config.AccessKeyId, config.SecretKey, ""});
  }
  const std::string endpoint =
      config.Endpoint.empty() ? config.Settings.DefaultEndpoint : config.Endpoint;
  // Both defaults must be in place before the copies into the core configuration and the
  // client-level context below. Since config is the caller's object, a second client built from it
  // gets the same policy object.
  if (!config.Retry) config.Retry = api::DefaultKvqRetryPolicy();
  if (config.Version.empty()) config.Version = api::kApiVersionV1;

  auto core = std::make_shared<qiz::QizClientConfiguration>();
  core->Endpoint = endpoint;
  core->Region = kRegion;
  core->UserAgent = qiz::DefaultUserAgent();
  core->Credentials = std::move(credentials);
  core->SignOption = qiz::auth::DefaultSignOptions();
  core->Retry = config.Retry;
  core->ConnectionTimeoutInMillis = kConnectionTimeoutInMillis;
  core->CnameEnabled = false;
  core->ServiceDomain = config.Settings.ServiceDomain;
  core->CdnSuffixes = config.Settings.CdnSuffixes;
  core->ShareLinkEndpoint = config.Settings.ShareLinkEndpoint;
  core->RedirectDisabled = config.RedirectDisabled;
  core->DisableKeepAlives = config.DisableKeepAlives;
  core->NoVerifySSL = config.NoVerifySSL;
  core->DialTimeout = config.DialTimeout;
  core->KeepAlive = config.KeepAlive;
  core->ReadTimeout = config.ReadTimeout;
  core->WriteTimeOut = config.WriteTimeOut;
  core->TLSHandshakeTimeout = config.TLSHandshakeTimeout;
  core->IdleConnectionTimeout = config.IdleConnectionTimeout;
  core->ResponseHeaderTimeout = config.ResponseHeaderTimeout;
  core->HTTPClientTimeout = config.HTTPClientTimeout;
  core->HTTPClient = config.HTTPClient;
  core->UploadRatelimit = config.UploadRatelimit;
  core->DownloadRatelimit = config.DownloadRatelimit;
  // A given overall timeout replaces the connection timeout set above. The integer division drops
  // the remainder: a count of 30000000000 gives 30000, and any count from 0 to 999999 gives 0.
  if (config.HTTPClientTimeout) {
    core->ConnectionTimeoutInMillis = config.HTTPClientTimeout->count() / 1000000;
  }

  auto level = std::make_shared<api::KvqContext>();
  level->PathStyleEnable = config.PathStyleEnable;
  level->ApiVersion = config.Version;
  // No cancellation context is kept at client level; NewKvqContext sets one for each call.
  level->Ctx.reset();
  level->EnableCalcMd5 = false;

  auto client = std::make_shared<Client>();
  auto signer = std::make_shared<qiz::auth::QizV1Signer>();
  // Any one of the four is enough. The rate limits are tested for presence, not value, so a limit
  // of 0 also selects this branch.
  if (config.ExclusiveHTTPClient || config.HTTPClient || config.UploadRatelimit ||
      config.DownloadRatelimit) {
    auto own = qiz::NewQizClientWithExclusiveHTTPClient(core, signer);
    if (!own) {
      return std::unexpected(qiz::QizClientError(own.error().message()).ToError(own.error()));
    }
    client->QizClient = std::move(*own);
  } else {
    client->QizClient = qiz::NewQizClientWithTimeout(core, signer);
  }
  client->MaxParallel = kDefaultMaxParallel;
  client->MultipartSize = kDefaultMultipartSize;
  client->KvqContext = std::move(level);
  // The settings are copied, so later changes to the caller's config do not reach this client.
  client->Settings = std::make_shared<const api::ServiceSettings>(config.Settings);
  return client;
}

}  // namespace services::kvq
