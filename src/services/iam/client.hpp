// The identity service client: a request-core client on the identity endpoint, and one method
// per operation of the service.
//
//   VOKT_ASSIGN_OR_RETURN(auto cli,
//                         services::iam::NewClientWithEndpoint(ak, sk, settings.identityEndpoint));
//   VOKT_ASSIGN_OR_RETURN(auto user, cli.GetUser(name));  // a QizServiceError for a failed answer
//   use(user.Id);
//
// A Client is immutable once built and cheap to copy (copies share the one core client); it
// needs no closing. Calls are synchronous.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam {

// Settings of the request-core client every identity client carries.
inline constexpr const char* kRegion = "bj";
inline constexpr int64_t kConnectionTimeoutInMillis = 1200000;  // each request: at most 1200 s

class Client final : public qiz::Client {
 public:
  // core must not be null.
  explicit Client(std::shared_ptr<qiz::QizClient> core) : core_(std::move(core)) {}

  // The request-core client every operation sends through.
  const std::shared_ptr<qiz::QizClient>& GetQizClient() const { return core_; }

  // The request core's interface, forwarded to the core client unchanged.
  std::shared_ptr<qiz::QizClientConfiguration> GetQizClientConfig() const override;
  util::Status SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const override;
  util::Status SendRequestFromBytes(qiz::QizRequest& request, qiz::QizResponse& response,
                                    std::string_view bytes) const override;
  util::Status SendRequestV2(qiz::QizRequest& request, qiz::QizResponse& response) const override;

  // The operations. A method with a request record encodes it as compact JSON first (an
  // encoding error is returned before anything is sent), then calls the operation function of
  // the same name in services/iam/api with this client as the sender; the others forward their
  // arguments. Every name that goes into the URI is checked as GetUser says before anything is
  // sent. Failures come back unchanged: a failed answer as its QizServiceError, a failed
  // exchange as the core's QizClientError, a decoding failure as the decoder's error.

  // ---- Users ---------------------------------------------------------------------------------

  util::Result<api::CreateUserResult> CreateUser(const api::CreateUserArgs& args) const;
  // GET /v1/user/<userName>: the user's id, name, times and state. An unknown user is the
  // service's QizServiceError (no result). An empty name, or one holding "/", "\", "?", "#", "%"
  // or control characters, or "." / "..", is refused before anything is sent.
  util::Result<api::GetUserResult> GetUser(const std::string& userName) const;
  util::Result<api::UpdateUserResult> UpdateUser(const std::string& userName,
                                                 const api::UpdateUserArgs& args) const;
  util::Status DeleteUser(const std::string& userName) const;
  util::Result<api::ListUserResult> ListUser() const;

  // ---- Login profiles, the multi-factor switch, sub-users --------------------------------------
  // The passwords of these records are sent, never logged nor put into a message; the answers
  // may carry a password, and their decoding failures quote none of their text.

  // The three switches always go out (false when not set).
  util::Result<api::UpdateUserLoginProfileResult> UpdateUserLoginProfile(
      const std::string& userName, const api::UpdateUserLoginProfileArgs& args) const;
  // The same request and answer; each switch goes out only when set.
  util::Result<api::UpdateUserLoginProfileResult> UpdateUserLoginProfileV2(
      const std::string& userName, const api::UpdateUserLoginProfileArgsV2& args) const;
  util::Result<api::GetUserLoginProfileResult> GetUserLoginProfile(
      const std::string& userName) const;
  util::Status DeleteUserLoginProfile(const std::string& userName) const;
  util::Status UserOperationMfaSwitch(const api::UserSwitchMfaArgs& args) const;
  util::Result<api::UpdateUserResult> SubUserUpdate(const std::string& userName,
                                                    const api::UpdateSubUserArgs& args) const;

  // ---- The sub-user identity provider --------------------------------------------------------

  util::Result<api::IdpWithStatus> GetSubUserIdpConfig() const;
  // "status" is always sent, as the bare key when empty.
  util::Result<api::IdpWithStatus> UpdateSubUserIdpStatus(const std::string& status) const;
  util::Result<api::IdpWithStatus> UpdateSubUserIdp(const api::UpdateSubUserIdpRequest& args) const;
  util::Status DeleteSubUserIdp() const;

  // ---- Groups --------------------------------------------------------------------------------

  util::Result<api::CreateGroupResult> CreateGroup(const api::CreateGroupArgs& args) const;
  util::Result<api::GetGroupResult> GetGroup(const std::string& groupName) const;
  util::Result<api::UpdateGroupResult> UpdateGroup(const std::string& groupName,
                                                   const api::UpdateGroupArgs& args) const;
  util::Status DeleteGroup(const std::string& groupName) const;
  util::Result<api::ListGroupResult> ListGroup() const;
  // The user first, then the group (which comes first in the path).
  util::Status AddUserToGroup(const std::string& userName, const std::string& groupName) const;
  util::Status DeleteUserFromGroup(const std::string& userName, const std::string& groupName) const;
  util::Result<api::ListUsersInGroupResult> ListUsersInGroup(const std::string& groupName) const;
  util::Result<api::ListGroupsForUserResult> ListGroupsForUser(const std::string& userName) const;

  // ---- Policies ------------------------------------------------------------------------------

  util::Result<api::CreatePolicyResult> CreatePolicy(const api::CreatePolicyArgs& args) const;
  // Changes the policy args.PolicyName (with POST). An empty args.Name is first set to
  // args.PolicyName in the caller's record, so the body names the policy as it is.
  util::Result<api::UpdatePolicyResult> UpdatePolicy(api::UpdatePolicyArgs& args) const;
  // An empty policyType is not sent.
  util::Result<api::GetPolicyResult> GetPolicy(const std::string& policyName,
                                               const std::string& policyType) const;
  util::Status DeletePolicy(const std::string& policyName) const;
  // Empty filters are not sent.
  util::Result<api::ListPolicyResult> ListPolicy(const std::string& nameFilter,
                                                 const std::string& policyType) const;
  util::Status AttachPolicyToUser(const api::AttachPolicyToUserArgs& args) const;
  util::Status DetachPolicyFromUser(const api::DetachPolicyFromUserArgs& args) const;
  util::Result<api::ListPolicyResult> ListUserAttachedPolicies(const std::string& userName) const;
  util::Status AttachPolicyToGroup(const api::AttachPolicyToGroupArgs& args) const;
  util::Status DetachPolicyFromGroup(const api::DetachPolicyFromGroupArgs& args) const;
  util::Result<api::ListPolicyResult> ListGroupAttachedPolicies(const std::string& groupName) const;
  util::Status AttachPolicyToRole(const api::AttachPolicyToRoleArgs& args) const;
  util::Status DetachPolicyFromRole(const api::DetachPolicyToRoleArgs& args) const;
  util::Result<api::ListPolicyResult> ListRoleAttachedPolicies(const std::string& roleName) const;
  util::Result<api::ListPolicyAttachedEntityResult> ListPolicyAttachedEntities(
      const std::string& policyName) const;

  // ---- Roles ---------------------------------------------------------------------------------

  util::Result<api::CreateRoleResult> CreateRole(const api::CreateRoleArgs& args) const;
  util::Result<api::GetRoleResult> GetRole(const std::string& roleName) const;
  util::Result<api::UpdateRoleResult> UpdateRole(const std::string& roleName,
                                                 const api::UpdateRoleArgs& args) const;
  util::Status DeleteRole(const std::string& roleName) const;
  util::Result<api::ListRoleResult> ListRole() const;

  // ---- Access keys ---------------------------------------------------------------------------
  // The secret key of a new access key is in the CreateAccessKeyResult only; it is not logged
  // nor put into any message.

  util::Result<api::CreateAccessKeyResult> CreateAccessKey(const std::string& userName) const;
  util::Result<api::UpdateAccessKeyResult> DisableAccessKey(const std::string& userName,
                                                            const std::string& accessKeyId) const;
  util::Result<api::UpdateAccessKeyResult> EnableAccessKey(const std::string& userName,
                                                           const std::string& accessKeyId) const;
  util::Status DeleteAccessKey(const std::string& userName, const std::string& accessKeyId) const;
  util::Result<api::ListAccessKeyResult> ListAccessKey(const std::string& userName) const;

 private:
  std::shared_ptr<qiz::QizClient> core_;
};

// A client on endpoint (taken as given: a host, or "scheme://host", optionally with ":port";
// not checked, and no default) signing with the key pair. An empty access key id fails with
// "accessKeyId should not be empty", else an empty secret key with "secretKey should not be
// empty"; nothing is sent. Region "bj", the core's default user agent, the default headers to
// sign with the 1800 s expiry, the core's shared default back-off policy (3 retries, at most
// 20000 ms, 300 ms base), a 1200000 ms limit per request and the v1 signer, on the process-wide
// shared HTTP client (built by the first client of the process, redirects followed and
// keep-alive on; later clients reuse it).
util::Result<Client> NewClientWithEndpoint(const std::string& accessKeyId,
                                           const std::string& secretKey,
                                           const std::string& endpoint);

// The compact JSON of a record (fields in table order, keys and omissions as its table says)
// as a request body with its Content-MD5. An encoding or body error is returned unchanged.
template <class T>
util::Result<std::shared_ptr<qiz::Body>> NewBodyFromStruct(const T& value) {
  VOKT_ASSIGN_OR_RETURN(std::string json, codec::json::Encode(value));
  return qiz::NewBodyFromBytes(std::move(json));
}

}  // namespace services::iam
