// The framework a job names, as the platform spells it.
#pragma once

#include <string>
#include <string_view>

namespace vokt::cmd::job {

// The platform's name of a framework given in any letter case, with or without the "Job" suffix
// ("pytorch" and "PyTorchJob" both give "PyTorchJob"); any other name keeps its spelling and ends
// in "Job".
std::string normalizeJobFramework(std::string_view framework);

}  // namespace vokt::cmd::job
