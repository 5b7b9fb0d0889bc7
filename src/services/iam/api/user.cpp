/*
 * Maps user, login-profile, multi-factor and sub-user operations to single HTTP requests. Plain
 * user operations go through the shared entry helpers with kUsers; the others build their own
 * request and hand it to Call, or to CallWithoutResult when there is no answer to decode. Those
 * check names and bodies first, because the path helpers below join strings without looking at
 * them.
 */
#include "services/iam/api/user.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckBody;
using detail::CheckName;
using detail::kSubUsers;
using detail::kUsers;

namespace {

// For "alice" this gives "/v1/user/alice/loginProfile". The name goes in unchecked, so callers
// must run CheckName first.
std::string LoginProfilePath(const std::string& userName) {
  return kUsers.Entry(userName) + "/loginProfile";
}

// IdpPath("query") gives "/v1/subUser/idp/query". It takes only literals from this file, which is
// why no name check goes with it.
std::string IdpPath(const char* what) { return std::string(kSubUsers.path) + "/idp/" + what; }

}  // namespace

util::Result<CreateUserResult> CreateUser(const qiz::Client& client,
                                          const std::shared_ptr<qiz::Body>& body) {
  return detail::CreateEntry<CreateUserResult>(client, kUsers, body);
}

util::Result<GetUserResult> GetUser(const qiz::Client& client, const std::string& userName) {
  return detail::GetEntry<GetUserResult>(client, kUsers, userName);
}

util::Result<UpdateUserResult> UpdateUser(const qiz::Client& client, const std::string& userName,
                                          const std::shared_ptr<qiz::Body>& body) {
  return detail::UpdateEntry<UpdateUserResult>(client, kUsers, userName, body);
}

util::Status DeleteUser(const qiz::Client& client, const std::string& userName) {
  return detail::DeleteEntry(client, kUsers, userName);
}

util::Result<ListUserResult> ListUser(const qiz::Client& client) {
  return detail::ListEntries<ListUserResult>(client, kUsers);
}

util::Result<UpdateUserLoginProfileResult> UpdateUserLoginProfile(
    const qiz::Client& client, const std::string& userName,
    const std::shared_ptr<qiz::Body>& body) {
  // The name is checked before the body, so when both are bad the caller sees the error about the
  // name.
  VOKT_TRY(CheckName("userName", userName));
  VOKT_TRY(CheckBody(body));
  // The answer may hold a password; answerCarriesSecret keeps its text out of decoding errors.
  // Keep the flag on any request that returns a login profile.
  return Call<UpdateUserLoginProfileResult>(client, {.method = "PUT",
                                                     .uri = LoginProfilePath(userName),
                                                     .body = body,
                                                     .answerCarriesSecret = true});
}

util::Result<GetUserLoginProfileResult> GetUserLoginProfile(const qiz::Client& client,
                                                            const std::string& userName) {
  VOKT_TRY(CheckName("userName", userName));
  return Call<GetUserLoginProfileResult>(
      client, {.method = "GET", .uri = LoginProfilePath(userName), .answerCarriesSecret = true});
}

util::Status DeleteUserLoginProfile(const qiz::Client& client, const std::string& userName) {
  VOKT_TRY(CheckName("userName", userName));
  // No answer is decoded here, so unlike the other two login-profile calls this one sets no secret
  // flag.
  return CallWithoutResult(client, {.method = "DELETE", .uri = LoginProfilePath(userName)});
}

util::Status UserOperationMfaSwitch(const qiz::Client& client,
                                    const std::shared_ptr<qiz::Body>& body) {
  VOKT_TRY(CheckBody(body));
  return CallWithoutResult(
      client,
      {.method = "POST", .uri = std::string(kUsers.path) + "/operation/mfa/switch", .body = body});
}

util::Result<UpdateUserResult> SubUserUpdate(const qiz::Client& client,
                                             const std::shared_ptr<qiz::Body>& body,
                                             const std::string& userName) {
  VOKT_TRY(CheckName("userName", userName));
  VOKT_TRY(CheckBody(body));
  // For a userName of "idp" the path equals the one UpdateSubUserIdp uses; only PUT against POST
  // tells the two requests apart.
  return Call<UpdateUserResult>(
      client, {.method = "PUT", .uri = kSubUsers.Entry(userName) + "/update", .body = body});
}

util::Result<IdpWithStatus> GetSubUserIdpConfig(const qiz::Client& client) {
  return Call<IdpWithStatus>(client, {.method = "GET", .uri = IdpPath("query")});
}

util::Result<IdpWithStatus> UpdateSubUserIdpStatus(const qiz::Client& client,
                                                   const std::string& status) {
  // The status travels in the query and not as a path segment, so CheckName does not apply and an
  // empty value is let through.
  return Call<IdpWithStatus>(
      client, {.method = "POST", .uri = IdpPath("updateStatus"), .query = {{"status", status}}});
}

util::Result<IdpWithStatus> UpdateSubUserIdp(const qiz::Client& client,
                                             const std::shared_ptr<qiz::Body>& body) {
  VOKT_TRY(CheckBody(body));
  return Call<IdpWithStatus>(client, {.method = "POST", .uri = IdpPath("update"), .body = body});
}

util::Status DeleteSubUserIdp(const qiz::Client& client) {
  // Removal is a POST to a "delete" path, with neither a body nor a name.
  return CallWithoutResult(client, {.method = "POST", .uri = IdpPath("delete")});
}

}  // namespace services::iam::api
