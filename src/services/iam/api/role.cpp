#include "services/iam/api/role.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CallWithoutResult;
using detail::CheckBody;
using detail::CheckName;

namespace {

std::string RolePath(const std::string& roleName) {
  return std::string(detail::kRolePath) + "/" + roleName;
}

}  // namespace

util::Result<CreateRoleResult> CreateRole(const qiz::Client& client,
                                          const std::shared_ptr<qiz::Body>& body) {
  if (auto st = CheckBody(body); !st) return std::unexpected(st.error());
  return Call<CreateRoleResult>(client,
                                {.method = "POST", .uri = detail::kRolePath, .body = body});
}

util::Result<GetRoleResult> GetRole(const qiz::Client& client, const std::string& roleName) {
  if (auto st = CheckName("roleName", roleName); !st) return std::unexpected(st.error());
  return Call<GetRoleResult>(client, {.method = "GET", .uri = RolePath(roleName)});
}

util::Result<UpdateRoleResult> UpdateRole(const qiz::Client& client, const std::string& roleName,
                                          const std::shared_ptr<qiz::Body>& body) {
  if (auto st = CheckName("roleName", roleName); !st) return std::unexpected(st.error());
  if (auto st = CheckBody(body); !st) return std::unexpected(st.error());
  return Call<UpdateRoleResult>(client,
                                {.method = "PUT", .uri = RolePath(roleName), .body = body});
}

util::Status DeleteRole(const qiz::Client& client, const std::string& roleName) {
  if (auto st = CheckName("roleName", roleName); !st) return st;
  return CallWithoutResult(client, {.method = "DELETE", .uri = RolePath(roleName)});
}

util::Result<ListRoleResult> ListRole(const qiz::Client& client) {
  return Call<ListRoleResult>(client, {.method = "GET", .uri = detail::kRolePath});
}

}  // namespace services::iam::api
