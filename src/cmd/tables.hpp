// Read-only tables of the command package: image-pack job state names, the document templates of
// development instances and inference services, and the pattern a release version must match.
// Each is built once, on first use, and never changes afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace re2 {
class RE2;
}

namespace vokt::cmd {

// 0 "queued", 1 "running", 2 "succeeded", 3 "failed", 4 "cancelled".
const std::map<int32_t, std::string>& imagePackJobStatusNames();
// The default development-instance document, indented JSON without a final line break.
const std::string& devCreateTemplateJSON();
// The default inference-service document, indented JSON without a final line break.
const std::string& serviceTemplateJSON();
// "^v?\d+\.\d+\.\d+$".
const re2::RE2& versionPattern();

}  // namespace vokt::cmd
