// Fixed value sets of the storage service that operations and options check arguments against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services::kvq::api {

// "STANDARD", "STANDARD_IA", "COLD", "ARCHIVE", "MAZ_STANDARD", "MAZ_STANDARD_IA", "MAZ_COLD".
bool validStorageClass(std::string_view storageClass);
// "Standard", "Expedited", "LowCost".
bool validRestoreTier(std::string_view tier);
// "true", "false".
bool validForbidOverwrite(std::string_view value);
// "private", "public-read", "public-read-write".
bool validCannedAcl(std::string_view acl);
// "copy", "replace".
bool validMetadataDirective(std::string_view directive);

// The response-override keys of the object gets, each with its query key ("response" + key):
// ContentDisposition, ContentType, ContentLanguage, Expires, CacheControl, ContentEncoding.
const std::vector<std::pair<std::string, std::string>>& responseOverrideKeys();

// The inclusive range of a traffic limit, in bits per second.
inline constexpr int64_t kMinTrafficLimit = 819200;
inline constexpr int64_t kMaxTrafficLimit = 838860800;

// Bodies of at least this many bytes are sent with "Expect: 100-continue".
inline constexpr int64_t kExpectContinueThreshold = 1048576;

}  // namespace services::kvq::api
