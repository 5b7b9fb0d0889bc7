// The names of development-instance statuses, as lists and details print them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vokt::cmd {

// Development-instance statuses by code (13 rows; 12 to 18 have none).
const std::map<int32_t, std::string>& devStatusNames();
// The name of a code, or the code in decimal when it has none ("12", "-1").
std::string devStatusText(int32_t code);

}  // namespace vokt::cmd
