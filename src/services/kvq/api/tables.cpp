/*
 * Checks string arguments against fixed sets of accepted names and supplies the table of
 * response-override keys. Each check passes its own constant array to one shared linear search,
 * which suits sets this small. Matching is exact and case-sensitive: "COLD" is a storage class,
 * "cold" is not.
 */
#include "services/kvq/api/tables.hpp"

#include <algorithm>
#include <array>

namespace services::kvq::api {
namespace {

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& set, std::string_view v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// The array size is written by hand and must follow the list. Too small a size does not compile;
// too large a size pads the array with empty views, and OneOf would then accept an empty argument.
constexpr std::array<std::string_view, 7> kStorageClasses = {
    "STANDARD", "STANDARD_IA", "COLD", "ARCHIVE", "MAZ_STANDARD", "MAZ_STANDARD_IA", "MAZ_COLD"};
constexpr std::array<std::string_view, 3> kRestoreTiers = {"Standard", "Expedited", "LowCost"};
constexpr std::array<std::string_view, 2> kForbidOverwrite = {"true", "false"};
constexpr std::array<std::string_view, 3> kCannedAcls = {"private", "public-read",
                                                         "public-read-write"};
constexpr std::array<std::string_view, 2> kDirectives = {"copy", "replace"};

}  // namespace

bool validStorageClass(std::string_view v) { return OneOf(kStorageClasses, v); }
bool validRestoreTier(std::string_view v) { return OneOf(kRestoreTiers, v); }
bool validForbidOverwrite(std::string_view v) { return OneOf(kForbidOverwrite, v); }
bool validCannedAcl(std::string_view v) { return OneOf(kCannedAcls, v); }
bool validMetadataDirective(std::string_view v) { return OneOf(kDirectives, v); }

const std::vector<std::pair<std::string, std::string>>& responseOverrideKeys() {
  // Built once, on the first call, even when threads race for it, so the returned reference stays
  // valid for later callers.
  static const std::vector<std::pair<std::string, std::string>> keys = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* k : {"ContentDisposition", "ContentType", "ContentLanguage", "Expires",
                          "CacheControl", "ContentEncoding"}) {
      out.emplace_back(k, std::string("response") + k);
    }
    return out;
  }();
  return keys;
}

}  // namespace services::kvq::api
