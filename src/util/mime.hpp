// The file-extension to media-type table used to type stored objects.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace util {

inline constexpr const char* kDefaultMimeType = "application/octet-stream";

// The table, keyed by lower-case extension with its dot (".zip"). It is built when the program is
// compiled, in byte order of the extensions, so it is complete from the start and is never
// written.
class MimeMap {
 public:
  using Row = std::pair<std::string_view, std::string_view>;  // extension, type

  size_t size() const;
  // The i-th row in byte order of the extensions.
  Row operator[](size_t i) const;
  // The type of an extension (with its dot, case significant), or nullopt when no row has it.
  std::optional<std::string_view> Find(std::string_view extension) const;
};

const MimeMap& GetMimeMap();
// Nothing is left to fill: the table is complete before the first call.
inline void LoadMimeMap() {}

// The type for an object name: the text from its last "." to the end, looked up exactly (case
// matters); no dot or no entry gives kDefaultMimeType.
std::string TypeByExtension(std::string_view name);

}  // namespace util
