/*
 * Operations on a group itself go to the shared entry helpers, with kGroups as the collection they
 * work on. Membership operations fit none of those helpers, so they check their names here, build
 * a two-part path and send it with Call or CallWithoutResult.
 */
#include "services/iam/api/group.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckName;
using detail::kGroups;
using detail::kUsers;

namespace {

// The arguments come user first, but the path puts the group first: ("ann", "ops") gives
// /v1/group/ops/user/ann. Both are plain strings, so the compiler does not notice a swapped pair.
std::string MemberPath(const std::string& userName, const std::string& groupName) {
  return kGroups.Entry(groupName) + "/user/" + userName;
}

// Keeps MemberPath's argument order; with two bad names the error for userName is the one
// returned.
util::Status CheckMember(const std::string& userName, const std::string& groupName) {
  VOKT_TRY(CheckName("userName", userName));
  return CheckName("groupName", groupName);
}

}  // namespace

util::Result<CreateGroupResult> CreateGroup(const qiz::Client& client,
                                            const std::shared_ptr<qiz::Body>& body) {
  return detail::CreateEntry<CreateGroupResult>(client, kGroups, body);
}

util::Result<GetGroupResult> GetGroup(const qiz::Client& client, const std::string& groupName) {
  return detail::GetEntry<GetGroupResult>(client, kGroups, groupName);
}

util::Result<UpdateGroupResult> UpdateGroup(const qiz::Client& client, const std::string& groupName,
                                            const std::shared_ptr<qiz::Body>& body) {
  // groupName picks the entry through the path, while a new name travels in the body
  // (UpdateGroupArgs), so a rename needs both.
  return detail::UpdateEntry<UpdateGroupResult>(client, kGroups, groupName, body);
}

util::Status DeleteGroup(const qiz::Client& client, const std::string& groupName) {
  return detail::DeleteEntry(client, kGroups, groupName);
}

util::Result<ListGroupResult> ListGroup(const qiz::Client& client) {
  return detail::ListEntries<ListGroupResult>(client, kGroups);
}

util::Status AddUserToGroup(const qiz::Client& client, const std::string& userName,
                            const std::string& groupName) {
  VOKT_TRY(CheckMember(userName, groupName));
  // Both names are in the path, so the request sets no body; removal uses the same path and
  // differs only in the method.
  return CallWithoutResult(client, {.method = "PUT", .uri = MemberPath(userName, groupName)});
}

util::Status DeleteUserFromGroup(const qiz::Client& client, const std::string& userName,
                                 const std::string& groupName) {
  VOKT_TRY(CheckMember(userName, groupName));
  return CallWithoutResult(client, {.method = "DELETE", .uri = MemberPath(userName, groupName)});
}

util::Result<ListUsersInGroupResult> ListUsersInGroup(const qiz::Client& client,
                                                      const std::string& groupName) {
  VOKT_TRY(CheckName("groupName", groupName));
  return Call<ListUsersInGroupResult>(client,
                                      {.method = "GET", .uri = kGroups.Entry(groupName) + "/user"});
}

util::Result<ListGroupsForUserResult> ListGroupsForUser(const qiz::Client& client,
                                                        const std::string& userName) {
  VOKT_TRY(CheckName("userName", userName));
  // The only path here that starts from kUsers, as it asks for membership from the user's side.
  return Call<ListGroupsForUserResult>(client,
                                       {.method = "GET", .uri = kUsers.Entry(userName) + "/group"});
}

}  // namespace services::iam::api
