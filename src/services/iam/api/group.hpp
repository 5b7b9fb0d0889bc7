// Group operations of the identity service and group membership, one function each (the
// conventions of services/iam/api/user.hpp).
#pragma once

#include <memory>
#include <string>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam::api {

// POST /v1/group.
util::Result<CreateGroupResult> CreateGroup(const qiz::Client& client,
                                            const std::shared_ptr<qiz::Body>& body);
// GET /v1/group/<groupName>.
util::Result<GetGroupResult> GetGroup(const qiz::Client& client, const std::string& groupName);
// PUT /v1/group/<groupName>.
util::Result<UpdateGroupResult> UpdateGroup(const qiz::Client& client, const std::string& groupName,
                                            const std::shared_ptr<qiz::Body>& body);
// DELETE /v1/group/<groupName>.
util::Status DeleteGroup(const qiz::Client& client, const std::string& groupName);
// GET /v1/group.
util::Result<ListGroupResult> ListGroup(const qiz::Client& client);
// PUT /v1/group/<groupName>/user/<userName>: the user comes first among the arguments, the
// group first in the path.
util::Status AddUserToGroup(const qiz::Client& client, const std::string& userName,
                            const std::string& groupName);
// DELETE /v1/group/<groupName>/user/<userName>.
util::Status DeleteUserFromGroup(const qiz::Client& client, const std::string& userName,
                                 const std::string& groupName);
// GET /v1/group/<groupName>/user.
util::Result<ListUsersInGroupResult> ListUsersInGroup(const qiz::Client& client,
                                                      const std::string& groupName);
// GET /v1/user/<userName>/group.
util::Result<ListGroupsForUserResult> ListGroupsForUser(const qiz::Client& client,
                                                        const std::string& userName);

}  // namespace services::iam::api
