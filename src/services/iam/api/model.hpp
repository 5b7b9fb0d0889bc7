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
// The user records that repeat these fields under their own types share this list, so their
// JSON and YAML forms stay identical to UserModel's.
#define VOKT_IAM_USER_FIELDS                                                     \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(Description, "description"), VOKT_FIELD(Enabled, "enabled"),          \
      VOKT_FIELD(Contact, "contact"), VOKT_FIELD(JoinTime, "joinTime")
VOKT_RECORD(UserModel, VOKT_IAM_USER_FIELDS);

// The answer of the user look-up: the user's keys at the top level, plus the last login.
struct GetUserResult : UserModel {
  codec::Time LastLoginTime;
};
VOKT_RECORD(GetUserResult,
    VOKT_BASE(UserModel),
    VOKT_FIELD(LastLoginTime, "lastLoginTime"));

struct CreateUserResult : UserModel {};
VOKT_RECORD(CreateUserResult, VOKT_IAM_USER_FIELDS);

struct UpdateUserResult : UserModel {};
VOKT_RECORD(UpdateUserResult, VOKT_IAM_USER_FIELDS);

struct ListUserResult {
  std::vector<UserModel> Users;
};
VOKT_RECORD(ListUserResult, VOKT_FIELD(Users, "users"));

struct ListUsersInGroupResult {
  std::vector<UserModel> Users;
};
VOKT_RECORD(ListUsersInGroupResult, VOKT_FIELD(Users, "users"));

struct CreateUserArgs {
  std::string Name{};
  std::string Description{};
};
VOKT_RECORD(CreateUserArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description"));

// Only what is set is changed: empty texts and an unset Enabled stay out of the body, while an
// Enabled set to false is sent (and disables the user).
struct UpdateUserArgs {
  std::string Name{};
  std::string Description{};
  std::string Contact{};
  std::optional<bool> Enabled{};
};
VOKT_RECORD(UpdateUserArgs,
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Contact, "contact", codec::OmitEmpty),
    VOKT_FIELD(Enabled, "enabled", codec::WhenSet));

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
VOKT_RECORD(UpdateUserLoginProfileArgs,
    VOKT_FIELD(Password, "password", codec::OmitEmpty),
    VOKT_FIELD(NeedResetPassword, "needResetPassword"),
    VOKT_FIELD(EnabledLogin, "enabledLogin"),
    VOKT_FIELD(EnabledLoginMfa, "enabledLoginMfa"),
    VOKT_FIELD(LoginMfaType, "loginMfaType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyType, "thirdPartyType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyAccount, "thirdPartyAccount", codec::OmitEmpty));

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
VOKT_RECORD(UpdateUserLoginProfileArgsV2,
    VOKT_FIELD(Password, "password", codec::OmitEmpty),
    VOKT_FIELD(NeedResetPassword, "needResetPassword", codec::WhenSet),
    VOKT_FIELD(EnabledLogin, "enabledLogin", codec::WhenSet),
    VOKT_FIELD(EnabledLoginMfa, "enabledLoginMfa", codec::WhenSet),
    VOKT_FIELD(LoginMfaType, "loginMfaType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyType, "thirdPartyType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyAccount, "thirdPartyAccount", codec::OmitEmpty));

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
#define VOKT_IAM_LOGIN_PROFILE_FIELDS                                                        \
  VOKT_FIELD(Password, "password"), VOKT_FIELD(NeedResetPassword, "needResetPassword"),      \
      VOKT_FIELD(EnabledLogin, "enabledLogin"), VOKT_FIELD(EnabledLoginMfa, "enabledLoginMfa"), \
      VOKT_FIELD(LoginMfaType, "loginMfaType"), VOKT_FIELD(ThirdPartyType, "thirdPartyType"), \
      VOKT_FIELD(ThirdPartyAccount, "thirdPartyAccount")
VOKT_RECORD(LoginProfileModel, VOKT_IAM_LOGIN_PROFILE_FIELDS);

struct UpdateUserLoginProfileResult : LoginProfileModel {};
VOKT_RECORD(UpdateUserLoginProfileResult, VOKT_IAM_LOGIN_PROFILE_FIELDS);

struct GetUserLoginProfileResult : LoginProfileModel {
  codec::Time PasswordExpireDate;
};
VOKT_RECORD(GetUserLoginProfileResult,
    VOKT_BASE(LoginProfileModel),
    VOKT_FIELD(PasswordExpireDate, "passwordExpireDate"));

struct UserSwitchMfaArgs {
  std::string UserName{};
  bool EnabledMfa = false;
  std::string MfaType{};
};
VOKT_RECORD(UserSwitchMfaArgs,
    VOKT_FIELD(UserName, "userName", codec::OmitEmpty),
    VOKT_FIELD(EnabledMfa, "enabledMfa"),
    VOKT_FIELD(MfaType, "mfaType", codec::OmitEmpty));

// Password is a login password: it is sent, never logged nor put into a message.
struct UpdateSubUserArgs {
  std::string Password{};
  std::string Provider{};
  bool Enable = false;
};
VOKT_RECORD(UpdateSubUserArgs,
    VOKT_FIELD(Password, "password", codec::OmitEmpty),
    VOKT_FIELD(Provider, "provider", codec::OmitEmpty),
    VOKT_FIELD(Enable, "enable"));

// ---------------------------------------------------------------------------------------------
// The sub-user identity provider.

struct UpdateSubUserIdpRequest {
  std::string FileName{};
  std::string EncodeMetadata{};  // the provider's metadata document, encoded
  std::string AuxiliaryDomain{};
};
VOKT_RECORD(UpdateSubUserIdpRequest,
    VOKT_FIELD(FileName, "fileName", codec::OmitEmpty),
    VOKT_FIELD(EncodeMetadata, "encodeMetadata", codec::OmitEmpty),
    VOKT_FIELD(AuxiliaryDomain, "auxiliaryDomain", codec::OmitEmpty));

struct IdpWithStatus {
  std::string Status;
  std::string AuxiliaryDomain;
  std::string DomainId;
  std::string EncodeMetadata;
  std::string FileName;
  codec::Time CreateTime;
  codec::Time UpdateTime;
};
VOKT_RECORD(IdpWithStatus,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(AuxiliaryDomain, "auxiliaryDomain"),
    VOKT_FIELD(DomainId, "domainId"),
    VOKT_FIELD(EncodeMetadata, "encodeMetadata"),
    VOKT_FIELD(FileName, "fileName"),
    VOKT_FIELD(CreateTime, "createTime"),
    VOKT_FIELD(UpdateTime, "updateTime"));

// ---------------------------------------------------------------------------------------------
// Groups.

struct GroupModel {
  std::string Id;
  std::string Name;
  codec::Time CreateTime;
  std::string Description;
};
#define VOKT_IAM_GROUP_FIELDS                                                              \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"),    \
      VOKT_FIELD(Description, "description")
VOKT_RECORD(GroupModel, VOKT_IAM_GROUP_FIELDS);

struct CreateGroupResult : GroupModel {};
VOKT_RECORD(CreateGroupResult, VOKT_IAM_GROUP_FIELDS);
struct GetGroupResult : GroupModel {};
VOKT_RECORD(GetGroupResult, VOKT_IAM_GROUP_FIELDS);
struct UpdateGroupResult : GroupModel {};
VOKT_RECORD(UpdateGroupResult, VOKT_IAM_GROUP_FIELDS);

struct ListGroupResult {
  std::vector<GroupModel> Groups;
};
VOKT_RECORD(ListGroupResult, VOKT_FIELD(Groups, "groups"));

struct ListGroupsForUserResult {
  std::vector<GroupModel> Groups;
};
VOKT_RECORD(ListGroupsForUserResult, VOKT_FIELD(Groups, "groups"));

struct CreateGroupArgs {
  std::string Name{};
  std::string Description{};
};
VOKT_RECORD(CreateGroupArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description"));

struct UpdateGroupArgs {
  std::string Name{};
  std::string Description{};
};
VOKT_RECORD(UpdateGroupArgs,
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty));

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
#define VOKT_IAM_POLICY_FIELDS                                                               \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(Type, "type"),                  \
      VOKT_FIELD(CreateTime, "createTime"), VOKT_FIELD(AttachTime, "attachTime"),            \
      VOKT_FIELD(Description, "description"), VOKT_FIELD(Document, "document")
VOKT_RECORD(PolicyModel, VOKT_IAM_POLICY_FIELDS);

struct CreatePolicyResult : PolicyModel {};
VOKT_RECORD(CreatePolicyResult, VOKT_IAM_POLICY_FIELDS);
struct GetPolicyResult : PolicyModel {};
VOKT_RECORD(GetPolicyResult, VOKT_IAM_POLICY_FIELDS);
struct UpdatePolicyResult : PolicyModel {};
VOKT_RECORD(UpdatePolicyResult, VOKT_IAM_POLICY_FIELDS);

struct ListPolicyResult {
  std::vector<PolicyModel> Policies;
};
VOKT_RECORD(ListPolicyResult, VOKT_FIELD(Policies, "policies"));

struct PolicyAttachedEntity {
  std::string Id;
  std::string Name;
  std::string Type;  // "User", "Group", "Role"
  codec::Time AttachTime;
};
VOKT_RECORD(PolicyAttachedEntity,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(AttachTime, "attachTime"));

struct ListPolicyAttachedEntityResult {
  std::vector<PolicyAttachedEntity> PolicyAttachedEntities;
};
VOKT_RECORD(ListPolicyAttachedEntityResult, VOKT_FIELD(PolicyAttachedEntities, "entities"));

struct CreatePolicyArgs {
  std::string Name{};
  std::string Description{};
  std::string Document{};
};
VOKT_RECORD(CreatePolicyArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Document, "document"));

// PolicyName names the policy to change; Name is its (new) name, which UpdatePolicy fills from
// PolicyName when it is empty.
struct UpdatePolicyArgs {
  std::string PolicyName{};
  std::string Name{};
  std::string Description{};
  std::string Document{};
};
VOKT_RECORD(UpdatePolicyArgs,
    VOKT_FIELD(PolicyName, "policyName"),
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Document, "document"));

// The attach and detach records fill the path and the query and are never sent as bodies.
struct AttachPolicyToUserArgs {
  std::string UserName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
#define VOKT_IAM_USER_POLICY_FIELDS                                               \
  VOKT_FIELD(UserName, "userName"), VOKT_FIELD(PolicyName, "policyName"),         \
      VOKT_FIELD(PolicyType, "policyType", codec::OmitEmpty)
VOKT_RECORD(AttachPolicyToUserArgs, VOKT_IAM_USER_POLICY_FIELDS);

struct DetachPolicyFromUserArgs {
  std::string UserName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD(DetachPolicyFromUserArgs, VOKT_IAM_USER_POLICY_FIELDS);

struct AttachPolicyToGroupArgs {
  std::string GroupName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
#define VOKT_IAM_GROUP_POLICY_FIELDS                                              \
  VOKT_FIELD(GroupName, "groupName"), VOKT_FIELD(PolicyName, "policyName"),       \
      VOKT_FIELD(PolicyType, "policyType", codec::OmitEmpty)
VOKT_RECORD(AttachPolicyToGroupArgs, VOKT_IAM_GROUP_POLICY_FIELDS);

struct DetachPolicyFromGroupArgs {
  std::string GroupName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD(DetachPolicyFromGroupArgs, VOKT_IAM_GROUP_POLICY_FIELDS);

struct AttachPolicyToRoleArgs {
  std::string RoleName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
#define VOKT_IAM_ROLE_POLICY_FIELDS                                               \
  VOKT_FIELD(RoleName, "roleName"), VOKT_FIELD(PolicyName, "policyName"),         \
      VOKT_FIELD(PolicyType, "policyType", codec::OmitEmpty)
VOKT_RECORD(AttachPolicyToRoleArgs, VOKT_IAM_ROLE_POLICY_FIELDS);

// The record of DetachPolicyFromRole.
struct DetachPolicyToRoleArgs {
  std::string RoleName{};
  std::string PolicyName{};
  std::string PolicyType{};
};
VOKT_RECORD(DetachPolicyToRoleArgs, VOKT_IAM_ROLE_POLICY_FIELDS);

// ---------------------------------------------------------------------------------------------
// Roles.

struct RoleModel {
  std::string Id;
  std::string Name;
  codec::Time CreateTime;
  std::string Description;
  std::string AssumeRolePolicyDocument;  // who may take the role, JSON text
};
#define VOKT_IAM_ROLE_FIELDS                                                              \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"),   \
      VOKT_FIELD(Description, "description"),                                             \
      VOKT_FIELD(AssumeRolePolicyDocument, "assumeRolePolicyDocument")
VOKT_RECORD(RoleModel, VOKT_IAM_ROLE_FIELDS);

struct CreateRoleResult : RoleModel {};
VOKT_RECORD(CreateRoleResult, VOKT_IAM_ROLE_FIELDS);
struct GetRoleResult : RoleModel {};
VOKT_RECORD(GetRoleResult, VOKT_IAM_ROLE_FIELDS);
struct UpdateRoleResult : RoleModel {};
VOKT_RECORD(UpdateRoleResult, VOKT_IAM_ROLE_FIELDS);

struct ListRoleResult {
  std::vector<RoleModel> Roles;
};
VOKT_RECORD(ListRoleResult, VOKT_FIELD(Roles, "roles"));

struct CreateRoleArgs {
  std::string Name{};
  std::string Description{};
  std::string AssumeRolePolicyDocument{};
};
VOKT_RECORD(CreateRoleArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(AssumeRolePolicyDocument, "assumeRolePolicyDocument"));

struct UpdateRoleArgs {
  std::string Description{};
  std::string AssumeRolePolicyDocument{};
};
VOKT_RECORD(UpdateRoleArgs,
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(AssumeRolePolicyDocument, "assumeRolePolicyDocument", codec::OmitEmpty));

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
#define VOKT_IAM_ACCESS_KEY_FIELDS                                                          \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Secret, "secret"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(LastUsedTime, "lastUsedTime"), VOKT_FIELD(Enabled, "enabled"),             \
      VOKT_FIELD(Description, "description")
VOKT_RECORD(AccessKeyModel, VOKT_IAM_ACCESS_KEY_FIELDS);

struct CreateAccessKeyResult : AccessKeyModel {};
VOKT_RECORD(CreateAccessKeyResult, VOKT_IAM_ACCESS_KEY_FIELDS);
struct UpdateAccessKeyResult : AccessKeyModel {};
VOKT_RECORD(UpdateAccessKeyResult, VOKT_IAM_ACCESS_KEY_FIELDS);

struct ListAccessKeyResult {
  std::vector<AccessKeyModel> AccessKeys;
};
VOKT_RECORD(ListAccessKeyResult, VOKT_FIELD(AccessKeys, "accessKeys"));

#undef VOKT_IAM_USER_FIELDS
#undef VOKT_IAM_LOGIN_PROFILE_FIELDS
#undef VOKT_IAM_GROUP_FIELDS
#undef VOKT_IAM_POLICY_FIELDS
#undef VOKT_IAM_USER_POLICY_FIELDS
#undef VOKT_IAM_GROUP_POLICY_FIELDS
#undef VOKT_IAM_ROLE_POLICY_FIELDS
#undef VOKT_IAM_ROLE_FIELDS
#undef VOKT_IAM_ACCESS_KEY_FIELDS

}  // namespace services::iam::api
