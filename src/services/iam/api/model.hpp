// Wire records of the identity service: what its answers decode into and what its requests
// carry as JSON bodies. Times travel as RFC 3339 text; a key an answer leaves out keeps the
// field's zero value (empty text, false, the zero time), and keys without a field are skipped.
//
// Request records (…Args, …Request) give every field a default, so a caller names only what it
// sets: cli.UpdateGroup("ml", {.Description = "training"}). In a request body a key is always
// written unless its table says OmitEmpty (left out when empty or unset) or WhenSet (left out
// while the optional is unset; a set false is written). Result records of one family
// (UserModel, CreateUserResult, UpdateUserResult, ...) are distinct types with the same fields
// and keys; each derives from its model, so it can be used where the model is expected.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/time.hpp"

namespace services::iam::api {

// ---------------------------------------------------------------------------------------------
// Users.

struct UserModel {
  std::string Id;
  std::string Name;
  codec::Time CreateTime;
  std::string Description;
  bool Enabled = false;
  std::string Contact;
  codec::Time JoinTime;
};
VOKT_RECORD_DECL(UserModel);

// The answer of the user look-up: the user's keys at the top level, plus the last login.
struct GetUserResult : UserModel {
  codec::Time LastLoginTime;
};
VOKT_RECORD_DECL(GetUserResult);

struct CreateUserResult : UserModel {};
VOKT_RECORD_DECL(CreateUserResult);

struct UpdateUserResult : UserModel {};
VOKT_RECORD_DECL(UpdateUserResult);

struct ListUserResult {
  std::vector<UserModel> Users;
};
VOKT_RECORD_DECL(ListUserResult);

struct ListUsersInGroupResult {
  std::vector<UserModel> Users;
};
VOKT_RECORD_DECL(ListUsersInGroupResult);

struct CreateUserArgs {
  std::string Name{};
  std::string Description{};
};
VOKT_RECORD_DECL(CreateUserArgs);

// Only what is set is changed: empty texts and an unset Enabled stay out of the body, while an
// Enabled set to false is sent (and disables the user).
struct UpdateUserArgs {
  std::string Name{};
  std::string Description{};
  std::string Contact{};
  std::optional<bool> Enabled{};
};
VOKT_RECORD_DECL(UpdateUserArgs);

// ---------------------------------------------------------------------------------------------
// Login profiles, the multi-factor switch and sub-users.

// Password is a login password: it is sent, never logged nor put into a message.
struct UpdateUserLoginProfileArgs {
  std::string Password{};
  bool NeedResetPassword = false;
  bool EnabledLogin = false;
  bool EnabledLoginMfa = false;
  std::string LoginMfaType{};
  std::string ThirdPartyType{};
  std::string ThirdPartyAccount{};
};
VOKT_RECORD_DECL(UpdateUserLoginProfileArgs);

// As UpdateUserLoginProfileArgs, but the three switches go out only when set, so an update can
// change the password alone.
struct UpdateUserLoginProfileArgsV2 {
  std::string Password{};
  std::optional<bool> NeedResetPassword{};
  std::optional<bool> EnabledLogin{};
  std::optional<bool> EnabledLoginMfa{};
  std::string LoginMfaType{};
  std::string ThirdPartyType{};
  std::string ThirdPartyAccount{};
};
VOKT_RECORD_DECL(UpdateUserLoginProfileArgsV2);

// Password may hold the login password the service answers with.
struct LoginProfileModel {
  std::string Password;
  bool NeedResetPassword = false;
  bool EnabledLogin = false;
  bool EnabledLoginMfa = false;
  std::string LoginMfaType;
  std::string ThirdPartyType;
  std::string ThirdPartyAccount;
};
VOKT_RECORD_DECL(LoginProfileModel);

struct UpdateUserLoginProfileResult : LoginProfileModel {};
VOKT_RECORD_DECL(UpdateUserLoginProfileResult);

struct GetUserLoginProfileResult : LoginProfileModel {
  codec::Time PasswordExpireDate;
};
VOKT_RECORD_DECL(GetUserLoginProfileResult);

struct UserSwitchMfaArgs {
  std::string UserName{};
  bool EnabledMfa = false;
  std::string MfaType{};
};
VOKT_RECORD_DECL(UserSwitchMfaArgs);

// Password is a login password: it is sent, never logged nor put into a message.
struct UpdateSubUserArgs {
  std::string Password{};
  std::string Provider{};
  bool Enable = false;
};
VOKT_RECORD_DECL(UpdateSubUserArgs);

// ---------------------------------------------------------------------------------------------
// The sub-user identity provider.

struct UpdateSubUserIdpRequest {
  std::string FileName{};
  std::string EncodeMetadata{};  // the provider's metadata document, encoded
  std::string AuxiliaryDomain{};
};
VOKT_RECORD_DECL(UpdateSubUserIdpRequest);

struct IdpWithStatus {
  std::string Status;
  std::string AuxiliaryDomain;
  std::string DomainId;
  std::string EncodeMetadata;
  std::string FileName;
  codec::Time CreateTime;
  codec::Time UpdateTime;
};
VOKT_RECORD_DECL(IdpWithStatus);

// ---------------------------------------------------------------------------------------------
// Groups.

struct GroupModel {
  std::string Id;
  std::string Name;
  codec::Time CreateTime;
  std::string Description;
};
VOKT_RECORD_DECL(GroupModel);

struct CreateGroupResult : GroupModel {};
VOKT_RECORD_DECL(CreateGroupResult);
struct GetGroupResult : GroupModel {};
VOKT_RECORD_DECL(GetGroupResult);
struct UpdateGroupResult : GroupModel {};
VOKT_RECORD_DECL(UpdateGroupResult);

struct ListGroupResult {
  std::vector<GroupModel> Groups;
};
VOKT_RECORD_DECL(ListGroupResult);

struct ListGroupsForUserResult {
  std::vector<GroupModel> Groups;
};
VOKT_RECORD_DECL(ListGroupsForUserResult);

struct CreateGroupArgs {
  std::string Name{};
  std::string Description{};
};
VOKT_RECORD_DECL(CreateGroupArgs);

struct UpdateGroupArgs {
  std::string Name{};
  std::string Description{};
};
VOKT_RECORD_DECL(UpdateGroupArgs);

// ---------------------------------------------------------------------------------------------
// Policies.

struct PolicyModel {
  std::string Id;
  std::string Name;
  std::string Type;  // "System", "Custom", ...
  codec::Time CreateTime;
  codec::Time AttachTime;
  std::string Description;
  std::string Document;  // the policy document, JSON text
};
VOKT_RECORD_DECL(PolicyModel);

struct CreatePolicyResult : PolicyModel {};
VOKT_RECORD_DECL(CreatePolicyResult);
struct GetPolicyResult : PolicyModel {};
VOKT_RECORD_DECL(GetPolicyResult);
struct UpdatePolicyResult : PolicyModel {};
VOKT_RECORD_DECL(UpdatePolicyResult);

struct ListPolicyResult {
  std::vector<PolicyModel> Policies;
};
VOKT_RECORD_DECL(ListPolicyResult);

struct PolicyAttachedEntity {
  std::string Id;
  std::string Name;
  std::string Type;  // "User", "Group", "Role"
  codec::Time AttachTime;
};
VOKT_RECORD_DECL(PolicyAttachedEntity);

struct ListPolicyAttachedEntityResult {
  std::vector<PolicyAttachedEntity> PolicyAttachedEntities;
};
VOKT_RECORD_DECL(ListPolicyAttachedEntityResult);

struct CreatePolicyArgs {
  std::string Name{};
  std::string Description{};
  std::string Document{};
};
VOKT_RECORD_DECL(CreatePolicyArgs);

// PolicyName names the policy to change; Name is its (new) name, which UpdatePolicy fills from
// PolicyName when it is empty.
struct UpdatePolicyArgs {
  std::string PolicyName{};
  std::string Name{};
  std::string Description{};
  std::string Document{};
};
VOKT_RECORD_DECL(UpdatePolicyArgs);

// The attach and detach records fill the path and the query and are never sent as bodies.
struct AttachPolicyToUserArgs {
  std::string UserName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD_DECL(AttachPolicyToUserArgs);

struct DetachPolicyFromUserArgs {
  std::string UserName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD_DECL(DetachPolicyFromUserArgs);

struct AttachPolicyToGroupArgs {
  std::string GroupName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD_DECL(AttachPolicyToGroupArgs);

struct DetachPolicyFromGroupArgs {
  std::string GroupName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD_DECL(DetachPolicyFromGroupArgs);

struct AttachPolicyToRoleArgs {
  std::string RoleName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD_DECL(AttachPolicyToRoleArgs);

// The record of DetachPolicyFromRole.
struct DetachPolicyToRoleArgs {
  std::string RoleName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD_DECL(DetachPolicyToRoleArgs);

// ---------------------------------------------------------------------------------------------
// Roles.

struct RoleModel {
  std::string Id;
  std::string Name;
  codec::Time CreateTime;
  std::string Description;
  std::string AssumeRolePolicyDocument;  // who may take the role, JSON text
};
VOKT_RECORD_DECL(RoleModel);

struct CreateRoleResult : RoleModel {};
VOKT_RECORD_DECL(CreateRoleResult);
struct GetRoleResult : RoleModel {};
VOKT_RECORD_DECL(GetRoleResult);
struct UpdateRoleResult : RoleModel {};
VOKT_RECORD_DECL(UpdateRoleResult);

struct ListRoleResult {
  std::vector<RoleModel> Roles;
};
VOKT_RECORD_DECL(ListRoleResult);

struct CreateRoleArgs {
  std::string Name{};
  std::string Description{};
  std::string AssumeRolePolicyDocument{};
};
VOKT_RECORD_DECL(CreateRoleArgs);

struct UpdateRoleArgs {
  std::string Description{};
  std::string AssumeRolePolicyDocument{};
};
VOKT_RECORD_DECL(UpdateRoleArgs);

// ---------------------------------------------------------------------------------------------
// Access keys.

// Secret is the secret key of the access key; the service shows it only in the answer that
// creates the key. It is handed to the caller and never logged nor put into a message.
struct AccessKeyModel {
  std::string Id;
  std::string Secret;
  codec::Time CreateTime;
  codec::Time LastUsedTime;
  bool Enabled = false;
  std::string Description;
};
VOKT_RECORD_DECL(AccessKeyModel);

struct CreateAccessKeyResult : AccessKeyModel {};
VOKT_RECORD_DECL(CreateAccessKeyResult);
struct UpdateAccessKeyResult : AccessKeyModel {};
VOKT_RECORD_DECL(UpdateAccessKeyResult);

struct ListAccessKeyResult {
  std::vector<AccessKeyModel> AccessKeys;
};
VOKT_RECORD_DECL(ListAccessKeyResult);

}  // namespace services::iam::api
