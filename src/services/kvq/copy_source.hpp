// What the copy wrappers of the object storage client share.
#pragma once

#include <string>

namespace services::kvq::internal {

// The source of a copy as the copy requests name it: "/" + bucket + "/" + key (the request
// encodes it when it sets the header).
inline std::string CopySource(const std::string& bucket, const std::string& key) {
  return "/" + bucket + "/" + key;
}

}  // namespace services::kvq::internal
