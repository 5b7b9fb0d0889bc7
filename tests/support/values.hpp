// Generic values in tests: their JSON text, an object's member, and whether two are the same.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "codec/value.hpp"

namespace testsupport {

// A generic value's JSON text, by which tests compare values: numbers by their written form.
inline std::string JsonOf(const codec::Value& v) {
  auto text = codec::json::Encode(v);
  return text ? *text : "unwritable: " + text.error().message();
}

// The member of an object under `key`, or null (also when v is no object).
inline const codec::Value* Member(const codec::Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.as_object().find(key);
  return it == v.as_object().end() ? nullptr : &it->second;
}

// Whether two values are the same: numbers by their value as floats, unless both are exact
// integers, which compare exactly.
inline bool SameValue(const codec::Value& a, const codec::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case codec::Value::Kind::Null: return true;
    case codec::Value::Kind::Bool: return a.as_bool() == b.as_bool();
    case codec::Value::Kind::Number:
      if (a.is_integer() && b.is_integer()) {
        return a.as_int64() == b.as_int64() &&
               (a.is_unsigned() == b.is_unsigned() || a.as_int64() >= 0);
      }
      return a.as_double() == b.as_double();
    case codec::Value::Kind::String: return a.as_string() == b.as_string();
    case codec::Value::Kind::Array:
      return std::equal(a.as_array().begin(), a.as_array().end(), b.as_array().begin(),
                        b.as_array().end(), SameValue);
    case codec::Value::Kind::Object:
      return std::equal(a.as_object().begin(), a.as_object().end(), b.as_object().begin(),
                        b.as_object().end(), [](const auto& x, const auto& y) {
                          return x.first == y.first && SameValue(x.second, y.second);
                        });
  }
  return false;
}

}  // namespace testsupport
