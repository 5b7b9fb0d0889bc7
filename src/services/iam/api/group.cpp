#include "services/iam/api/group.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckBody;
using detail::CheckName;

namespace {

std::string GroupPath(const std::string& groupName) {
  return std::string(detail::kGroupPath) + "/" + groupName;
}

std::string MemberPath(const std::string& userName, const std::string& groupName) {
  return GroupPath(groupName) + "/user/" + userName;
}

util::Status CheckMember(const std::string& userName, const std::string& groupName) {
  if (auto st = CheckName("userName", userName); !st) return st;
  return CheckName("groupName", groupName);
}

}  // namespace

util::Result<CreateGroupResult> CreateGroup(const qiz::Client& client,
                                            const std::shared_ptr<qiz::Body>& body) {
  if (auto st = CheckBody(body); !st) return std::unexpected(st.error());
  return Call<CreateGroupResult>(client,
                                 {.method = "POST", .uri = detail::kGroupPath, .body = body});
}

util::Result<GetGroupResult> GetGroup(const qiz::Client& client, const std::string& groupName) {
  if (auto st = CheckName("groupName", groupName); !st) return std::unexpected(st.error());
  return Call<GetGroupResult>(client, {.method = "GET", .uri = GroupPath(groupName)});
}

util::Result<UpdateGroupResult> UpdateGroup(const qiz::Client& client,
                                            const std::string& groupName,
                                            const std::shared_ptr<qiz::Body>& body) {
  if (auto st = CheckName("groupName", groupName); !st) return std::unexpected(st.error());
  if (auto st = CheckBody(body); !st) return std::unexpected(st.error());
  return Call<UpdateGroupResult>(client,
                                 {.method = "PUT", .uri = GroupPath(groupName), .body = body});
}

util::Status DeleteGroup(const qiz::Client& client, const std::string& groupName) {
  if (auto st = CheckName("groupName", groupName); !st) return st;
  return CallWithoutResult(client, {.method = "DELETE", .uri = GroupPath(groupName)});
}

util::Result<ListGroupResult> ListGroup(const qiz::Client& client) {
  return Call<ListGroupResult>(client, {.method = "GET", .uri = detail::kGroupPath});
}

util::Status AddUserToGroup(const qiz::Client& client, const std::string& userName,
                            const std::string& groupName) {
  if (auto st = CheckMember(userName, groupName); !st) return st;
  return CallWithoutResult(client, {.method = "PUT", .uri = MemberPath(userName, groupName)});
}

util::Status DeleteUserFromGroup(const qiz::Client& client, const std::string& userName,
                                 const std::string& groupName) {
  if (auto st = CheckMember(userName, groupName); !st) return st;
  return CallWithoutResult(client, {.method = "DELETE", .uri = MemberPath(userName, groupName)});
}

util::Result<ListUsersInGroupResult> ListUsersInGroup(const qiz::Client& client,
                                                      const std::string& groupName) {
  if (auto st = CheckName("groupName", groupName); !st) return std::unexpected(st.error());
  return Call<ListUsersInGroupResult>(client,
                                      {.method = "GET", .uri = GroupPath(groupName) + "/user"});
}

util::Result<ListGroupsForUserResult> ListGroupsForUser(const qiz::Client& client,
                                                        const std::string& userName) {
  if (auto st = CheckName("userName", userName); !st) return std::unexpected(st.error());
  return Call<ListGroupsForUserResult>(
      client, {.method = "GET", .uri = std::string(detail::kUserPath) + "/" + userName + "/group"});
}

}  // namespace services::iam::api
