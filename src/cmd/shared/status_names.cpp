/*
 * Turns instance status codes into display words, falling back to the number itself.
 */
#include "cmd/shared/status_names.hpp"

namespace vokt::cmd {

const std::map<int32_t, std::string>& devStatusNames() {
  // Codes 7 and 8 share "updating", so a name does not always lead back to one code.
  static const std::map<int32_t, std::string> names = {
      {0, "creating"},     {1, "queued"},      {2, "deploying"},       {3, "running"},
      {4, "powering-off"}, {5, "powered-off"}, {6, "powering-on"},     {7, "updating"},
      {8, "updating"},     {9, "scaling"},     {10, "image-building"}, {11, "deleting"},
      {19, "abnormal"},
  };
  return names;
}

std::string devStatusText(int32_t code) {
  const auto& names = devStatusNames();
  if (auto it = names.find(code); it != names.end()) return it->second;
  return std::to_string(code);
}

}  // namespace vokt::cmd
