// The verbose text form of a record, as "%+v" prints it: "&{Name:abc Count:3 Inner:{A:1}}".
#pragma once

#include <string>
#include <type_traits>

#include "codec/record.hpp"

namespace codec {

// Fields by their own names in table order, separated by one blank, JSON key or not; texts
// without quotes, flags as true and false; nested and embedded records in braces (embedded ones
// under their type name); lists as [a b]. Records of other fields (numbers, times, optionals,
// maps, generic values) are not printed this way: such a field prints as nothing.
std::string VerboseAny(const void* value, const TypeInfo* type);

// "&{...}" for a record.
template <class T>
requires(!std::is_pointer_v<T>) std::string Verbose(const T& value) {
  std::string out = "&";
  out.append(VerboseAny(&value, TypeOf<T>()));
  return out;
}

// "<nil>" for nullptr, else "&{...}".
template <class T>
std::string Verbose(const T* value) {
  return value == nullptr ? std::string("<nil>") : Verbose(*value);
}

}  // namespace codec
