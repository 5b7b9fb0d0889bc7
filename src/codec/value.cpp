/*
 * Looks up object members by key and compares two values deeply, recursing through the elements of
 * arrays and objects.
 */
#include "codec/value.hpp"

namespace codec {

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const {
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return as_bool() == other.as_bool();
    case Kind::Number: {
      const auto& a = std::get<Number>(v_);
      const auto& b = std::get<Number>(other.v_);
      if (a.form != Number::kFloat && b.form != Number::kFloat) {
        // Integers are compared exactly, as doubles would merge 2^53 and 2^53 + 1. The sign test
        // keeps a signed -1 apart from the largest uint64_t, which has the same stored bits.
        return a.i == b.i && (a.form == b.form || a.i >= 0);
      }
      return a.d == b.d;
    }
    case Kind::String: return as_string() == other.as_string();
    case Kind::Array: return as_array() == other.as_array();
    case Kind::Object: return as_object() == other.as_object();
  }
  return false;
}

}  // namespace codec
