// Access-key operations of the identity service, one function each (the conventions of
// services/iam/api/user.hpp). The answer that creates a key carries its secret key: it is
// handed to the caller only, and a decoding failure of these answers quotes none of their text.
#pragma once

#include <string>

#include "qiz/client.hpp"
#include "services/iam/api/model.hpp"
#include "util/error.hpp"

namespace services::iam::api {

// POST /v1/user/<userName>/accesskey, no body.
util::Result<CreateAccessKeyResult> CreateAccessKey(const qiz::Client& client,
                                                    const std::string& userName);
// PUT /v1/user/<userName>/accesskey/<accessKeyId>?disable (the bare key).
util::Result<UpdateAccessKeyResult> DisableAccessKey(const qiz::Client& client,
                                                     const std::string& userName,
                                                     const std::string& accessKeyId);
// PUT /v1/user/<userName>/accesskey/<accessKeyId>?enable (the bare key).
util::Result<UpdateAccessKeyResult> EnableAccessKey(const qiz::Client& client,
                                                    const std::string& userName,
                                                    const std::string& accessKeyId);
// DELETE /v1/user/<userName>/accesskey/<accessKeyId>.
util::Status DeleteAccessKey(const qiz::Client& client, const std::string& userName,
                             const std::string& accessKeyId);
// GET /v1/user/<userName>/accesskey.
util::Result<ListAccessKeyResult> ListAccessKey(const qiz::Client& client,
                                                const std::string& userName);

}  // namespace services::iam::api
