// User operations of the identity service - users, login profiles, the multi-factor switch,
// sub-users and the sub-user identity provider - one function each.
//
// Every operation function of this package takes the sending client (the identity client
// itself, as the request core's interface) first, then its names and, where it sends one, the
// JSON body its Client method made from a request record. Names become URI segments: an empty
// one, or one holding "/", "\", "?", "#", "%" or control characters, or "." / "..", is refused
// before anything is sent. Otherwise the function sends exactly one request (retried by the
// core) and returns the decoded answer, or the error of the exchange unchanged: a failed status
// as its QizServiceError, a send failure as the core's error, a decoding failure as the
// decoder's error. Functions without a result close the answer unread.
#pragma once

#include <memory>
#include <string>

#include "qiz/body.hpp"
#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam::api {

// POST /v1/user.
util::Result<CreateUserResult> CreateUser(const qiz::Client& client,
                                          const std::shared_ptr<qiz::Body>& body);
// GET /v1/user/<userName>.
util::Result<GetUserResult> GetUser(const qiz::Client& client, const std::string& userName);
// PUT /v1/user/<userName>.
util::Result<UpdateUserResult> UpdateUser(const qiz::Client& client, const std::string& userName,
                                          const std::shared_ptr<qiz::Body>& body);
// DELETE /v1/user/<userName>.
util::Status DeleteUser(const qiz::Client& client, const std::string& userName);
// GET /v1/user.
util::Result<ListUserResult> ListUser(const qiz::Client& client);

// PUT /v1/user/<userName>/loginProfile, for both forms of the request record.
util::Result<UpdateUserLoginProfileResult> UpdateUserLoginProfile(
    const qiz::Client& client, const std::string& userName, const std::shared_ptr<qiz::Body>& body);
// GET /v1/user/<userName>/loginProfile.
util::Result<GetUserLoginProfileResult> GetUserLoginProfile(const qiz::Client& client,
                                                            const std::string& userName);
// DELETE /v1/user/<userName>/loginProfile.
util::Status DeleteUserLoginProfile(const qiz::Client& client, const std::string& userName);
// POST /v1/user/operation/mfa/switch.
util::Status UserOperationMfaSwitch(const qiz::Client& client,
                                    const std::shared_ptr<qiz::Body>& body);

// PUT /v1/subUser/<userName>/update. The body comes before the name.
util::Result<UpdateUserResult> SubUserUpdate(const qiz::Client& client,
                                             const std::shared_ptr<qiz::Body>& body,
                                             const std::string& userName);
// GET /v1/subUser/idp/query.
util::Result<IdpWithStatus> GetSubUserIdpConfig(const qiz::Client& client);
// POST /v1/subUser/idp/updateStatus?status=<status>; the key is always sent, bare when the
// status is empty.
util::Result<IdpWithStatus> UpdateSubUserIdpStatus(const qiz::Client& client,
                                                   const std::string& status);
// POST /v1/subUser/idp/update.
util::Result<IdpWithStatus> UpdateSubUserIdp(const qiz::Client& client,
                                             const std::shared_ptr<qiz::Body>& body);
// POST /v1/subUser/idp/delete.
util::Status DeleteSubUserIdp(const qiz::Client& client);

}  // namespace services::iam::api
