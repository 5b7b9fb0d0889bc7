// Policy operations of the identity service and the attachment of policies to users, groups
// and roles, one function each (the conventions of services/iam/api/user.hpp). The attach and
// detach functions take path and query from their record and send no body.
#pragma once

#include <memory>
#include <string>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam::api {

// POST /v1/policy.
util::Result<CreatePolicyResult> CreatePolicy(const qiz::Client& client,
                                              const std::shared_ptr<qiz::Body>& body);
// POST /v1/policy/<policyName> (a policy is changed with POST, not PUT).
util::Result<UpdatePolicyResult> UpdatePolicy(const qiz::Client& client,
                                              const std::string& policyName,
                                              const std::shared_ptr<qiz::Body>& body);
// GET /v1/policy/<policyName>, with "policyType" when it is not empty.
util::Result<GetPolicyResult> GetPolicy(const qiz::Client& client, const std::string& policyName,
                                        const std::string& policyType);
// DELETE /v1/policy/<policyName>.
util::Status DeletePolicy(const qiz::Client& client, const std::string& policyName);
// GET /v1/policy, with "nameFilter" and "policyType" each when it is not empty.
util::Result<ListPolicyResult> ListPolicy(const qiz::Client& client, const std::string& nameFilter,
                                          const std::string& policyType);

// PUT /v1/user/<user>/policy/<policy>, with "policyType" when it is not empty.
util::Status AttachPolicyToUser(const qiz::Client& client, const AttachPolicyToUserArgs& args);
// DELETE /v1/user/<user>/policy/<policy>, with "policyType" when it is not empty.
util::Status DetachPolicyFromUser(const qiz::Client& client, const DetachPolicyFromUserArgs& args);
// GET /v1/user/<userName>/policy.
util::Result<ListPolicyResult> ListUserAttachedPolicies(const qiz::Client& client,
                                                        const std::string& userName);

// PUT /v1/group/<group>/policy/<policy>, with "policyType" when it is not empty.
util::Status AttachPolicyToGroup(const qiz::Client& client, const AttachPolicyToGroupArgs& args);
// DELETE /v1/group/<group>/policy/<policy>, with "policyType" when it is not empty.
util::Status DetachPolicyFromGroup(const qiz::Client& client,
                                   const DetachPolicyFromGroupArgs& args);
// GET /v1/group/<groupName>/policy.
util::Result<ListPolicyResult> ListGroupAttachedPolicies(const qiz::Client& client,
                                                         const std::string& groupName);

// PUT /v1/role/<role>/policy/<policy>, with "policyType" when it is not empty.
util::Status AttachPolicyToRole(const qiz::Client& client, const AttachPolicyToRoleArgs& args);
// DELETE /v1/role/<role>/policy/<policy>, with "policyType" when it is not empty.
util::Status DetachPolicyFromRole(const qiz::Client& client, const DetachPolicyToRoleArgs& args);
// GET /v1/role/<roleName>/policy.
util::Result<ListPolicyResult> ListRoleAttachedPolicies(const qiz::Client& client,
                                                        const std::string& roleName);

// GET /v1/policy/<policyName>/entity: the users, groups and roles the policy is attached to.
util::Result<ListPolicyAttachedEntityResult> ListPolicyAttachedEntities(
    const qiz::Client& client, const std::string& policyName);

}  // namespace services::iam::api
