// The file-extension to media-type table used to type stored objects.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace util {

inline constexpr const char* kDefaultMimeType = "application/octet-stream";

// The table, keyed by lower-case extension with its dot (".zip"), filled once on first use.
const std::unordered_map<std::string, std::string>& GetMimeMap();
// Fills the table (once; later calls do nothing). GetMimeMap calls it.
void LoadMimeMap();

// The type for an object name: the text from its last "." to the end, looked up exactly (case
// matters); no dot or no entry gives kDefaultMimeType.
std::string TypeByExtension(std::string_view name);

}  // namespace util
