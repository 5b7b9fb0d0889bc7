/*
 * Each operation checks the names that go into its path, builds the path below the user's entry
 * and hands a request description to Call or CallWithoutResult. A failed check returns at once,
 * before the client is used. The calls that decode an answer set answerCarriesSecret, because the
 * access-key records have a secret field; the delete decodes nothing and leaves it unset.
 */
#include "services/iam/api/access_key.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckName;

namespace {

// Create and list use this path as it is, and AccessKeyPath extends it: user "ann" gives
// /v1/user/ann/accesskey.
std::string AccessKeysPath(const std::string& userName) {
  return detail::kUsers.Entry(userName) + "/accesskey";
}

// The id is appended as it stands; both users of this path run CheckKey before building it.
std::string AccessKeyPath(const std::string& userName, const std::string& accessKeyId) {
  return AccessKeysPath(userName) + "/" + accessKeyId;
}

// The user name is checked first, so when both names are bad the caller gets the error for
// userName.
util::Status CheckKey(const std::string& userName, const std::string& accessKeyId) {
  VOKT_TRY(CheckName("userName", userName));
  return CheckName("accessKeyId", accessKeyId);
}

// Disabling and enabling differ only in the bare query key that carries the switch.
util::Result<UpdateAccessKeyResult> SwitchAccessKey(const qiz::Client& client,
                                                    const std::string& userName,
                                                    const std::string& accessKeyId,
                                                    const char* which) {
  // One check here covers both directions, so DisableAccessKey and EnableAccessKey need none of
  // their own.
  VOKT_TRY(CheckKey(userName, accessKeyId));
  return Call<UpdateAccessKeyResult>(client, {.method = "PUT",
                                              .uri = AccessKeyPath(userName, accessKeyId),
                                              .query = {{which, ""}},
                                              .answerCarriesSecret = true});
}

}  // namespace

util::Result<CreateAccessKeyResult> CreateAccessKey(const qiz::Client& client,
                                                    const std::string& userName) {
  VOKT_TRY(CheckName("userName", userName));
  return Call<CreateAccessKeyResult>(
      client, {.method = "POST", .uri = AccessKeysPath(userName), .answerCarriesSecret = true});
}

util::Result<UpdateAccessKeyResult> DisableAccessKey(const qiz::Client& client,
                                                     const std::string& userName,
                                                     const std::string& accessKeyId) {
  return SwitchAccessKey(client, userName, accessKeyId, "disable");
}

util::Result<UpdateAccessKeyResult> EnableAccessKey(const qiz::Client& client,
                                                    const std::string& userName,
                                                    const std::string& accessKeyId) {
  return SwitchAccessKey(client, userName, accessKeyId, "enable");
}

util::Status DeleteAccessKey(const qiz::Client& client, const std::string& userName,
                             const std::string& accessKeyId) {
  VOKT_TRY(CheckKey(userName, accessKeyId));
  return CallWithoutResult(client,
                           {.method = "DELETE", .uri = AccessKeyPath(userName, accessKeyId)});
}

util::Result<ListAccessKeyResult> ListAccessKey(const qiz::Client& client,
                                                const std::string& userName) {
  VOKT_TRY(CheckName("userName", userName));
  return Call<ListAccessKeyResult>(
      client, {.method = "GET", .uri = AccessKeysPath(userName), .answerCarriesSecret = true});
}

}  // namespace services::iam::api
