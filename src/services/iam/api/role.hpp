// Role operations of the identity service, one function each (the conventions of
// services/iam/api/user.hpp). The policies of a role are in services/iam/api/policy.hpp.
#pragma once

#include <memory>
#include <string>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam::api {

// POST /v1/role.
util::Result<CreateRoleResult> CreateRole(const qiz::Client& client,
                                          const std::shared_ptr<qiz::Body>& body);
// GET /v1/role/<roleName>.
util::Result<GetRoleResult> GetRole(const qiz::Client& client, const std::string& roleName);
// PUT /v1/role/<roleName>.
util::Result<UpdateRoleResult> UpdateRole(const qiz::Client& client, const std::string& roleName,
                                          const std::shared_ptr<qiz::Body>& body);
// DELETE /v1/role/<roleName>.
util::Status DeleteRole(const qiz::Client& client, const std::string& roleName);
// GET /v1/role.
util::Result<ListRoleResult> ListRole(const qiz::Client& client);

}  // namespace services::iam::api
