// Paths below "/api/v1/resourcepools", shared by the pool, node and queue operations.
#pragma once

#include <string>

#include "services/vokt/resource/pool.hpp"

namespace services::vokt::resource {

// "/api/v1/resourcepools/<id>"; the id must have passed CheckPathSegment.
inline std::string PoolPath(const std::string& resourcePoolID) {
  return std::string(kResourcePoolsPath) + "/" + resourcePoolID;
}

}  // namespace services::vokt::resource
