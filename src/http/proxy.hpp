// The proxy that the environment names for an address.
//
// The variables, each read in lower case first and then in upper case, an empty value counting
// as unset:
// - https_proxy for "https" addresses, http_proxy for "http" ones, all_proxy for either when the
//   scheme's own variable is unset. A value without "scheme://" is an HTTP proxy
//   ("proxy.example:3128" is "http://proxy.example:3128").
// - no_proxy: addresses reached directly, a list separated by commas (or blanks). "*" alone
//   means every address. An entry is a host name, which matches itself and every name below it
//   ("example.com" and ".example.com" both match "example.com" and "a.example.com"; a leading
//   "*." is read as "."), an IP address, which matches that address, or an IP network in
//   address/prefix form. An entry with ":port" matches only that port. Case does not matter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qiz::http {

// Looks up one environment variable: its value, "" when unset.
using EnvLookup = std::function<std::string(const char* name)>;

// The process environment.
std::string ProcessEnv(const char* name);

// The proxy for a request to url ("scheme://host[:port]/..."), or "" for a direct connection.
std::string EnvironmentProxyFor(std::string_view url, const EnvLookup& env = ProcessEnv);

}  // namespace qiz::http
