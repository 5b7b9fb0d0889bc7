// Every identity operation against the recording fake identity service: the request it sends
// (method, path, query, exact body, headers, signature), the answer it decodes, the names it
// refuses before sending, and the secrets it keeps out of its messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "iam_test_support.hpp"
#include "qiz/errors.hpp"
#include "services/iam/api/access_key.hpp"
#include "services/iam/api/group.hpp"
#include "services/iam/api/policy.hpp"
#include "services/iam/api/role.hpp"
#include "services/iam/api/user.hpp"
#include "services/iam/client.hpp"
#include "support/fake_server.hpp"

namespace iam = services::iam;
namespace api = services::iam::api;
using iam_test::Expected;
using testsupport::FakeResponse;

namespace {

// Runs the check on a result, or passes its error on.
template <class R, class F>
util::Status Then(const util::Result<R>& r, F check) {
  // Hands the same error on inside a Status, so a caller can still ask it for its kind and
  // message. This lets calls with different result types share one function signature in the
  // tables below.
  if (!r) return std::unexpected(r.error());
  // A failed expectation inside the check marks the test as failed, but Then still returns
  // success. An ASSERT in there leaves the check alone, not the test around it.
  check(*r);
  return util::Ok();
}

// One row of a table: the call to make, the request it must cause and the answer it gets. Rows
// fill want by position, as method, path, query and body, so {} stands for no query and "" for no
// body.
struct OpCase {
  const char* name;
  std::function<util::Status(const iam::Client&)> call;
  Expected want;
  std::string answer;  // the 200 answer's body
};

// Each case sends exactly its one request and succeeds on the fake's answer.
class IamOperationsTest : public iam_test::IamClientTest {
 protected:
  // Runs the rows in order against one server and one client. Decoded values are checked during
  // the call, by the function given to Then; the recorded request is checked afterwards.
  void Run(const std::vector<OpCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Drops the last row's requests and any answers left over, so that the count of one and the
      // last request belong to this row.
      server.Clear();
      server.Enqueue(FakeResponse::Json(200, c.answer));
      auto st = c.call(*cli);
      // A failed ASSERT ends Run and skips the remaining rows, but it returns only from Run: code
      // that a test has after its Run call is still executed.
      ASSERT_TRUE(st) << st.error().message();
      ASSERT_EQ(server.RequestCount(), 1u);
      // Beyond the fields in the row, this compares the headers, the body digest and the
      // signature.
      Check(server.LastRequest(), c.want);
    }
  }
};

// Operations without a result do not read the answer: even one that is not JSON is success.
constexpr const char* kNotJson = "<ok/>";

TEST_F(IamOperationsTest, Users) {
  // A single answer serves several rows. It need not match what the row sent: the request and the
  // decoding of the answer are checked independently of each other.
  const std::string user =
      R"({"id":"u-1","name":"alice","createTime":"2024-03-01T08:30:00Z","description":"ml",)"
      R"("enabled":true,"contact":"a@corp.example","joinTime":"2024-03-02T00:00:00+08:00"})";
  // Leaves the description unchecked. The +08:00 offset of joinTime has to survive decoding, so
  // that time is compared as text and not as an instant.
  auto checkUser = [](const api::UserModel& u) {
    EXPECT_EQ(u.Id, "u-1");
    EXPECT_EQ(u.Name, "alice");
    EXPECT_EQ(u.CreateTime.Format(), "2024-03-01T08:30:00Z");
    EXPECT_TRUE(u.Enabled);
    EXPECT_EQ(u.Contact, "a@corp.example");
    EXPECT_EQ(u.JoinTime.Format(), "2024-03-02T00:00:00+08:00");
  };
  Run({
      {"CreateUser",
       [&](const iam::Client& c) {
         // An empty description is still sent when a user is created. CreatePolicy differs and
         // leaves an empty one out.
         return Then(c.CreateUser({.Name = "alice", .Description = ""}), checkUser);
       },
       {"POST", "/v1/user", {}, R"({"name":"alice","description":""})"},
       user},
      {"UpdateUser with every field",
       [&](const iam::Client& c) {
         return Then(
             c.UpdateUser("alice",
                          {.Name = "alice2", .Description = "d", .Contact = "c", .Enabled = true}),
             checkUser);
       },
       {"PUT",
        "/v1/user/alice",
        {},
        R"({"name":"alice2","description":"d","contact":"c","enabled":true})"},
       user},
      {"UpdateUser leaves out an unset Enabled",
       [](const iam::Client& c) {
         // Fields that are not set stay out of the body, so an update touches just what the caller
         // names. The empty check accepts the result as it is, since the answer here is a bare
         // object.
         return Then(c.UpdateUser("alice", {.Description = "d"}), [](auto&) {});
       },
       {"PUT", "/v1/user/alice", {}, R"({"description":"d"})"},
       "{}"},
      {"UpdateUser sends an explicit false",
       [](const iam::Client& c) {
         // Enabled can be unset, true or false. Were it a plain bool, this request could not be
         // told from the one above, and a user could not be disabled without every other update
         // doing the same.
         return Then(c.UpdateUser("alice", {.Enabled = false}), [](auto&) {});
       },
       {"PUT", "/v1/user/alice", {}, R"({"enabled":false})"},
       "{}"},
      {"DeleteUser",
       [](const iam::Client& c) { return c.DeleteUser("alice"); },
       {"DELETE", "/v1/user/alice", {}, ""},
       kNotJson},
      {"ListUser",
       [&](const iam::Client& c) {
         return Then(c.ListUser(), [&](const api::ListUserResult& r) {
           // Must hold before the elements are used, as an index beyond the end of the vector is
           // undefined behaviour.
           ASSERT_EQ(r.Users.size(), 2u);
           checkUser(r.Users[0]);
           EXPECT_EQ(r.Users[1].Name, "bob");
           // The second user in the answer has nothing but a name, so this is the value a missing
           // key leaves behind.
           EXPECT_FALSE(r.Users[1].Enabled);
         });
       },
       {"GET", "/v1/user", {}, ""},
       R"({"users":[)" + user + R"(,{"name":"bob"}]})"},
      {"UserOperationMfaSwitch",
       [](const iam::Client& c) {
         // The user is named in the body here and not in the path. In the row after this one the
         // empty user name and type are left out, while the switch is sent even when false.
         return c.UserOperationMfaSwitch(
             {.UserName = "alice", .EnabledMfa = true, .MfaType = "TOTP"});
       },
       {"POST",
        "/v1/user/operation/mfa/switch",
        {},
        R"({"userName":"alice","enabledMfa":true,"mfaType":"TOTP"})"},
       kNotJson},
      {"UserOperationMfaSwitch leaves out empty texts",
       [](const iam::Client& c) { return c.UserOperationMfaSwitch({}); },
       {"POST", "/v1/user/operation/mfa/switch", {}, R"({"enabledMfa":false})"},
       kNotJson},
      {"SubUserUpdate",
       [&](const iam::Client& c) {
         // The empty password is left out of the body, so it is not sent as a request for an empty
         // password. Provider and the switch go out as given.
         return Then(c.SubUserUpdate("alice", {.Password = "", .Provider = "saml", .Enable = true}),
                     checkUser);
       },
       {"PUT", "/v1/subUser/alice/update", {}, R"({"provider":"saml","enable":true})"},
       user},
  });
}

TEST_F(IamOperationsTest, LoginProfiles) {
  // Shared by the rows of this test. The password in the answer is empty and is not checked.
  const std::string profile =
      R"({"password":"","needResetPassword":true,"enabledLogin":true,"enabledLoginMfa":false,)"
      R"("loginMfaType":"PHONE","thirdPartyType":"UUAP","thirdPartyAccount":"alice.w"})";
  auto checkProfile = [](const api::LoginProfileModel& p) {
    EXPECT_TRUE(p.NeedResetPassword);
    EXPECT_TRUE(p.EnabledLogin);
    EXPECT_FALSE(p.EnabledLoginMfa);
    EXPECT_EQ(p.LoginMfaType, "PHONE");
    EXPECT_EQ(p.ThirdPartyType, "UUAP");
    EXPECT_EQ(p.ThirdPartyAccount, "alice.w");
  };
  Run({
      {"UpdateUserLoginProfile with only a password sends the switches as false",
       [&](const iam::Client& c) {
         // In this version the three switches are plain values and are sent whether the caller set
         // them or not. A call that means to change the password alone therefore also sends false
         // for the reset, login and MFA switches.
         return Then(c.UpdateUserLoginProfile("alice", {.Password = "Pa55-word"}), checkProfile);
       },
       {"PUT",
        "/v1/user/alice/loginProfile",
        {},
        R"({"password":"Pa55-word","needResetPassword":false,"enabledLogin":false,)"
        R"("enabledLoginMfa":false})"},
       profile},
      {"UpdateUserLoginProfile with everything",
       [&](const iam::Client& c) {
         return Then(c.UpdateUserLoginProfile("alice", {.Password = "p",
                                                        .NeedResetPassword = true,
                                                        .EnabledLogin = true,
                                                        .EnabledLoginMfa = true,
                                                        .LoginMfaType = "PHONE",
                                                        .ThirdPartyType = "UUAP",
                                                        .ThirdPartyAccount = "alice.w"}),
                     checkProfile);
       },
       {"PUT",
        "/v1/user/alice/loginProfile",
        {},
        R"({"password":"p","needResetPassword":true,"enabledLogin":true,)"
        R"("enabledLoginMfa":true,"loginMfaType":"PHONE","thirdPartyType":"UUAP",)"
        R"("thirdPartyAccount":"alice.w"})"},
       profile},
      {"UpdateUserLoginProfileV2 with only a password sends only the password",
       [&](const iam::Client& c) {
         // Same method and address as the first version, but unset switches are left out. With the
         // same argument as before the body shrinks to the password alone, and the other settings
         // are not mentioned.
         return Then(c.UpdateUserLoginProfileV2("alice", {.Password = "Pa55-word"}), checkProfile);
       },
       {"PUT", "/v1/user/alice/loginProfile", {}, R"({"password":"Pa55-word"})"},
       profile},
      {"UpdateUserLoginProfileV2 sends a switch set to false",
       [&](const iam::Client& c) {
         // A switch set to false is sent, so leaving out depends on whether it was set and not on
         // its value.
         return Then(c.UpdateUserLoginProfileV2("alice", {.EnabledLogin = false}), checkProfile);
       },
       {"PUT", "/v1/user/alice/loginProfile", {}, R"({"enabledLogin":false})"},
       profile},
      {"GetUserLoginProfile",
       [&](const iam::Client& c) {
         return Then(c.GetUserLoginProfile("alice"), [&](const api::GetUserLoginProfileResult& r) {
           // The result can be used as a LoginProfileModel, so the shared check applies and just
           // the expiry date needs a line of its own.
           checkProfile(r);
           // The answer is made by putting this date in front of the shared profile. substr(1)
           // drops the profile's opening brace, so that its keys continue the same object.
           EXPECT_EQ(r.PasswordExpireDate.Format(), "2026-06-30T00:00:00Z");
         });
       },
       {"GET", "/v1/user/alice/loginProfile", {}, ""},
       R"({"passwordExpireDate":"2026-06-30T00:00:00Z",)" + profile.substr(1)},
      {"DeleteUserLoginProfile",
       [](const iam::Client& c) { return c.DeleteUserLoginProfile("alice"); },
       {"DELETE", "/v1/user/alice/loginProfile", {}, ""},
       kNotJson},
  });
}

// None of these addresses holds a name, so there is no path segment to check. Reading is a GET;
// updating, switching and deleting are POST requests told apart by the last part of the path.
TEST_F(IamOperationsTest, SubUserIdentityProvider) {
  const std::string idp =
      R"({"status":"enable","auxiliaryDomain":"sso.corp.example","domainId":"d-9",)"
      R"("encodeMetadata":"PD94bWw=","fileName":"idp.xml","createTime":"2025-01-01T00:00:00Z",)"
      R"("updateTime":"2025-02-01T12:00:00Z"})";
  // Used for reading, updating and switching alike, since these three answer with the same record.
  // The encoded metadata is compared as sent, without being decoded.
  auto checkIdp = [](const api::IdpWithStatus& r) {
    EXPECT_EQ(r.Status, "enable");
    EXPECT_EQ(r.AuxiliaryDomain, "sso.corp.example");
    EXPECT_EQ(r.DomainId, "d-9");
    EXPECT_EQ(r.EncodeMetadata, "PD94bWw=");
    EXPECT_EQ(r.FileName, "idp.xml");
    EXPECT_EQ(r.UpdateTime.Format(), "2025-02-01T12:00:00Z");
  };
  // The status travels in the query and the POST has no body. An empty status is not dropped: the
  // key is sent bare, as status without an equals sign. The policyType filter differs, as an empty
  // one leaves no key behind.
  Run({
      {"GetSubUserIdpConfig",
       [&](const iam::Client& c) { return Then(c.GetSubUserIdpConfig(), checkIdp); },
       {"GET", "/v1/subUser/idp/query", {}, ""},
       idp},
      {"UpdateSubUserIdpStatus",
       [&](const iam::Client& c) { return Then(c.UpdateSubUserIdpStatus("disable"), checkIdp); },
       {"POST", "/v1/subUser/idp/updateStatus", {{"status", "disable"}}, ""},
       idp},
      {"UpdateSubUserIdpStatus with an empty status sends the bare key",
       [&](const iam::Client& c) { return Then(c.UpdateSubUserIdpStatus(""), checkIdp); },
       {"POST", "/v1/subUser/idp/updateStatus", {{"status", ""}}, ""},
       idp},
      {"UpdateSubUserIdp",
       [&](const iam::Client& c) {
         // The metadata is already encoded by the caller and goes into the JSON text unchanged.
         return Then(c.UpdateSubUserIdp({.FileName = "idp.xml", .EncodeMetadata = "PD94bWw="}),
                     checkIdp);
       },
       {"POST",
        "/v1/subUser/idp/update",
        {},
        R"({"fileName":"idp.xml","encodeMetadata":"PD94bWw="})"},
       idp},
      {"DeleteSubUserIdp",
       [](const iam::Client& c) { return c.DeleteSubUserIdp(); },
       {"POST", "/v1/subUser/idp/delete", {}, ""},
       kNotJson},
  });
}

// Covers groups and their members. AddUserToGroup and DeleteUserFromGroup take two texts of the
// same type, so swapped arguments would still compile. The expected paths catch that: ("alice",
// "ml") must give /v1/group/ml/user/alice.
TEST_F(IamOperationsTest, Groups) {
  const std::string group =
      R"({"id":"g-1","name":"ml","createTime":"2024-01-01T00:00:00Z","description":"team"})";
  auto checkGroup = [](const api::GroupModel& g) {
    EXPECT_EQ(g.Id, "g-1");
    EXPECT_EQ(g.Name, "ml");
    EXPECT_EQ(g.CreateTime.Format(), "2024-01-01T00:00:00Z");
    EXPECT_EQ(g.Description, "team");
  };
  Run({
      {"CreateGroup",
       [&](const iam::Client& c) {
         return Then(c.CreateGroup({.Name = "ml", .Description = "team"}), checkGroup);
       },
       {"POST", "/v1/group", {}, R"({"name":"ml","description":"team"})"},
       group},
      {"GetGroup",
       [&](const iam::Client& c) { return Then(c.GetGroup("ml"), checkGroup); },
       {"GET", "/v1/group/ml", {}, ""},
       group},
      {"UpdateGroup",
       [&](const iam::Client& c) {
         // The name was not set and is left out, so the group keeps being addressed and named as
         // before in this request.
         return Then(c.UpdateGroup("ml", {.Description = "new"}), checkGroup);
       },
       {"PUT", "/v1/group/ml", {}, R"({"description":"new"})"},
       group},
      {"DeleteGroup",
       [](const iam::Client& c) { return c.DeleteGroup("ml"); },
       {"DELETE", "/v1/group/ml", {}, ""},
       kNotJson},
      {"ListGroup",
       [&](const iam::Client& c) {
         return Then(c.ListGroup(), [&](const api::ListGroupResult& r) {
           ASSERT_EQ(r.Groups.size(), 1u);
           // An element of the list is the same model as a single group, so the check for one
           // group is reused.
           checkGroup(r.Groups[0]);
         });
       },
       {"GET", "/v1/group", {}, ""},
       R"({"groups":[)" + group + "]}"},
      {"AddUserToGroup takes the user first, the path names the group first",
       [](const iam::Client& c) { return c.AddUserToGroup("alice", "ml"); },
       {"PUT", "/v1/group/ml/user/alice", {}, ""},
       kNotJson},
      {"DeleteUserFromGroup",
       [](const iam::Client& c) { return c.DeleteUserFromGroup("alice", "ml"); },
       {"DELETE", "/v1/group/ml/user/alice", {}, ""},
       kNotJson},
      {"ListUsersInGroup",
       [](const iam::Client& c) {
         // The answer gives the member an id and a name and no more; the keys that are missing do
         // not stop the decode.
         return Then(c.ListUsersInGroup("ml"), [](const api::ListUsersInGroupResult& r) {
           ASSERT_EQ(r.Users.size(), 1u);
           EXPECT_EQ(r.Users[0].Name, "alice");
         });
       },
       {"GET", "/v1/group/ml/user", {}, ""},
       R"({"users":[{"id":"u-1","name":"alice"}]})"},
      {"ListGroupsForUser",
       [&](const iam::Client& c) {
         // Here the path starts from the user, while listing a group's members starts from the
         // group. Both are read-only requests without query or body.
         return Then(c.ListGroupsForUser("alice"), [&](const api::ListGroupsForUserResult& r) {
           ASSERT_EQ(r.Groups.size(), 1u);
           checkGroup(r.Groups[0]);
         });
       },
       {"GET", "/v1/user/alice/group", {}, ""},
       R"({"groups":[)" + group + "]}"},
  });
}

TEST_F(IamOperationsTest, Policies) {
  // In a raw literal the backslashes are real characters. This is the document as it must look
  // inside a JSON string, with its quotes escaped, ready to be placed into the answer below.
  const std::string document =
      R"({\"accessControlList\":[{\"service\":\"vokt\",\"effect\":\"Allow\"}]})";
  // The document is a text value that happens to contain JSON, not a nested object. Placing it
  // unescaped between the quotes would end the string at its first inner quote and break the
  // answer.
  const std::string policy = R"({"id":"p-1","name":"ReadOnly","type":"Custom",)"
                             R"("createTime":"2024-01-01T00:00:00Z",)"
                             R"("attachTime":"2024-02-01T00:00:00Z","description":"ro",)"
                             R"("document":")" +
                             document + R"("})";
  auto checkPolicy = [](const api::PolicyModel& p) {
    EXPECT_EQ(p.Id, "p-1");
    EXPECT_EQ(p.Name, "ReadOnly");
    EXPECT_EQ(p.Type, "Custom");
    EXPECT_EQ(p.AttachTime.Format(), "2024-02-01T00:00:00Z");
    EXPECT_EQ(p.Description, "ro");
    // Decoding removes one level of escaping, so \" on the wire becomes a plain quote. The inner
    // JSON is handed over as text and is not parsed.
    EXPECT_EQ(p.Document, R"({"accessControlList":[{"service":"vokt","effect":"Allow"}]})");
  };
  // The three list-of-attached-policies operations and ListPolicy itself answer with this type, so
  // one check serves them.
  auto checkList = [&](const api::ListPolicyResult& r) {
    ASSERT_EQ(r.Policies.size(), 1u);
    checkPolicy(r.Policies[0]);
  };
  const std::string list = R"({"policies":[)" + policy + "]}";
  // An empty type or name filter sends no key, so no query is left when both are empty. The
  // expected query is in decoded form: the ampersand in "Read Only&x" has to be encoded on the
  // wire, or the filter would end after "Read Only" and x would become a key of its own.
  Run({
      {"CreatePolicy",
       [&](const iam::Client& c) {
         // The empty description is left out. The document is a text, so "{}" is sent in quotes
         // and not as an empty object.
         return Then(c.CreatePolicy({.Name = "ReadOnly", .Description = "", .Document = "{}"}),
                     checkPolicy);
       },
       {"POST", "/v1/policy", {}, R"({"name":"ReadOnly","document":"{}"})"},
       policy},
      {"GetPolicy with a type",
       [&](const iam::Client& c) { return Then(c.GetPolicy("ReadOnly", "Custom"), checkPolicy); },
       {"GET", "/v1/policy/ReadOnly", {{"policyType", "Custom"}}, ""},
       policy},
      {"GetPolicy without a type sends no query",
       [&](const iam::Client& c) { return Then(c.GetPolicy("ReadOnly", ""), checkPolicy); },
       {"GET", "/v1/policy/ReadOnly", {}, ""},
       policy},
      {"DeletePolicy",
       [](const iam::Client& c) { return c.DeletePolicy("ReadOnly"); },
       {"DELETE", "/v1/policy/ReadOnly", {}, ""},
       kNotJson},
      {"ListPolicy without filters sends no query",
       [&](const iam::Client& c) { return Then(c.ListPolicy("", ""), checkList); },
       {"GET", "/v1/policy", {}, ""},
       list},
      {"ListPolicy with only a type",
       [&](const iam::Client& c) { return Then(c.ListPolicy("", "System"), checkList); },
       {"GET", "/v1/policy", {{"policyType", "System"}}, ""},
       list},
      {"ListPolicy with both",
       [&](const iam::Client& c) { return Then(c.ListPolicy("Read Only&x", "Custom"), checkList); },
       {"GET", "/v1/policy", {{"nameFilter", "Read Only&x"}, {"policyType", "Custom"}}, ""},
       list},
      {"AttachPolicyToUser",
       [](const iam::Client& c) {
         // Attaching is a PUT without a body: user and policy go into the path and the type into
         // the query. Detaching uses the same address with DELETE, and groups and roles follow the
         // same pattern.
         return c.AttachPolicyToUser(
             {.UserName = "alice", .PolicyName = "ReadOnly", .PolicyType = "System"});
       },
       {"PUT", "/v1/user/alice/policy/ReadOnly", {{"policyType", "System"}}, ""},
       kNotJson},
      {"DetachPolicyFromUser without a type",
       [](const iam::Client& c) {
         // The type was not set, so no query follows the path.
         return c.DetachPolicyFromUser({.UserName = "alice", .PolicyName = "ReadOnly"});
       },
       {"DELETE", "/v1/user/alice/policy/ReadOnly", {}, ""},
       kNotJson},
      {"ListUserAttachedPolicies",
       [&](const iam::Client& c) { return Then(c.ListUserAttachedPolicies("alice"), checkList); },
       {"GET", "/v1/user/alice/policy", {}, ""},
       list},
      {"AttachPolicyToGroup",
       [](const iam::Client& c) {
         return c.AttachPolicyToGroup({.GroupName = "ml", .PolicyName = "ReadOnly"});
       },
       {"PUT", "/v1/group/ml/policy/ReadOnly", {}, ""},
       kNotJson},
      {"DetachPolicyFromGroup",
       [](const iam::Client& c) {
         return c.DetachPolicyFromGroup(
             {.GroupName = "ml", .PolicyName = "ReadOnly", .PolicyType = "Custom"});
       },
       {"DELETE", "/v1/group/ml/policy/ReadOnly", {{"policyType", "Custom"}}, ""},
       kNotJson},
      {"ListGroupAttachedPolicies",
       [&](const iam::Client& c) { return Then(c.ListGroupAttachedPolicies("ml"), checkList); },
       {"GET", "/v1/group/ml/policy", {}, ""},
       list},
      {"AttachPolicyToRole",
       [](const iam::Client& c) {
         return c.AttachPolicyToRole(
             {.RoleName = "trainer", .PolicyName = "ReadOnly", .PolicyType = "System"});
       },
       {"PUT", "/v1/role/trainer/policy/ReadOnly", {{"policyType", "System"}}, ""},
       kNotJson},
      {"DetachPolicyFromRole",
       [](const iam::Client& c) {
         return c.DetachPolicyFromRole({.RoleName = "trainer", .PolicyName = "ReadOnly"});
       },
       {"DELETE", "/v1/role/trainer/policy/ReadOnly", {}, ""},
       kNotJson},
      {"ListRoleAttachedPolicies",
       [&](const iam::Client& c) { return Then(c.ListRoleAttachedPolicies("trainer"), checkList); },
       {"GET", "/v1/role/trainer/policy", {}, ""},
       list},
      {"ListPolicyAttachedEntities",
       [](const iam::Client& c) {
         return Then(c.ListPolicyAttachedEntities("ReadOnly"),
                     [](const api::ListPolicyAttachedEntityResult& r) {
                       // The field is called PolicyAttachedEntities, but the key in the answer is
                       // entities. Users and groups come in one list and are told apart by their
                       // Type.
                       ASSERT_EQ(r.PolicyAttachedEntities.size(), 2u);
                       EXPECT_EQ(r.PolicyAttachedEntities[0].Type, "User");
                       EXPECT_EQ(r.PolicyAttachedEntities[0].Name, "alice");
                       // The second entry has an attachTime and the first has none. Both decode.
                       EXPECT_EQ(r.PolicyAttachedEntities[1].Id, "g-1");
                       EXPECT_EQ(r.PolicyAttachedEntities[1].AttachTime.Format(),
                                 "2024-02-01T00:00:00Z");
                     });
       },
       {"GET", "/v1/policy/ReadOnly/entity", {}, ""},
       R"({"entities":[{"id":"u-1","name":"alice","type":"User"},)"
       R"({"id":"g-1","name":"ml","type":"Group","attachTime":"2024-02-01T00:00:00Z"}]})"},
  });
}

// Stands apart from the table because UpdatePolicy writes to the record it is given: the test
// needs a named variable to look at after the call.
TEST_F(IamOperationsTest, UpdatePolicyNamesThePolicyInTheBody) {
  const std::string answer = R"({"id":"p-1","name":"ReadOnly"})";
  // Without a name the body's "name" is the policy's own, and the caller's record shows it.
  api::UpdatePolicyArgs unnamed{.PolicyName = "ReadOnly", .Description = "", .Document = "{}"};
  server.Enqueue(FakeResponse::Json(200, answer));
  auto got = cli->UpdatePolicy(unnamed);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Id, "p-1");
  // The call has filled in the name, and the change stays visible to the caller. A record that is
  // reused for another policy would carry this name along.
  EXPECT_EQ(unnamed.Name, "ReadOnly");
  // The body holds both names: policyName is the policy being changed and name is what it shall be
  // called. Here they are equal, so the policy is not renamed. The empty description is left out.
  Check(server.LastRequest(), {"POST",
                               "/v1/policy/ReadOnly",
                               {},
                               R"({"policyName":"ReadOnly","name":"ReadOnly","document":"{}"})"});

  // A new name is sent as given, to the policy's current address.
  api::UpdatePolicyArgs renamed{
      .PolicyName = "ReadOnly", .Name = "ReadOnly2", .Description = "ro", .Document = "{}"};
  // Empties the record of the first request, so the check below cannot match it by mistake.
  server.Clear();
  server.Enqueue(FakeResponse::Json(200, answer));
  ASSERT_TRUE(cli->UpdatePolicy(renamed));
  EXPECT_EQ(renamed.Name, "ReadOnly2");
  // The path keeps the current name ReadOnly, as the service does not know the policy as ReadOnly2
  // until this request has been handled.
  Check(server.LastRequest(),
        {"POST",
         "/v1/policy/ReadOnly",
         {},
         R"({"policyName":"ReadOnly","name":"ReadOnly2","description":"ro","document":"{}"})"});
}

TEST_F(IamOperationsTest, Roles) {
  // Escaped for use inside a JSON string, like the policy document above. After decoding it reads
  // {"principal":"vokt"}.
  const std::string trust = R"({\"principal\":\"vokt\"})";
  const std::string role = R"({"id":"r-1","name":"trainer","createTime":"2024-01-01T00:00:00Z",)"
                           R"("description":"jobs","assumeRolePolicyDocument":")" +
                           trust + R"("})";
  auto checkRole = [](const api::RoleModel& r) {
    EXPECT_EQ(r.Id, "r-1");
    EXPECT_EQ(r.Name, "trainer");
    EXPECT_EQ(r.Description, "jobs");
    EXPECT_EQ(r.AssumeRolePolicyDocument, R"({"principal":"vokt"})");
  };
  // An update without a description sends an empty one, so a caller who wants to change just the
  // trust document has to pass the present description along. An unset trust document, in
  // contrast, is left out and not mentioned.
  Run({
      {"CreateRole",
       [&](const iam::Client& c) {
         // No description was set and none is sent. UpdateRole behaves differently, as the rows
         // below show.
         return Then(c.CreateRole({.Name = "trainer", .AssumeRolePolicyDocument = "{}"}),
                     checkRole);
       },
       {"POST", "/v1/role", {}, R"({"name":"trainer","assumeRolePolicyDocument":"{}"})"},
       role},
      {"GetRole",
       [&](const iam::Client& c) { return Then(c.GetRole("trainer"), checkRole); },
       {"GET", "/v1/role/trainer", {}, ""},
       role},
      {"UpdateRole always sends the description",
       [&](const iam::Client& c) { return Then(c.UpdateRole("trainer", {}), checkRole); },
       {"PUT", "/v1/role/trainer", {}, R"({"description":""})"},
       role},
      {"UpdateRole with a trust document",
       [&](const iam::Client& c) {
         return Then(
             c.UpdateRole("trainer", {.Description = "d", .AssumeRolePolicyDocument = "{}"}),
             checkRole);
       },
       {"PUT", "/v1/role/trainer", {}, R"({"description":"d","assumeRolePolicyDocument":"{}"})"},
       role},
      {"DeleteRole",
       [](const iam::Client& c) { return c.DeleteRole("trainer"); },
       {"DELETE", "/v1/role/trainer", {}, ""},
       kNotJson},
      {"ListRole",
       [&](const iam::Client& c) {
         return Then(c.ListRole(), [&](const api::ListRoleResult& r) {
           ASSERT_EQ(r.Roles.size(), 1u);
           // The elements of the list carry the trust document too, so the full role check applies
           // to them.
           checkRole(r.Roles[0]);
         });
       },
       {"GET", "/v1/role", {}, ""},
       R"({"roles":[)" + role + "]}"},
  });
}

TEST_F(IamOperationsTest, AccessKeys) {
  // The secret is part of the answer on purpose: the caller has to receive it, while the last test
  // of this file makes sure that it stays out of error messages.
  const std::string key = R"({"id":"AKNEW1","secret":"sk-new-9f8e7d","createTime":)"
                          R"("2025-05-01T10:00:00Z","lastUsedTime":"2025-05-02T10:00:00Z",)"
                          R"("enabled":true,"description":""})";
  auto checkKey = [](const api::AccessKeyModel& k) {
    EXPECT_EQ(k.Id, "AKNEW1");
    EXPECT_EQ(k.Secret, "sk-new-9f8e7d");
    EXPECT_EQ(k.LastUsedTime.Format(), "2025-05-02T10:00:00Z");
    EXPECT_TRUE(k.Enabled);
  };
  // Enabling and disabling use the same method and path and differ in a query key without a value.
  // Creating a key is a POST without a body, since the user in the path is all it needs.
  Run({
      {"CreateAccessKey",
       [&](const iam::Client& c) { return Then(c.CreateAccessKey("alice"), checkKey); },
       {"POST", "/v1/user/alice/accesskey", {}, ""},
       key},
      {"DisableAccessKey sends the bare key disable",
       [&](const iam::Client& c) { return Then(c.DisableAccessKey("alice", "AKNEW1"), checkKey); },
       {"PUT", "/v1/user/alice/accesskey/AKNEW1", {{"disable", ""}}, ""},
       key},
      {"EnableAccessKey sends the bare key enable",
       [&](const iam::Client& c) { return Then(c.EnableAccessKey("alice", "AKNEW1"), checkKey); },
       {"PUT", "/v1/user/alice/accesskey/AKNEW1", {{"enable", ""}}, ""},
       key},
      {"DeleteAccessKey",
       [](const iam::Client& c) { return c.DeleteAccessKey("alice", "AKNEW1"); },
       {"DELETE", "/v1/user/alice/accesskey/AKNEW1", {}, ""},
       kNotJson},
      {"ListAccessKey",
       [&](const iam::Client& c) {
         return Then(c.ListAccessKey("alice"), [&](const api::ListAccessKeyResult& r) {
           ASSERT_EQ(r.AccessKeys.size(), 1u);
           checkKey(r.AccessKeys[0]);
         });
       },
       {"GET", "/v1/user/alice/accesskey", {}, ""},
       R"({"accessKeys":[)" + key + "]}"},
  });
  // The switch travels without "=": the query is exactly the key.
  server.Clear();
  // Asks again and looks at the raw target, because the table compares the query in its decoded
  // form.
  server.Enqueue(FakeResponse::Json(200, key));
  ASSERT_TRUE(cli->DisableAccessKey("u", "k"));
  // With an equals sign the target would end in disable= and this exact comparison would fail.
  EXPECT_EQ(server.LastRequest().target, "/v1/user/u/accesskey/k?disable");
}

TEST_F(IamOperationsTest, ServiceErrorsComeBackWithoutAResult) {
  // The same answer is used for all rows, even for calls that do not mention bob, as the client
  // passes on the service's text and does not build its own.
  const std::string notFound =
      R"({"code":"NoSuchEntity","message":"the user bob does not exist","requestId":"rq-1"})";
  // Like OpCase but without an expected request or answer: what counts here is the error.
  struct Case {
    const char* name;
    std::function<util::Status(const iam::Client&)> call;
  };
  // Mixes operations that return a result with ones that return just a status. The latter skip the
  // body of a 200 answer, but they must still read the body of a failed one to report its code.
  const Case cases[] = {
      {"DeleteUser", [](const iam::Client& c) { return c.DeleteUser("bob"); }},
      {"GetGroup", [](const iam::Client& c) { return Then(c.GetGroup("ml"), [](auto&) {}); }},
      {"AddUserToGroup", [](const iam::Client& c) { return c.AddUserToGroup("bob", "ml"); }},
      {"ListAccessKey",
       [](const iam::Client& c) { return Then(c.ListAccessKey("bob"), [](auto&) {}); }},
      {"DeleteSubUserIdp", [](const iam::Client& c) { return c.DeleteSubUserIdp(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    // One answer is enough, because a 404 is not retried; the count at the end of the loop
    // confirms it.
    server.Enqueue(FakeResponse::Json(404, notFound));
    auto st = c.call(*cli);
    ASSERT_FALSE(st);
    // The caller must be able to get at the structured error behind a plain Status too, not just
    // at its text.
    const auto* se = st.error().As<qiz::QizServiceError>();
    ASSERT_NE(se, nullptr) << st.error().message();
    EXPECT_EQ(se->Code, "NoSuchEntity");
    EXPECT_EQ(se->RequestId, "rq-1");
    EXPECT_EQ(se->StatusCode, 404);
    // The status code is kept as a field and is not part of the message.
    EXPECT_EQ(st.error().message(),
              "[Code: NoSuchEntity; Message: the user bob does not exist; RequestId: rq-1]");
    EXPECT_EQ(server.RequestCount(), 1u);
  }
}

// The rule for user names, applied to the other names that become part of a path: group, policy,
// role and access key id. Each message starts with the name of the argument at fault, so a caller
// with several names knows which one to correct.
TEST_F(IamOperationsTest, BadNamesAreRefusedBeforeSending) {
  const std::string segment =
      " is not a valid path segment: it must not contain \"/\", \"\\\", \"?\", \"#\", \"%\" or "
      "control characters, nor be \".\" or \"..\"";
  struct Case {
    const char* name;
    std::function<util::Status(const iam::Client&)> call;
    std::string want;
  };
  // Given to Then because it needs a check, but not run here: the calls are expected to fail
  // before there is a result.
  auto ignore = [](auto&) {};
  // With both names empty, AddUserToGroup reports the user, so names are checked in the order of
  // its arguments and the first bad one ends the call. Rows about a second name give a valid first
  // one, such as "alice", because otherwise the second would not be reached.
  const Case cases[] = {
      {"UpdateUser", [&](const iam::Client& c) { return Then(c.UpdateUser("a/b", {}), ignore); },
       "userName \"a/b\"" + segment},
      {"DeleteUser empty", [](const iam::Client& c) { return c.DeleteUser(""); },
       "userName should not be empty"},
      {"GetUserLoginProfile",
       [&](const iam::Client& c) { return Then(c.GetUserLoginProfile(".."), ignore); },
       "userName \"..\"" + segment},
      {"SubUserUpdate",
       [&](const iam::Client& c) { return Then(c.SubUserUpdate("x?y", {}), ignore); },
       "userName \"x?y\"" + segment},
      {"AddUserToGroup checks the user first",
       [](const iam::Client& c) { return c.AddUserToGroup("", ""); },
       "userName should not be empty"},
      {"AddUserToGroup with an empty group",
       [](const iam::Client& c) { return c.AddUserToGroup("alice", ""); },
       "groupName should not be empty"},
      {"ListUsersInGroup",
       [&](const iam::Client& c) { return Then(c.ListUsersInGroup("ml#1"), ignore); },
       "groupName \"ml#1\"" + segment},
      {"GetPolicy", [&](const iam::Client& c) { return Then(c.GetPolicy("", "System"), ignore); },
       "policyName should not be empty"},
      {"AttachPolicyToRole",
       [](const iam::Client& c) {
         // The policy name is valid, so the message has to be about the role.
         return c.AttachPolicyToRole({.RoleName = "..", .PolicyName = "p"});
       },
       "roleName \"..\"" + segment},
      {"DetachPolicyFromGroup",
       [](const iam::Client& c) {
         // An encoded dot is refused because of its percent sign; the name does not have to be
         // decoded for that.
         return c.DetachPolicyFromGroup({.GroupName = "ml", .PolicyName = "a%2e"});
       },
       "policyName \"a%2e\"" + segment},
      {"ListPolicyAttachedEntities",
       [&](const iam::Client& c) { return Then(c.ListPolicyAttachedEntities("."), ignore); },
       "policyName \".\"" + segment},
      {"UpdateRole", [&](const iam::Client& c) { return Then(c.UpdateRole("r\\1", {}), ignore); },
       "roleName \"r\\\\1\"" + segment},
      {"DisableAccessKey",
       [&](const iam::Client& c) { return Then(c.DisableAccessKey("alice", "AK/1"), ignore); },
       "accessKeyId \"AK/1\"" + segment},
      {"DeleteAccessKey empty key",
       [](const iam::Client& c) { return c.DeleteAccessKey("alice", ""); },
       "accessKeyId should not be empty"},
      {"CreateAccessKey",
       [&](const iam::Client& c) { return Then(c.CreateAccessKey("a\nb"), ignore); },
       "userName \"a\\nb\"" + segment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = c.call(*cli);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.want);
  }
  // Nothing in the loop clears the server, so the zero holds for all the rows together.
  EXPECT_EQ(server.RequestCount(), 0u);

  // A refused update leaves the caller's record as it was.
  api::UpdatePolicyArgs bad{.PolicyName = "a/b"};
  ASSERT_FALSE(cli->UpdatePolicy(bad));
  // The missing name is filled in after the policy name has been accepted. In the other order the
  // record would now hold "a/b".
  EXPECT_EQ(bad.Name, "");
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Calls the free functions directly, since the client's own methods take records and build the
// body themselves. A null body must come back as an error and not be dereferenced.
TEST_F(IamOperationsTest, OperationFunctionsRefuseAMissingBody) {
  const std::shared_ptr<qiz::Body> none;
  EXPECT_EQ(api::CreateUser(*cli, none).error().message(), "request body should not be nil");
  // The policy name is a valid one, which leaves the body as the only thing to refuse.
  EXPECT_EQ(api::UpdatePolicy(*cli, "p", none).error().message(), "request body should not be nil");
  EXPECT_EQ(api::UserOperationMfaSwitch(*cli, none).error().message(),
            "request body should not be nil");
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Secrets in answers (a new key's secret, a login password) and in requests (a new password)
// stay out of every error message.
TEST_F(IamOperationsTest, SecretsStayOutOfMessages) {
  // A raw control character inside the secret's text: the JSON parser's own message would quote
  // the text read so far.
  const std::string badKey = "{\"id\":\"AK1\",\"secret\":\"sk-leak-7c1\x01\"}";
  // The password is followed by a raw byte 1, which JSON does not allow inside a string. The
  // parser therefore stops after having read the secret text, the moment at which a careless
  // message would quote it.
  const std::string badProfile = "{\"password\":\"pw-leak-7c1\x01\"}";
  struct Case {
    const char* name;
    std::string answer;
    std::function<util::Status(const iam::Client&)> call;
  };
  auto ignore = [](auto&) {};
  // The list row wraps the bad key in an array, so a secret deeper in the answer is covered as
  // well as one at the top level.
  const Case cases[] = {
      {"CreateAccessKey", badKey,
       [&](const iam::Client& c) { return Then(c.CreateAccessKey("alice"), ignore); }},
      {"EnableAccessKey", badKey,
       [&](const iam::Client& c) { return Then(c.EnableAccessKey("alice", "AK1"), ignore); }},
      {"ListAccessKey", "{\"accessKeys\":[" + badKey + "]}",
       [&](const iam::Client& c) { return Then(c.ListAccessKey("alice"), ignore); }},
      {"GetUserLoginProfile", badProfile,
       [&](const iam::Client& c) { return Then(c.GetUserLoginProfile("alice"), ignore); }},
      {"UpdateUserLoginProfile", badProfile,
       [&](const iam::Client& c) {
         // Here a secret is sent as well, but the loop below looks for the one in the answer. The
         // sent password is dealt with by the last part of this test.
         return Then(c.UpdateUserLoginProfile("alice", {.Password = "pw-sent-3b2"}), ignore);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    // The status is 200, so the body goes to the decoder of the result and is not read as a
    // service error.
    server.Enqueue(FakeResponse::Json(200, c.answer));
    auto st = c.call(*cli);
    ASSERT_FALSE(st);
    const auto* decode = st.error().As<codec::json::DecodeError>();
    ASSERT_NE(decode, nullptr) << st.error().message();
    // Makes sure the row failed for the intended reason. An error of another kind might not touch
    // the secret text, and the searches below would then prove nothing.
    EXPECT_EQ(decode->kind, codec::json::DecodeError::Kind::Syntax);
    // The two halves of the marker are searched for separately, so a message that quotes just a
    // part of the secret is noticed too.
    EXPECT_EQ(st.error().message().find("leak"), std::string::npos) << st.error().message();
    EXPECT_EQ(st.error().message().find("7c1"), std::string::npos) << st.error().message();
  }

  // The exchange fails for good while a new password is on its way.
  server.Clear();
  // Four drops use up the first try and its three retries, so the call ends in an error that is
  // made after the password was sent.
  for (int i = 0; i < 4; ++i) server.Enqueue(FakeResponse::Dropped());
  auto st = cli->UpdateUserLoginProfileV2("alice", {.Password = "pw-sent-3b2"});
  ASSERT_FALSE(st);
  EXPECT_EQ(server.RequestCount(), 4u);
  // This error comes from the transport side and not from the decoder, so it is a second way for a
  // password to reach a message.
  EXPECT_EQ(st.error().message().find("pw-sent-3b2"), std::string::npos) << st.error().message();
  // Every try carried the same body, replayed from the core's copy.
  for (const auto& r : server.Requests()) EXPECT_EQ(r.body, R"({"password":"pw-sent-3b2"})");
}

}  // namespace
