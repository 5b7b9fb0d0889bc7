// HTTP tokens: the syntax of methods and header names, shared by the request checks and the
// canonical form of header names.
#pragma once

#include <algorithm>
#include <string_view>

namespace qiz::http {

// The bytes of an HTTP token (RFC 7230 tchar).
inline bool IsTokenByte(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

inline bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return IsTokenByte(static_cast<unsigned char>(c));
  });
}

}  // namespace qiz::http
