// What every command is given by the frame: the streams of the run, the deployment settings, the
// profile (its path and its content, read once) and builders of the clients commands talk
// through (the platform facade and its version-2 twin, development instances, inference
// services, identity, object storage). Command constructors take it and keep a reference; the
// frame outlives the tree it builds.
//
//   // built on first use, then kept
//   VOKT_ASSIGN_OR_RETURN(auto client, ctx.Platform(), "failed to create client");
//   auto profile = ctx.Profile();  // the profile the frame loaded
//
// A test makes a context of its own and replaces the builders it fakes, so a command runs
// in-process against a fake client:
//
//   cmd::Context ctx(io, common::DefaultSettings());
//   ctx.UseProfile("/tmp/p", profile);
//   ctx.builders.platform = [&](const cmd::PlatformKeys&, const services::vokt::Endpoints&) {
//     return util::Result<std::shared_ptr<services::vokt::Interface>>(fake);
//   };
//   job::jobCmd(ctx)->Execute({"list", "-p", "pool1"}, io);
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/io.hpp"
#include "common/config.hpp"
#include "common/settings.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

// The clients are only named here; callers of a builder include the client's own header.
namespace services::iam {
class Client;
}
namespace services::kvq {
class Client;
namespace api {
struct ServiceSettings;
}
}  // namespace services::kvq
namespace services::vokt {
class Interface;
namespace v2 {
class Interface;
}
namespace dev {
struct Client;
}
namespace inference::v2 {
struct Client;
}
}  // namespace services::vokt

namespace vokt::cmd {

// The platform's fixed endpoints (global and Beijing) as deployment settings give them. A context
// builds its platform clients with those of its own settings; without settings given, those of
// the process.
services::vokt::Endpoints PlatformEndpoints(
    const common::Settings& settings = common::GetSettings());

// The keys the platform clients sign with and the endpoint they are sent to.
struct PlatformKeys {
  std::string AccessKeyID;
  std::string SecretAccessKey;
  std::string Endpoint;  // the profile's region endpoint; empty for a region the table lacks
};

// How a context builds each client. Real() builds the real clients; a test replaces the ones it
// fakes.
struct ClientBuilders {
  using PlatformFn = std::function<util::Result<std::shared_ptr<services::vokt::Interface>>(
      const PlatformKeys&, const services::vokt::Endpoints&)>;
  using PlatformV2Fn = std::function<util::Result<std::shared_ptr<services::vokt::v2::Interface>>(
      const PlatformKeys&, const services::vokt::Endpoints&)>;
  using DevFn = std::function<util::Result<services::vokt::dev::Client>(
      const PlatformKeys&, const services::vokt::Endpoints&)>;
  using InferenceFn = std::function<util::Result<services::vokt::inference::v2::Client>(
      const PlatformKeys&, const services::vokt::Endpoints&)>;
  // Keys and the identity endpoint (PlatformKeys::Endpoint holds it).
  using IdentityFn = std::function<util::Result<services::iam::Client>(const PlatformKeys&)>;
  // Keys and endpoint of the store, and the deployment's storage settings.
  using StorageFn = std::function<util::Result<std::shared_ptr<services::kvq::Client>>(
      const PlatformKeys&, const services::kvq::api::ServiceSettings&)>;

  PlatformFn platform;
  PlatformV2Fn platformV2;
  DevFn dev;
  InferenceFn inference;
  IdentityFn identity;
  StorageFn storage;

  static ClientBuilders Real();
};

class Context {
 public:
  // `keys` sign the platform clients until a profile is bound with UseProfile.
  Context(cli::Io& io, common::Settings settings, PlatformKeys keys = {});
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // --- Streams and settings ------------------------------------------------------------------
  // The streams of the run (the frame binds each run's; handlers also have them as rc.io).
  cli::Io& Io() const { return *io_; }
  void BindIo(cli::Io& io) { io_ = &io; }
  const common::Settings& Settings() const { return settings_; }

  // --- The profile ---------------------------------------------------------------------------
  // The path of the run's profile: the one bound with UseProfile (the frame's --config value),
  // else the one common::GetConfFile resolves, found on first use.
  std::string ProfilePath();
  // The run's profile: the one bound with UseProfile, else read from ProfilePath() on first use
  // and kept, a failure included. Safe to call from several threads.
  util::Result<common::VoktCliConfig> Profile();
  // The profile at ProfilePath() read from its file now, for the uses that see the file as it
  // is at the moment they run (the development-instance and inference clients, the creator
  // look-up of `dev create`).
  util::Result<common::VoktCliConfig> ReadProfileAfresh();
  // The profile the frame loaded from `path`: from now on the run's profile, and its keys and
  // endpoint sign the platform clients. Clients built before are dropped.
  void UseProfile(std::string path, common::VoktCliConfig profile);

  // --- Clients -------------------------------------------------------------------------------
  PlatformKeys Keys() const;
  // The platform facade and the version-2 facade over the platform keys: built on first use and
  // kept (a failure is not kept).
  util::Result<std::shared_ptr<services::vokt::Interface>> Platform();
  util::Result<std::shared_ptr<services::vokt::v2::Interface>> PlatformV2();
  // The development-instance client over the profile read afresh. A load failure comes back
  // unchanged; a profile without keys fails with "configuration or credentials are nil"; a
  // client that cannot be built with "failed to initialize dev SDK client: <reason>".
  util::Result<services::vokt::dev::Client> Dev();
  // The inference client over the profile read afresh; failures as for Dev, with
  // "failed to initialize inference SDK client: " before each of its own.
  util::Result<services::vokt::inference::v2::Client> Inference();
  // The identity client over the given keys and the deployment's identity endpoint.
  util::Result<services::iam::Client> Identity(const common::QizCredentials& keys);
  // An object storage client for the given keys and endpoint with the deployment's storage
  // settings.
  util::Result<std::shared_ptr<services::kvq::Client>> Storage(const PlatformKeys& keys);

  ClientBuilders builders = ClientBuilders::Real();

 private:
  cli::Io* io_;
  const common::Settings settings_;

  mutable std::mutex mu_;
  PlatformKeys keys_;
  std::optional<std::string> path_;
  std::optional<util::Result<common::VoktCliConfig>> profile_;
  std::shared_ptr<services::vokt::Interface> platform_;
  std::shared_ptr<services::vokt::v2::Interface> platformV2_;
};

}  // namespace vokt::cmd
