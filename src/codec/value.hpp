// Any JSON value: null, true/false, a number, a text, a list or an object (keys in byte order).
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace codec {

class Value {
 public:
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Numbers are 64-bit floats. Integers read from YAML, or made from an integer here, keep
  // their exact value as well, and are written as integers.
  Value(double d) : v_(Number{d, 0, Number::kFloat}) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) Value(I v) {
    if constexpr (std::is_signed_v<I>) {
      v_ = Number{static_cast<double>(v), static_cast<int64_t>(v), Number::kInt};
    } else {
      v_ = Number{static_cast<double>(v), static_cast<int64_t>(v), Number::kUint};
    }
  }
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors; calling one for another kind is a programming error (checked).
  bool as_bool() const { return std::get<bool>(v_); }
  double as_double() const { return std::get<Number>(v_).d; }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // For numbers: whether the value is held as an exact integer (signed or unsigned).
  bool is_integer() const { return is_number() && std::get<Number>(v_).form != Number::kFloat; }
  bool is_unsigned() const { return is_number() && std::get<Number>(v_).form == Number::kUint; }
  int64_t as_int64() const { return std::get<Number>(v_).i; }
  uint64_t as_uint64() const { return static_cast<uint64_t>(std::get<Number>(v_).i); }

 private:
  struct Number {
    enum Form : uint8_t { kFloat, kInt, kUint };
    double d;
    int64_t i;
    Form form;
  };
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

}  // namespace codec
