/*
 * Implements the identity client as a thin layer between callers and the operation functions in
 * api. A method with a request record to send as JSON encodes it through WithBody and passes the
 * body on; the others pass their arguments straight through. Each gives *this as the sender, so
 * requests come back through the overrides below and leave by the shared core_. The client keeps
 * no state of its own beyond that pointer.
 */
#include "services/iam/client.hpp"

#include <utility>

#include "auth/credentials.hpp"
#include "services/iam/api/access_key.hpp"
#include "services/iam/api/group.hpp"
#include "services/iam/api/operation.hpp"
#include "services/iam/api/policy.hpp"
#include "services/iam/api/role.hpp"
#include "services/iam/api/user.hpp"

namespace services::iam {

// Copies of a Client share one core, so they all answer from the same configuration source.
std::shared_ptr<qiz::QizClientConfiguration> Client::GetQizClientConfig() const {
  return core_->GetQizClientConfig();
}

// Operation functions see this object only as a qiz::Client, so this override and its two siblings
// are their way to the core. The response is filled through the caller's reference, and the Status
// is handed back as it is.
util::Status Client::SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const {
  return core_->SendRequest(request, response);
}

// The bytes are a view and are not copied here, so the caller's buffer must stay alive until the
// call returns.
util::Status Client::SendRequestFromBytes(qiz::QizRequest& request, qiz::QizResponse& response,
                                          std::string_view bytes) const {
  return core_->SendRequestFromBytes(request, response, bytes);
}

util::Status Client::SendRequestV2(qiz::QizRequest& request, qiz::QizResponse& response) const {
  return core_->SendRequestV2(request, response);
}

util::Result<Client> NewClientWithEndpoint(const std::string& accessKeyId,
                                           const std::string& secretKey,
                                           const std::string& endpoint) {
  // This is the only step that can report an error: bad keys return here, before a core client
  // exists. The endpoint is not examined, so a wrong one does not make this function fail.
  VOKT_ASSIGN_OR_RETURN(auto credentials, qiz::auth::NewQizCredentials(accessKeyId, secretKey));

  // The credentials are moved because nothing here needs them afterwards. The limit of 1200000 ms
  // is 20 minutes for a request, so a synchronous call may block its thread that long.
  return Client(qiz::NewSignedQizClient(endpoint, kRegion, std::move(credentials),
                                        kConnectionTimeoutInMillis));
}

namespace {

// Encodes the record and hands the body to send; an encoding error is returned before anything
// is sent.
template <class A, class F>
auto WithBody(const A& args, F&& send) -> decltype(send(std::shared_ptr<qiz::Body>{})) {
  // The return type is taken from send, so one helper serves operations that give a Result and
  // those that give a Status; the decltype only inspects the call and does not run it. When
  // encoding fails, send is not called at all.
  VOKT_ASSIGN_OR_RETURN(auto body, NewBodyFromStruct(args));
  // send runs before WithBody returns, which is why the lambdas below may capture the caller's
  // arguments by reference. A version that kept send for later would leave those references
  // dangling.
  return send(body);
}

}  // namespace

// ---- Users -----------------------------------------------------------------------------------

util::Result<api::CreateUserResult> Client::CreateUser(const api::CreateUserArgs& args) const {
  return WithBody(args, [&](const auto& body) { return api::CreateUser(*this, body); });
}

util::Result<api::GetUserResult> Client::GetUser(const std::string& userName) const {
  return api::GetUser(*this, userName);
}

util::Result<api::UpdateUserResult> Client::UpdateUser(const std::string& userName,
                                                       const api::UpdateUserArgs& args) const {
  // The record is encoded before api::UpdateUser checks the name, so with a bad name and a record
  // that cannot be encoded, the encoding error is the one returned. Nothing is sent in either
  // case.
  return WithBody(args, [&](const auto& body) { return api::UpdateUser(*this, userName, body); });
}

util::Status Client::DeleteUser(const std::string& userName) const {
  return api::DeleteUser(*this, userName);
}

util::Result<api::ListUserResult> Client::ListUser() const { return api::ListUser(*this); }

// ---- Login profiles, the multi-factor switch, sub-users ----------------------------------------

util::Result<api::UpdateUserLoginProfileResult> Client::UpdateUserLoginProfile(
    const std::string& userName, const api::UpdateUserLoginProfileArgs& args) const {
  // This differs from the V2 method only in the record type. Here the switches are always in the
  // body, so a caller who leaves one unset sends false for it.
  return WithBody(
      args, [&](const auto& body) { return api::UpdateUserLoginProfile(*this, userName, body); });
}

util::Result<api::UpdateUserLoginProfileResult> Client::UpdateUserLoginProfileV2(
    const std::string& userName, const api::UpdateUserLoginProfileArgsV2& args) const {
  // Goes to the same operation function as the method above; only the encoded record differs. A
  // switch left unset is missing from the body, so use this form to send some switches without
  // naming the rest.
  return WithBody(
      args, [&](const auto& body) { return api::UpdateUserLoginProfile(*this, userName, body); });
}

util::Result<api::GetUserLoginProfileResult> Client::GetUserLoginProfile(
    const std::string& userName) const {
  return api::GetUserLoginProfile(*this, userName);
}

util::Status Client::DeleteUserLoginProfile(const std::string& userName) const {
  return api::DeleteUserLoginProfile(*this, userName);
}

util::Status Client::UserOperationMfaSwitch(const api::UserSwitchMfaArgs& args) const {
  return WithBody(args, [&](const auto& body) { return api::UserOperationMfaSwitch(*this, body); });
}

util::Result<api::UpdateUserResult> Client::SubUserUpdate(
    const std::string& userName, const api::UpdateSubUserArgs& args) const {
  // The operation function takes the body before the name, the reverse of this method and of the
  // other update calls.
  return WithBody(args,
                  [&](const auto& body) { return api::SubUserUpdate(*this, body, userName); });
}

// ---- The sub-user identity provider ----------------------------------------------------------

util::Result<api::IdpWithStatus> Client::GetSubUserIdpConfig() const {
  return api::GetSubUserIdpConfig(*this);
}

util::Result<api::IdpWithStatus> Client::UpdateSubUserIdpStatus(const std::string& status) const {
  // The status is passed on unchecked, and an empty one still results in a request.
  return api::UpdateSubUserIdpStatus(*this, status);
}

util::Result<api::IdpWithStatus> Client::UpdateSubUserIdp(
    const api::UpdateSubUserIdpRequest& args) const {
  return WithBody(args, [&](const auto& body) { return api::UpdateSubUserIdp(*this, body); });
}

util::Status Client::DeleteSubUserIdp() const { return api::DeleteSubUserIdp(*this); }

// ---- Groups ----------------------------------------------------------------------------------

util::Result<api::CreateGroupResult> Client::CreateGroup(const api::CreateGroupArgs& args) const {
  return WithBody(args, [&](const auto& body) { return api::CreateGroup(*this, body); });
}

util::Result<api::GetGroupResult> Client::GetGroup(const std::string& groupName) const {
  return api::GetGroup(*this, groupName);
}

util::Result<api::UpdateGroupResult> Client::UpdateGroup(const std::string& groupName,
                                                         const api::UpdateGroupArgs& args) const {
  return WithBody(args, [&](const auto& body) { return api::UpdateGroup(*this, groupName, body); });
}

util::Status Client::DeleteGroup(const std::string& groupName) const {
  return api::DeleteGroup(*this, groupName);
}

util::Result<api::ListGroupResult> Client::ListGroup() const { return api::ListGroup(*this); }

util::Status Client::AddUserToGroup(const std::string& userName,
                                    const std::string& groupName) const {
  // Both arguments are plain strings, so swapping them would compile and address the wrong user
  // and group. The order here is user then group, although the path has the group first.
  return api::AddUserToGroup(*this, userName, groupName);
}

util::Status Client::DeleteUserFromGroup(const std::string& userName,
                                         const std::string& groupName) const {
  return api::DeleteUserFromGroup(*this, userName, groupName);
}

util::Result<api::ListUsersInGroupResult> Client::ListUsersInGroup(
    const std::string& groupName) const {
  return api::ListUsersInGroup(*this, groupName);
}

util::Result<api::ListGroupsForUserResult> Client::ListGroupsForUser(
    const std::string& userName) const {
  return api::ListGroupsForUser(*this, userName);
}

// ---- Policies --------------------------------------------------------------------------------

util::Result<api::CreatePolicyResult> Client::CreatePolicy(
    const api::CreatePolicyArgs& args) const {
  return WithBody(args, [&](const auto& body) { return api::CreatePolicy(*this, body); });
}

// The record is taken by non-const reference because the call may fill in its Name.
util::Result<api::UpdatePolicyResult> Client::UpdatePolicy(api::UpdatePolicyArgs& args) const {
  // Refused before the caller's record is touched.
  VOKT_TRY(api::detail::CheckName("policyName", args.PolicyName));
  // This must come before WithBody, since the body is encoded from args. With PolicyName "p1" and
  // an empty Name, the body carries Name "p1"; with Name "p2" it carries "p2" while the request
  // still addresses "p1". The filled value stays in the caller's record even if sending fails, so
  // a record reused for another policy needs its Name set again.
  if (args.Name.empty()) args.Name = args.PolicyName;
  return WithBody(
      args, [&](const auto& body) { return api::UpdatePolicy(*this, args.PolicyName, body); });
}

util::Result<api::GetPolicyResult> Client::GetPolicy(const std::string& policyName,
                                                     const std::string& policyType) const {
  // Name and type are both strings, so their order matters here and in ListPolicy. An empty type
  // leaves the filter out, while an empty name is refused.
  return api::GetPolicy(*this, policyName, policyType);
}

util::Status Client::DeletePolicy(const std::string& policyName) const {
  return api::DeletePolicy(*this, policyName);
}

util::Result<api::ListPolicyResult> Client::ListPolicy(const std::string& nameFilter,
                                                       const std::string& policyType) const {
  return api::ListPolicy(*this, nameFilter, policyType);
}

util::Status Client::AttachPolicyToUser(const api::AttachPolicyToUserArgs& args) const {
  // The record is handed over whole and not encoded here, so WithBody is not involved. The other
  // attach and detach methods work the same way.
  return api::AttachPolicyToUser(*this, args);
}

util::Status Client::DetachPolicyFromUser(const api::DetachPolicyFromUserArgs& args) const {
  return api::DetachPolicyFromUser(*this, args);
}

util::Result<api::ListPolicyResult> Client::ListUserAttachedPolicies(
    const std::string& userName) const {
  return api::ListUserAttachedPolicies(*this, userName);
}

util::Status Client::AttachPolicyToGroup(const api::AttachPolicyToGroupArgs& args) const {
  return api::AttachPolicyToGroup(*this, args);
}

util::Status Client::DetachPolicyFromGroup(const api::DetachPolicyFromGroupArgs& args) const {
  return api::DetachPolicyFromGroup(*this, args);
}

util::Result<api::ListPolicyResult> Client::ListGroupAttachedPolicies(
    const std::string& groupName) const {
  return api::ListGroupAttachedPolicies(*this, groupName);
}

util::Status Client::AttachPolicyToRole(const api::AttachPolicyToRoleArgs& args) const {
  return api::AttachPolicyToRole(*this, args);
}

util::Status Client::DetachPolicyFromRole(const api::DetachPolicyToRoleArgs& args) const {
  return api::DetachPolicyFromRole(*this, args);
}

util::Result<api::ListPolicyResult> Client::ListRoleAttachedPolicies(
    const std::string& roleName) const {
  return api::ListRoleAttachedPolicies(*this, roleName);
}

util::Result<api::ListPolicyAttachedEntityResult> Client::ListPolicyAttachedEntities(
    const std::string& policyName) const {
  return api::ListPolicyAttachedEntities(*this, policyName);
}

// ---- Roles -----------------------------------------------------------------------------------

util::Result<api::CreateRoleResult> Client::CreateRole(const api::CreateRoleArgs& args) const {
  return WithBody(args, [&](const auto& body) { return api::CreateRole(*this, body); });
}

util::Result<api::GetRoleResult> Client::GetRole(const std::string& roleName) const {
  return api::GetRole(*this, roleName);
}

util::Result<api::UpdateRoleResult> Client::UpdateRole(const std::string& roleName,
                                                       const api::UpdateRoleArgs& args) const {
  // As with users, encoding comes first and the check of roleName follows inside the operation
  // function.
  return WithBody(args, [&](const auto& body) { return api::UpdateRole(*this, roleName, body); });
}

util::Status Client::DeleteRole(const std::string& roleName) const {
  return api::DeleteRole(*this, roleName);
}

util::Result<api::ListRoleResult> Client::ListRole() const { return api::ListRole(*this); }

// ---- Access keys -----------------------------------------------------------------------------

util::Result<api::CreateAccessKeyResult> Client::CreateAccessKey(
    const std::string& userName) const {
  // The result is the only place the new secret key appears, so the caller has to keep it from
  // here.
  return api::CreateAccessKey(*this, userName);
}

util::Result<api::UpdateAccessKeyResult> Client::DisableAccessKey(
    const std::string& userName, const std::string& accessKeyId) const {
  // Disabling and enabling are separate operation functions with the same arguments and result
  // type, so a mix-up between them would still compile.
  return api::DisableAccessKey(*this, userName, accessKeyId);
}

util::Result<api::UpdateAccessKeyResult> Client::EnableAccessKey(
    const std::string& userName, const std::string& accessKeyId) const {
  return api::EnableAccessKey(*this, userName, accessKeyId);
}

util::Status Client::DeleteAccessKey(const std::string& userName,
                                     const std::string& accessKeyId) const {
  return api::DeleteAccessKey(*this, userName, accessKeyId);
}

util::Result<api::ListAccessKeyResult> Client::ListAccessKey(const std::string& userName) const {
  return api::ListAccessKey(*this, userName);
}

}  // namespace services::iam
