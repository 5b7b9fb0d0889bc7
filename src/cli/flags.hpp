// Typed command-line flags: long name, optional one-letter shorthand, usage text, default, and a
// value that lives in a caller's variable or optional (or in the flag itself when none is given).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/completion.hpp"
#include "util/error.hpp"

namespace cli {

enum class FlagType {
  String,
  Bool,
  Int,          // int
  Int32,        // int32_t
  Int64,        // int64_t
  StringList,   // std::vector<std::string>: each occurrence one CSV record
  StringArray,  // std::vector<std::string>: each occurrence one element, never split
  IntList,      // std::vector<int>: each occurrence comma-separated decimal integers
};

namespace detail {
class FlagValue;
}

class Flag {
 public:
  ~Flag();
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  const std::string& Name() const { return name_; }
  char Shorthand() const { return shorthand_; }  // '\0' for none
  const std::string& Usage() const { return usage_; }
  FlagType Type() const { return type_; }
  bool IsBool() const { return type_ == FlagType::Bool; }

  // Written on the command line of the current run (even with the default value).
  bool Changed() const { return changed_; }

  // The type word help shows after the name ("string", "int32", "strings", "string...", "ints";
  // empty for bool).
  std::string TypeName() const;
  // The default as help shows it; empty when it is the zero value of the type (always for a
  // list, which starts empty).
  std::string DefaultText() const;

  // Applies one occurrence of the flag with the given value text, exactly as the command line
  // does (a bare bool flag is "true"). Fails with "invalid value %q for flag --name: <reason>".
  util::Status Set(std::string_view text);
  // Back to the default value, not changed.
  void Reset();

  // A required flag must be written on the command line before the handler runs.
  Flag& Required(bool on = true) {
    required_ = on;
    return *this;
  }
  bool IsRequired() const { return required_; }

  // The value completion of this flag.
  Flag& Complete(CompletionFunc f) {
    completion_ = std::move(f);
    return *this;
  }
  const CompletionFunc& Completion() const { return completion_; }

  // The current value (the default while an optional target is empty); T must match Type()
  // (std::string, bool, int, int32_t, int64_t, std::vector<std::string>, std::vector<int>), else
  // null.
  template <class T>
  const T* Value() const;

 private:
  friend class FlagSet;
  friend class Command;
  Flag(std::string name, char shorthand, std::string usage, FlagType type,
       std::unique_ptr<detail::FlagValue> value);
  const void* Target() const;

  std::string name_;
  char shorthand_;
  std::string usage_;
  FlagType type_;
  std::unique_ptr<detail::FlagValue> value_;
  bool changed_ = false;
  bool required_ = false;
  CompletionFunc completion_;
};

// Where a flag keeps its value: in the caller's variable, which holds the default until the
// command line writes the flag; in the caller's optional, which stays empty until then (for a
// value that only a written flag may change, one that overrides a file, say); or, bound to
// neither (null), in the flag itself.
template <class T>
struct FlagTarget {
  // Implicit, so that a definition takes the pointer itself.
  FlagTarget(std::nullptr_t = nullptr) {}
  FlagTarget(T* variable) : variable(variable) {}
  FlagTarget(std::optional<T>* written) : written(written) {}
  T* variable = nullptr;
  std::optional<T>* written = nullptr;
};

// The flags one command defines, in definition order. Defining a long name or a shorthand twice in
// one set is a programming error and aborts.
class FlagSet {
 public:
  FlagSet();
  ~FlagSet();
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Each definition binds `target` (see FlagTarget) and returns the flag.
  Flag& String(std::string name, char shorthand, std::string def, std::string usage,
               FlagTarget<std::string> target = {});
  Flag& Bool(std::string name, char shorthand, bool def, std::string usage,
             FlagTarget<bool> target = {});
  Flag& Int(std::string name, char shorthand, int def, std::string usage,
            FlagTarget<int> target = {});
  Flag& Int32(std::string name, char shorthand, int32_t def, std::string usage,
              FlagTarget<int32_t> target = {});
  Flag& Int64(std::string name, char shorthand, int64_t def, std::string usage,
              FlagTarget<int64_t> target = {});
  // A list starts empty; each occurrence on a command line appends.
  Flag& StringList(std::string name, char shorthand, std::string usage,
                   FlagTarget<std::vector<std::string>> target = {});
  Flag& StringArray(std::string name, char shorthand, std::string usage,
                    FlagTarget<std::vector<std::string>> target = {});
  Flag& IntList(std::string name, char shorthand, std::string usage,
                FlagTarget<std::vector<int>> target = {});

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char shorthand) const;
  std::vector<Flag*> All() const;
  bool Empty() const { return flags_.empty(); }
  void ResetAll();

 private:
  Flag& Add(std::string name, char shorthand, std::string usage, FlagType type,
            std::unique_ptr<detail::FlagValue> value);
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The items of a list flag bound to an optional: none while the flag is not written.
template <class T>
const std::vector<T>& ItemsOf(const std::optional<std::vector<T>>& written) {
  static const std::vector<T> none;
  return written ? *written : none;
}

// Reads one occurrence of a text-list flag as a CSV record: fields separated by commas, a field in
// double quotes may hold commas, "" inside quotes is one quote; a quote inside an unquoted field or
// text after a closing quote is an error. An empty text is no field at all.
util::Result<std::vector<std::string>> ParseCsvRecord(std::string_view text);

template <class T>
const T* Flag::Value() const {
  bool ok = false;
  if constexpr (std::is_same_v<T, std::string>) {
    ok = type_ == FlagType::String;
  } else if constexpr (std::is_same_v<T, bool>) {
    ok = type_ == FlagType::Bool;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    ok = type_ == FlagType::Int64;
  } else if constexpr (std::is_same_v<T, int>) {
    ok = type_ == FlagType::Int || type_ == FlagType::Int32;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    ok = type_ == FlagType::StringList || type_ == FlagType::StringArray;
  } else if constexpr (std::is_same_v<T, std::vector<int>>) {
    ok = type_ == FlagType::IntList;
  }
  return ok ? static_cast<const T*>(Target()) : nullptr;
}

}  // namespace cli
