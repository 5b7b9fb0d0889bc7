// The platform's two fixed API endpoints. They are deployment settings, which belong to the
// command layer; it fills this record from its settings and hands it to the client
// constructors, so the bindings never read settings themselves.
#pragma once

#include <string>

namespace services::vokt {

struct Endpoints {
  std::string Global;   // the platform's global API endpoint
  std::string Beijing;  // the Beijing-region API endpoint; also the endpoint of last resort
};

}  // namespace services::vokt
