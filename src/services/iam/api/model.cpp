// Field tables of the records of model.hpp.
#include "services/iam/api/model.hpp"

namespace services::iam::api {

// The user records that repeat these fields under their own types share this list, so their
// JSON and YAML forms stay identical to UserModel's.
#define VOKT_IAM_USER_FIELDS                                                            \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(Description, "description"), VOKT_FIELD(Enabled, "enabled"),           \
      VOKT_FIELD(Contact, "contact"), VOKT_FIELD(JoinTime, "joinTime")
// UserModel is also the base of GetUserResult, so a field added to the list reaches that record as
// well as those that name the list themselves. Each record using the list needs a member for every
// entry, or its table does not compile.
VOKT_RECORD_DEF(UserModel, VOKT_IAM_USER_FIELDS);

// clang-format off
VOKT_RECORD_DEF(GetUserResult,
    VOKT_BASE(UserModel),
    VOKT_FIELD(LastLoginTime, "lastLoginTime"));
// clang-format on

VOKT_RECORD_DEF(CreateUserResult, VOKT_IAM_USER_FIELDS);

// Neither this record nor CreateUserResult has lastLoginTime; an answer that carries it still
// decodes, since the JSON decoder skips unknown keys.
VOKT_RECORD_DEF(UpdateUserResult, VOKT_IAM_USER_FIELDS);

// The list sits in an object under one key, {"users": ...}, and is not the top-level value.
VOKT_RECORD_DEF(ListUserResult, VOKT_FIELD(Users, "users"));

VOKT_RECORD_DEF(ListUsersInGroupResult, VOKT_FIELD(Users, "users"));

// clang-format off
VOKT_RECORD_DEF(CreateUserArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description"));

// Made for partial updates: setting only Enabled to false gives {"enabled":false}. Enabled uses
// WhenSet because false is a value to send, not an absence. An empty string is left out, so this
// record cannot send one to blank a description.
VOKT_RECORD_DEF(UpdateUserArgs,
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Contact, "contact", codec::OmitEmpty),
    VOKT_FIELD(Enabled, "enabled", codec::WhenSet));

// The three switches have no option and are written every time. A caller that wants to change only
// the password still sends needResetPassword, enabledLogin and enabledLoginMfa as the record holds
// them, so fill them first.
VOKT_RECORD_DEF(UpdateUserLoginProfileArgs,
    VOKT_FIELD(Password, "password", codec::OmitEmpty),
    VOKT_FIELD(NeedResetPassword, "needResetPassword"),
    VOKT_FIELD(EnabledLogin, "enabledLogin"),
    VOKT_FIELD(EnabledLoginMfa, "enabledLoginMfa"),
    VOKT_FIELD(LoginMfaType, "loginMfaType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyType, "thirdPartyType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyAccount, "thirdPartyAccount", codec::OmitEmpty));

// Same keys in the same order as UpdateUserLoginProfileArgs, but a switch is written only when
// set. With nothing but EnabledLogin set to false, the record encodes as {"enabledLogin":false}.
VOKT_RECORD_DEF(UpdateUserLoginProfileArgsV2,
    VOKT_FIELD(Password, "password", codec::OmitEmpty),
    VOKT_FIELD(NeedResetPassword, "needResetPassword", codec::WhenSet),
    VOKT_FIELD(EnabledLogin, "enabledLogin", codec::WhenSet),
    VOKT_FIELD(EnabledLoginMfa, "enabledLoginMfa", codec::WhenSet),
    VOKT_FIELD(LoginMfaType, "loginMfaType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyType, "thirdPartyType", codec::OmitEmpty),
    VOKT_FIELD(ThirdPartyAccount, "thirdPartyAccount", codec::OmitEmpty));
// clang-format on

#define VOKT_IAM_LOGIN_PROFILE_FIELDS                                                           \
  VOKT_FIELD(Password, "password"), VOKT_FIELD(NeedResetPassword, "needResetPassword"),         \
      VOKT_FIELD(EnabledLogin, "enabledLogin"), VOKT_FIELD(EnabledLoginMfa, "enabledLoginMfa"), \
      VOKT_FIELD(LoginMfaType, "loginMfaType"), VOKT_FIELD(ThirdPartyType, "thirdPartyType"),   \
      VOKT_FIELD(ThirdPartyAccount, "thirdPartyAccount")
// Unlike the argument records above, nothing here is optional on output: an empty loginMfaType is
// written as an empty string, not dropped.
VOKT_RECORD_DEF(LoginProfileModel, VOKT_IAM_LOGIN_PROFILE_FIELDS);

VOKT_RECORD_DEF(UpdateUserLoginProfileResult, VOKT_IAM_LOGIN_PROFILE_FIELDS);

// clang-format off
VOKT_RECORD_DEF(GetUserLoginProfileResult,
    VOKT_BASE(LoginProfileModel),
    VOKT_FIELD(PasswordExpireDate, "passwordExpireDate"));

// EnabledMfa is written even when false; dropping it would leave a request to switch off without
// its switch.
VOKT_RECORD_DEF(UserSwitchMfaArgs,
    VOKT_FIELD(UserName, "userName", codec::OmitEmpty),
    VOKT_FIELD(EnabledMfa, "enabledMfa"),
    VOKT_FIELD(MfaType, "mfaType", codec::OmitEmpty));

// Enable goes out with every call, so a change of password or provider alone also sends the
// switch's current value.
VOKT_RECORD_DEF(UpdateSubUserArgs,
    VOKT_FIELD(Password, "password", codec::OmitEmpty),
    VOKT_FIELD(Provider, "provider", codec::OmitEmpty),
    VOKT_FIELD(Enable, "enable"));

// With all three fields empty this encodes as {}.
VOKT_RECORD_DEF(UpdateSubUserIdpRequest,
    VOKT_FIELD(FileName, "fileName", codec::OmitEmpty),
    VOKT_FIELD(EncodeMetadata, "encodeMetadata", codec::OmitEmpty),
    VOKT_FIELD(AuxiliaryDomain, "auxiliaryDomain", codec::OmitEmpty));

// Shares fileName, encodeMetadata and auxiliaryDomain with UpdateSubUserIdpRequest, but without
// OmitEmpty: empty values are written here and dropped there.
VOKT_RECORD_DEF(IdpWithStatus,
    VOKT_FIELD(Status, "status"),
    VOKT_FIELD(AuxiliaryDomain, "auxiliaryDomain"),
    VOKT_FIELD(DomainId, "domainId"),
    VOKT_FIELD(EncodeMetadata, "encodeMetadata"),
    VOKT_FIELD(FileName, "fileName"),
    VOKT_FIELD(CreateTime, "createTime"),
    VOKT_FIELD(UpdateTime, "updateTime"));
// clang-format on

#define VOKT_IAM_GROUP_FIELDS                                                           \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(Description, "description")
// No group result adds a field of its own, so all of them use the list directly. One that needed
// an extra field could take GroupModel as its base, the way GetUserResult takes UserModel.
VOKT_RECORD_DEF(GroupModel, VOKT_IAM_GROUP_FIELDS);

VOKT_RECORD_DEF(CreateGroupResult, VOKT_IAM_GROUP_FIELDS);

VOKT_RECORD_DEF(GetGroupResult, VOKT_IAM_GROUP_FIELDS);

VOKT_RECORD_DEF(UpdateGroupResult, VOKT_IAM_GROUP_FIELDS);

VOKT_RECORD_DEF(ListGroupResult, VOKT_FIELD(Groups, "groups"));

// Fetched below the user's path, yet keyed "groups" just like ListGroupResult.
VOKT_RECORD_DEF(ListGroupsForUserResult, VOKT_FIELD(Groups, "groups"));

// clang-format off
VOKT_RECORD_DEF(CreateGroupArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description"));

// A rename alone encodes as {"name":"ops"}. CreateGroupArgs differs: it writes both keys even when
// they are empty.
VOKT_RECORD_DEF(UpdateGroupArgs,
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty));
// clang-format on

#define VOKT_IAM_POLICY_FIELDS                                                    \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(Type, "type"),       \
      VOKT_FIELD(CreateTime, "createTime"), VOKT_FIELD(AttachTime, "attachTime"), \
      VOKT_FIELD(Description, "description"), VOKT_FIELD(Document, "document")
// A key the answer leaves out, such as attachTime, leaves its member as it was and does not fail
// the decoding.
VOKT_RECORD_DEF(PolicyModel, VOKT_IAM_POLICY_FIELDS);

VOKT_RECORD_DEF(CreatePolicyResult, VOKT_IAM_POLICY_FIELDS);

VOKT_RECORD_DEF(GetPolicyResult, VOKT_IAM_POLICY_FIELDS);

VOKT_RECORD_DEF(UpdatePolicyResult, VOKT_IAM_POLICY_FIELDS);

VOKT_RECORD_DEF(ListPolicyResult, VOKT_FIELD(Policies, "policies"));

// clang-format off
VOKT_RECORD_DEF(PolicyAttachedEntity,
    VOKT_FIELD(Id, "id"),
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Type, "type"),
    VOKT_FIELD(AttachTime, "attachTime"));
// clang-format on

VOKT_RECORD_DEF(ListPolicyAttachedEntityResult, VOKT_FIELD(PolicyAttachedEntities, "entities"));

// clang-format off
VOKT_RECORD_DEF(CreatePolicyArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Document, "document"));

// policyName and name are separate keys, and only name may be left out. Document has no option
// either, so an update meant for the description alone still writes "document", empty if the
// caller did not fill it.
VOKT_RECORD_DEF(UpdatePolicyArgs,
    VOKT_FIELD(PolicyName, "policyName"),
    VOKT_FIELD(Name, "name", codec::OmitEmpty),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(Document, "document"));
// clang-format on

#define VOKT_IAM_USER_POLICY_FIELDS                                       \
  VOKT_FIELD(UserName, "userName"), VOKT_FIELD(PolicyName, "policyName"), \
      VOKT_FIELD(PolicyType, "policyType", codec::OmitEmpty)
// User "ann" and policy "read" give {"userName":"ann","policyName":"read"}; policyType joins them
// only when filled.
VOKT_RECORD_DEF(AttachPolicyToUserArgs, VOKT_IAM_USER_POLICY_FIELDS);

VOKT_RECORD_DEF(DetachPolicyFromUserArgs, VOKT_IAM_USER_POLICY_FIELDS);

// policyName and policyType are spelled out again in the user, group and role lists, so a change
// to either has to be made in all three.
#define VOKT_IAM_GROUP_POLICY_FIELDS                                        \
  VOKT_FIELD(GroupName, "groupName"), VOKT_FIELD(PolicyName, "policyName"), \
      VOKT_FIELD(PolicyType, "policyType", codec::OmitEmpty)
VOKT_RECORD_DEF(AttachPolicyToGroupArgs, VOKT_IAM_GROUP_POLICY_FIELDS);

VOKT_RECORD_DEF(DetachPolicyFromGroupArgs, VOKT_IAM_GROUP_POLICY_FIELDS);

#define VOKT_IAM_ROLE_POLICY_FIELDS                                       \
  VOKT_FIELD(RoleName, "roleName"), VOKT_FIELD(PolicyName, "policyName"), \
      VOKT_FIELD(PolicyType, "policyType", codec::OmitEmpty)
VOKT_RECORD_DEF(AttachPolicyToRoleArgs, VOKT_IAM_ROLE_POLICY_FIELDS);

// This type's name says "To" where its user and group counterparts say "From"; its keys are those
// of AttachPolicyToRoleArgs.
VOKT_RECORD_DEF(DetachPolicyToRoleArgs, VOKT_IAM_ROLE_POLICY_FIELDS);

#define VOKT_IAM_ROLE_FIELDS                                                            \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(Description, "description"),                                           \
      VOKT_FIELD(AssumeRolePolicyDocument, "assumeRolePolicyDocument")
// A role's document has the key "assumeRolePolicyDocument", not the "document" of the policy
// records.
VOKT_RECORD_DEF(RoleModel, VOKT_IAM_ROLE_FIELDS);

VOKT_RECORD_DEF(CreateRoleResult, VOKT_IAM_ROLE_FIELDS);

VOKT_RECORD_DEF(GetRoleResult, VOKT_IAM_ROLE_FIELDS);

VOKT_RECORD_DEF(UpdateRoleResult, VOKT_IAM_ROLE_FIELDS);

VOKT_RECORD_DEF(ListRoleResult, VOKT_FIELD(Roles, "roles"));

// clang-format off
VOKT_RECORD_DEF(CreateRoleArgs,
    VOKT_FIELD(Name, "name"),
    VOKT_FIELD(Description, "description", codec::OmitEmpty),
    VOKT_FIELD(AssumeRolePolicyDocument, "assumeRolePolicyDocument"));

// The options are the reverse of CreateRoleArgs: an empty description is sent, an empty document
// is dropped. Changing only the document therefore also sends description, so fill it with the
// text to keep. The record has no key for the role's name.
VOKT_RECORD_DEF(UpdateRoleArgs,
    VOKT_FIELD(Description, "description"),
    VOKT_FIELD(AssumeRolePolicyDocument, "assumeRolePolicyDocument", codec::OmitEmpty));
// clang-format on

#define VOKT_IAM_ACCESS_KEY_FIELDS                                                          \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Secret, "secret"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(LastUsedTime, "lastUsedTime"), VOKT_FIELD(Enabled, "enabled"),             \
      VOKT_FIELD(Description, "description")
// Secret is an ordinary field of this list, so encoding any record that uses it writes the secret
// out as well.
VOKT_RECORD_DEF(AccessKeyModel, VOKT_IAM_ACCESS_KEY_FIELDS);

VOKT_RECORD_DEF(CreateAccessKeyResult, VOKT_IAM_ACCESS_KEY_FIELDS);

// Serves both DisableAccessKey and EnableAccessKey; "enabled" is the field that holds the key's
// state.
VOKT_RECORD_DEF(UpdateAccessKeyResult, VOKT_IAM_ACCESS_KEY_FIELDS);

VOKT_RECORD_DEF(ListAccessKeyResult, VOKT_FIELD(AccessKeys, "accessKeys"));

}  // namespace services::iam::api

#undef VOKT_IAM_USER_FIELDS
#undef VOKT_IAM_LOGIN_PROFILE_FIELDS
#undef VOKT_IAM_GROUP_FIELDS
#undef VOKT_IAM_POLICY_FIELDS
#undef VOKT_IAM_USER_POLICY_FIELDS
#undef VOKT_IAM_GROUP_POLICY_FIELDS
#undef VOKT_IAM_ROLE_POLICY_FIELDS
#undef VOKT_IAM_ROLE_FIELDS
#undef VOKT_IAM_ACCESS_KEY_FIELDS
