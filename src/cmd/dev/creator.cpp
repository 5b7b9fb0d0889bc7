#include "cmd/dev/dev.hpp"
#include "cmd/shared/visible.hpp"
#include "services/iam/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

util::Result<std::pair<std::string, std::string>> resolveCreatorIdentity(Context& ctx,
                                                                         std::string creator,
                                                                         std::string creatorId) {
  VOKT_ASSIGN_OR_RETURN(auto conf, ctx.ReadProfileAfresh());
  if (creator.empty()) creator = conf.VOKTUsername;
  if (!creatorId.empty()) return std::pair{std::move(creator), std::move(creatorId)};
  if (creator.empty()) {
    return util::Fail(
        "creator not specified and voktusername not found in config, please set creator and "
        "creatorId in yaml");
  }
  if (!conf.Credentials) return util::Fail("configuration or credentials are nil");
  VOKT_ASSIGN_OR_RETURN(auto iam, ctx.Identity(*conf.Credentials),
                        "failed to initialize IAM client");
  auto user = iam.GetUser(creator);
  // A record without an id is no answer to the question: the instance must not be created
  // with an empty creatorId.
  if (user && user->Id.empty()) {
    user = util::Fail("the identity service's answer for the user has no id");
  }
  if (!user) {
    // The identity service's words are shown in their visible form, inside a message of two
    // lines of our own.
    return failInLines(
        "failed to resolve creatorId (IAM GetUser {}): {}\nplease set creatorId explicitly in yaml",
        util::Quote(creator), util::Visible(user.error().message()));
  }
  return std::pair{std::move(creator), user->Id};
}

}  // namespace vokt::cmd::dev
