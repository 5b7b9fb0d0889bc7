/*
 * Turns each role operation into one call of a shared detail helper, with kRoles choosing the
 * collection and the template argument choosing the record the answer is decoded into. There are
 * no checks, paths or state here, so a change to those helpers reaches users and roles alike.
 */
#include "services/iam/api/role.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::kRoles;

util::Result<CreateRoleResult> CreateRole(const qiz::Client& client,
                                          const std::shared_ptr<qiz::Body>& body) {
  return detail::CreateEntry<CreateRoleResult>(client, kRoles, body);
}

util::Result<GetRoleResult> GetRole(const qiz::Client& client, const std::string& roleName) {
  return detail::GetEntry<GetRoleResult>(client, kRoles, roleName);
}

util::Result<UpdateRoleResult> UpdateRole(const qiz::Client& client, const std::string& roleName,
                                          const std::shared_ptr<qiz::Body>& body) {
  return detail::UpdateEntry<UpdateRoleResult>(client, kRoles, roleName, body);
}

// Returns a bare Status, so no result type is named: success says only that the exchange did not
// fail.
util::Status DeleteRole(const qiz::Client& client, const std::string& roleName) {
  return detail::DeleteEntry(client, kRoles, roleName);
}

util::Result<ListRoleResult> ListRole(const qiz::Client& client) {
  return detail::ListEntries<ListRoleResult>(client, kRoles);
}

}  // namespace services::iam::api
