// Wire records of the identity service: what its answers decode into and what its requests
// carry as JSON bodies. Times travel as RFC 3339 text; a key an answer leaves out keeps the
// field's zero value (empty text, false, the zero time), and keys without a field are skipped.
#pragma once

#include <string>

#include "codec/record.hpp"
#include "codec/time.hpp"

namespace services::iam::api {

// ---------------------------------------------------------------------------------------------
// Users.

struct UserModel {
  std::string Id;
  std::string Name;
  codec::Time CreateTime;
  std::string Description;
  bool Enabled = false;
  std::string Contact;
  codec::Time JoinTime;
};
// The user records that repeat these fields under their own types share this list, so their
// JSON and YAML forms stay identical to UserModel's.
#define VOKT_IAM_USER_FIELDS                                                     \
  VOKT_FIELD(Id, "id"), VOKT_FIELD(Name, "name"), VOKT_FIELD(CreateTime, "createTime"), \
      VOKT_FIELD(Description, "description"), VOKT_FIELD(Enabled, "enabled"),          \
      VOKT_FIELD(Contact, "contact"), VOKT_FIELD(JoinTime, "joinTime")
VOKT_RECORD(UserModel, VOKT_IAM_USER_FIELDS);

// The answer of the user look-up: the user's keys at the top level, plus the last login.
struct GetUserResult : UserModel {
  codec::Time LastLoginTime;
};
VOKT_RECORD(GetUserResult,
    VOKT_BASE(UserModel),
    VOKT_FIELD(LastLoginTime, "lastLoginTime"));

#undef VOKT_IAM_USER_FIELDS

}  // namespace services::iam::api
