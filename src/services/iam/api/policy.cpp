/*
 * Turns policy calls into requests of the identity service, in two shapes. Calls on a policy
 * itself go through the shared entry helpers with kPolicies, while calls on the policies of a
 * user, group or role go through Attachment and OwnerPolicies, which take the owner's collection
 * as a parameter. Names are checked before they are joined into a path, so a refused name returns
 * its error and nothing is sent. No state is kept between calls; the client is passed in each
 * time.
 */
#include "services/iam/api/policy.hpp"

#include <map>
#include <utility>

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckName;
using detail::kGroups;
using detail::kPolicies;
using detail::kRoles;
using detail::kUsers;

namespace {

// "policyType" only when there is one.
std::map<std::string, std::string> PolicyTypeQuery(const std::string& policyType) {
  // An empty value in the query map would still travel, as the bare key "policyType", so an empty
  // type has to yield an empty map.
  if (policyType.empty()) return {};
  return {{"policyType", policyType}};
}

// The policies of one user, group or role: <owners>/<owner>/policy.
std::string OwnerPoliciesPath(const detail::Collection& owners, const std::string& owner) {
  // Joins the text as it stands, so callers must have passed owner through CheckName first; an
  // empty owner would give "/v1/user//policy".
  return owners.Entry(owner) + "/policy";
}

// Attaching (PUT) or detaching (DELETE) a policy of an owner: the owner's name and the policy's
// name are checked, both go into the path, and the policy type, when given, into the query.
util::Status Attachment(const qiz::Client& client, const char* method,
                        const detail::Collection& owners, const std::string& owner,
                        const std::string& policyName, const std::string& policyType) {
  // The owner is checked first, so when both names are empty the error is "userName should not be
  // empty" (for kUsers) and the policy name is not looked at.
  VOKT_TRY(CheckName(owners.nameArg, owner));
  VOKT_TRY(CheckName(kPolicies.nameArg, policyName));
  // With PUT, kUsers, "alice", "ReadOnly" and "Custom" this sends PUT
  // /v1/user/alice/policy/ReadOnly with policyType=Custom; a DELETE differs in the method alone.
  return CallWithoutResult(client, {.method = method,
                                    .uri = OwnerPoliciesPath(owners, owner) + "/" + policyName,
                                    .query = PolicyTypeQuery(policyType)});
}

// Lists the policies attached to one owner. The answer has the same form for users, groups and
// roles, so the collection alone decides the path and the argument name used in an error.
util::Result<ListPolicyResult> OwnerPolicies(const qiz::Client& client,
                                             const detail::Collection& owners,
                                             const std::string& owner) {
  VOKT_TRY(CheckName(owners.nameArg, owner));
  return Call<ListPolicyResult>(client, {.method = "GET", .uri = OwnerPoliciesPath(owners, owner)});
}

}  // namespace

util::Result<CreatePolicyResult> CreatePolicy(const qiz::Client& client,
                                              const std::shared_ptr<qiz::Body>& body) {
  // The new policy's name travels inside the body and is not checked here; a null body is refused
  // before sending.
  return detail::CreateEntry<CreatePolicyResult>(client, kPolicies, body);
}

util::Result<UpdatePolicyResult> UpdatePolicy(const qiz::Client& client,
                                              const std::string& policyName,
                                              const std::shared_ptr<qiz::Body>& body) {
  // "POST" replaces UpdateEntry's default of PUT and must stay. The name is checked before the
  // body, so a bad name is the error reported when both are wrong.
  return detail::UpdateEntry<UpdatePolicyResult>(client, kPolicies, policyName, body, "POST");
}

util::Result<GetPolicyResult> GetPolicy(const qiz::Client& client, const std::string& policyName,
                                        const std::string& policyType) {
  return detail::GetEntry<GetPolicyResult>(client, kPolicies, policyName,
                                           PolicyTypeQuery(policyType));
}

util::Status DeletePolicy(const qiz::Client& client, const std::string& policyName) {
  // The name check matters most here: with an empty name the DELETE would address the policy
  // collection instead of one entry.
  return detail::DeleteEntry(client, kPolicies, policyName);
}

util::Result<ListPolicyResult> ListPolicy(const qiz::Client& client, const std::string& nameFilter,
                                          const std::string& policyType) {
  auto query = PolicyTypeQuery(policyType);
  // The filter is a query value, not a path segment, so it needs no CheckName. "read" with type
  // "System" sends both parameters; with both empty the query stays empty and the list is
  // unfiltered.
  if (!nameFilter.empty()) query["nameFilter"] = nameFilter;
  return detail::ListEntries<ListPolicyResult>(client, kPolicies, std::move(query));
}

util::Status AttachPolicyToUser(const qiz::Client& client, const AttachPolicyToUserArgs& args) {
  return Attachment(client, "PUT", kUsers, args.UserName, args.PolicyName, args.PolicyType);
}

util::Status DetachPolicyFromUser(const qiz::Client& client, const DetachPolicyFromUserArgs& args) {
  return Attachment(client, "DELETE", kUsers, args.UserName, args.PolicyName, args.PolicyType);
}

util::Result<ListPolicyResult> ListUserAttachedPolicies(const qiz::Client& client,
                                                        const std::string& userName) {
  return OwnerPolicies(client, kUsers, userName);
}

util::Status AttachPolicyToGroup(const qiz::Client& client, const AttachPolicyToGroupArgs& args) {
  return Attachment(client, "PUT", kGroups, args.GroupName, args.PolicyName, args.PolicyType);
}

util::Status DetachPolicyFromGroup(const qiz::Client& client,
                                   const DetachPolicyFromGroupArgs& args) {
  // kGroups sets both the "/v1/group" path and the "groupName" of a refusal, so it has to match
  // the record's owner field.
  return Attachment(client, "DELETE", kGroups, args.GroupName, args.PolicyName, args.PolicyType);
}

util::Result<ListPolicyResult> ListGroupAttachedPolicies(const qiz::Client& client,
                                                         const std::string& groupName) {
  return OwnerPolicies(client, kGroups, groupName);
}

util::Status AttachPolicyToRole(const qiz::Client& client, const AttachPolicyToRoleArgs& args) {
  return Attachment(client, "PUT", kRoles, args.RoleName, args.PolicyName, args.PolicyType);
}

util::Status DetachPolicyFromRole(const qiz::Client& client, const DetachPolicyToRoleArgs& args) {
  return Attachment(client, "DELETE", kRoles, args.RoleName, args.PolicyName, args.PolicyType);
}

util::Result<ListPolicyResult> ListRoleAttachedPolicies(const qiz::Client& client,
                                                        const std::string& roleName) {
  return OwnerPolicies(client, kRoles, roleName);
}

util::Result<ListPolicyAttachedEntityResult> ListPolicyAttachedEntities(
    const qiz::Client& client, const std::string& policyName) {
  // The path continues past the policy's entry, so GetEntry does not fit and its name check has to
  // be made here.
  VOKT_TRY(CheckName(kPolicies.nameArg, policyName));
  return Call<ListPolicyAttachedEntityResult>(
      client, {.method = "GET", .uri = kPolicies.Entry(policyName) + "/entity"});
}

}  // namespace services::iam::api
