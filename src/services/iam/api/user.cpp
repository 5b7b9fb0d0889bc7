#include "services/iam/api/user.hpp"

#include "services/iam/api/operation.hpp"

namespace services::iam::api {

using detail::Call;
using detail::CheckName;

namespace {

std::string UserPath(const std::string& userName) {
  return std::string(detail::kUserPath) + "/" + userName;
}

}  // namespace

util::Result<GetUserResult> GetUser(const qiz::Client& client, const std::string& userName) {
  if (auto st = CheckName("userName", userName); !st) return std::unexpected(st.error());
  return Call<GetUserResult>(client, {.method = "GET", .uri = UserPath(userName)});
}

}  // namespace services::iam::api
