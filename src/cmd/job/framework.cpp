#include "cmd/job/framework.hpp"

#include <array>
#include <utility>

#include "util/text.hpp"

namespace vokt::cmd::job {

std::string normalizeJobFramework(std::string_view framework) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCanonical = {{
      {"ray", "RayJob"},
      {"mxnet", "MXNetJob"},
      {"pytorch", "PyTorchJob"},
      {"tensorflow", "TensorFlowJob"},
      {"zembazemba", "ZembaZembaJob"},
  }};
  std::string_view rest = framework;
  if (rest.size() >= 3 && rest.ends_with("Job")) rest.remove_suffix(3);
  const std::string key = util::ToLowerASCII(rest);
  for (const auto& [k, name] : kCanonical) {
    if (key == k) return std::string(name);
  }
  return std::string(rest) + "Job";
}

}  // namespace vokt::cmd::job
