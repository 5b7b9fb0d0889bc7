#include "services/iam/api/policy.hpp"

#include <map>

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckBody;
using detail::CheckName;

namespace {

std::string PolicyPath(const std::string& policyName) {
  return std::string(detail::kPolicyPath) + "/" + policyName;
}

// "policyType" only when there is one.
std::map<std::string, std::string> PolicyTypeQuery(const std::string& policyType) {
  if (policyType.empty()) return {};
  return {{"policyType", policyType}};
}

// The policies of one user, group or role: <base>/<owner>/policy.
std::string OwnerPoliciesPath(const char* base, const std::string& owner) {
  return std::string(base) + "/" + owner + "/policy";
}

// Attaching (PUT) or detaching (DELETE) a policy of an owner: the owner's name and the policy's
// name are checked, both go into the path, and the policy type, when given, into the query.
util::Status Attachment(const qiz::Client& client, const char* method, const char* base,
                        const char* ownerArg, const std::string& owner,
                        const std::string& policyName, const std::string& policyType) {
  if (auto st = CheckName(ownerArg, owner); !st) return st;
  if (auto st = CheckName("policyName", policyName); !st) return st;
  return CallWithoutResult(client, {.method = method,
                                    .uri = OwnerPoliciesPath(base, owner) + "/" + policyName,
                                    .query = PolicyTypeQuery(policyType)});
}

util::Result<ListPolicyResult> OwnerPolicies(const qiz::Client& client, const char* base,
                                             const char* ownerArg, const std::string& owner) {
  if (auto st = CheckName(ownerArg, owner); !st) return std::unexpected(st.error());
  return Call<ListPolicyResult>(client,
                                {.method = "GET", .uri = OwnerPoliciesPath(base, owner)});
}

}  // namespace

util::Result<CreatePolicyResult> CreatePolicy(const qiz::Client& client,
                                              const std::shared_ptr<qiz::Body>& body) {
  if (auto st = CheckBody(body); !st) return std::unexpected(st.error());
  return Call<CreatePolicyResult>(client,
                                  {.method = "POST", .uri = detail::kPolicyPath, .body = body});
}

util::Result<UpdatePolicyResult> UpdatePolicy(const qiz::Client& client,
                                              const std::string& policyName,
                                              const std::shared_ptr<qiz::Body>& body) {
  if (auto st = CheckName("policyName", policyName); !st) return std::unexpected(st.error());
  if (auto st = CheckBody(body); !st) return std::unexpected(st.error());
  return Call<UpdatePolicyResult>(client,
                                  {.method = "POST", .uri = PolicyPath(policyName), .body = body});
}

util::Result<GetPolicyResult> GetPolicy(const qiz::Client& client, const std::string& policyName,
                                        const std::string& policyType) {
  if (auto st = CheckName("policyName", policyName); !st) return std::unexpected(st.error());
  return Call<GetPolicyResult>(client, {.method = "GET",
                                        .uri = PolicyPath(policyName),
                                        .query = PolicyTypeQuery(policyType)});
}

util::Status DeletePolicy(const qiz::Client& client, const std::string& policyName) {
  if (auto st = CheckName("policyName", policyName); !st) return st;
  return CallWithoutResult(client, {.method = "DELETE", .uri = PolicyPath(policyName)});
}

util::Result<ListPolicyResult> ListPolicy(const qiz::Client& client, const std::string& nameFilter,
                                          const std::string& policyType) {
  auto query = PolicyTypeQuery(policyType);
  if (!nameFilter.empty()) query["nameFilter"] = nameFilter;
  return Call<ListPolicyResult>(
      client, {.method = "GET", .uri = detail::kPolicyPath, .query = std::move(query)});
}

util::Status AttachPolicyToUser(const qiz::Client& client, const AttachPolicyToUserArgs& args) {
  return Attachment(client, "PUT", detail::kUserPath, "userName", args.UserName, args.PolicyName,
                    args.PolicyType);
}

util::Status DetachPolicyFromUser(const qiz::Client& client,
                                  const DetachPolicyFromUserArgs& args) {
  return Attachment(client, "DELETE", detail::kUserPath, "userName", args.UserName,
                    args.PolicyName, args.PolicyType);
}

util::Result<ListPolicyResult> ListUserAttachedPolicies(const qiz::Client& client,
                                                        const std::string& userName) {
  return OwnerPolicies(client, detail::kUserPath, "userName", userName);
}

util::Status AttachPolicyToGroup(const qiz::Client& client, const AttachPolicyToGroupArgs& args) {
  return Attachment(client, "PUT", detail::kGroupPath, "groupName", args.GroupName,
                    args.PolicyName, args.PolicyType);
}

util::Status DetachPolicyFromGroup(const qiz::Client& client,
                                   const DetachPolicyFromGroupArgs& args) {
  return Attachment(client, "DELETE", detail::kGroupPath, "groupName", args.GroupName,
                    args.PolicyName, args.PolicyType);
}

util::Result<ListPolicyResult> ListGroupAttachedPolicies(const qiz::Client& client,
                                                         const std::string& groupName) {
  return OwnerPolicies(client, detail::kGroupPath, "groupName", groupName);
}

util::Status AttachPolicyToRole(const qiz::Client& client, const AttachPolicyToRoleArgs& args) {
  return Attachment(client, "PUT", detail::kRolePath, "roleName", args.RoleName, args.PolicyName,
                    args.PolicyType);
}

util::Status DetachPolicyFromRole(const qiz::Client& client, const DetachPolicyToRoleArgs& args) {
  return Attachment(client, "DELETE", detail::kRolePath, "roleName", args.RoleName,
                    args.PolicyName, args.PolicyType);
}

util::Result<ListPolicyResult> ListRoleAttachedPolicies(const qiz::Client& client,
                                                        const std::string& roleName) {
  return OwnerPolicies(client, detail::kRolePath, "roleName", roleName);
}

util::Result<ListPolicyAttachedEntityResult> ListPolicyAttachedEntities(
    const qiz::Client& client, const std::string& policyName) {
  if (auto st = CheckName("policyName", policyName); !st) return std::unexpected(st.error());
  return Call<ListPolicyAttachedEntityResult>(
      client, {.method = "GET", .uri = PolicyPath(policyName) + "/entity"});
}

}  // namespace services::iam::api
