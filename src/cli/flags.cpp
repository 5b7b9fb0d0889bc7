/*
 * Defines typed flags and turns the text of each occurrence into a value. A definition call such
 * as FlagSet::Int wraps the target and default in a Storage, puts that into the value class for
 * the type, and passes it to Add, which checks the names and keeps the Flag. Flag::Set hands text
 * to the value class, which parses it and writes through Storage; Reset takes the same path back
 * to the default. Mistakes in a definition abort the process, while bad text comes back as a
 * Status.
 */
#include "cli/flags.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "util/decimal.hpp"
#include "util/text.hpp"

namespace cli {

// Flag::Value<int> accepts both flag types and casts the same untyped pointer, which is right only
// while the two are one type.
static_assert(std::is_same_v<int32_t, int>, "Int and Int32 flags share one representation");

namespace detail {

// The typed part of a flag: where its value lives, its default, and how a command-line text
// becomes a value. Set returns the bare reason on failure; Flag::Set adds the flag's name.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  virtual util::Status Set(std::string_view text) = 0;
  virtual void Reset() = 0;
  virtual std::string DefaultText() const = 0;
  // Address of the current value with its type erased. Flag::Value casts it back after checking
  // only type_, so the FlagType passed to Add must agree with the T of the value class.
  virtual const void* Target() const = 0;
};

}  // namespace detail

namespace {

using detail::FlagValue;

// Where a flag's value lives (see FlagTarget).
template <class T>
class Storage {
 public:
  Storage(FlagTarget<T> target, T def)
      : variable_(target.variable), written_(target.written), def_(std::move(def)) {
    // An optional target is emptied rather than filled, so the caller can tell a flag that was not
    // written from one written with its default value.
    if (written_ != nullptr) {
      written_->reset();
      return;
    }
    if (variable_ == nullptr) {
      // The flag's own value sits on the heap so that variable_ stays right when the Storage is
      // moved into its value class; the address of a plain member would point into the moved-from
      // object.
      owned_ = std::make_unique<T>();
      variable_ = owned_.get();
    }
    *variable_ = def_;
  }
  // The value as the command line changes it; an empty optional takes the default first.
  T& writable() {
    if (written_ == nullptr) return *variable_;
    // Lists need an object to append to and the other types one to assign to; starting from def_
    // serves both.
    if (!written_->has_value()) written_->emplace(def_);
    return **written_;
  }
  // With an optional target the result refers to def_ while the optional is empty and to its
  // content afterwards. A pointer obtained through Target must therefore be fetched again after a
  // Set or Reset.
  const T& value() const {
    if (written_ == nullptr) return *variable_;
    return written_->has_value() ? **written_ : def_;
  }
  const T& def() const { return def_; }
  void Reset() {
    if (written_ != nullptr) {
      written_->reset();
    } else {
      *variable_ = def_;
    }
  }

 private:
  std::unique_ptr<T> owned_;
  // Stays null for a target that is only an optional, so the methods test written_ before they
  // dereference this.
  T* variable_;
  std::optional<T>* written_;
  T def_;
};

class StringValue final : public FlagValue {
 public:
  explicit StringValue(Storage<std::string> s) : s_(std::move(s)) {}
  util::Status Set(std::string_view text) override {
    s_.writable() = std::string(text);
    return {};
  }
  void Reset() override { s_.Reset(); }
  // An empty result makes help leave out its "(default ...)" part.
  std::string DefaultText() const override { return s_.def().empty() ? "" : util::Quote(s_.def()); }
  const void* Target() const override { return &s_.value(); }

 private:
  Storage<std::string> s_;
};

class BoolValue final : public FlagValue {
 public:
  explicit BoolValue(Storage<bool> s) : s_(std::move(s)) {}
  // The match is exact: "yes", "tRUE" and an empty text all fail, and a failure leaves the stored
  // value as it was.
  util::Status Set(std::string_view text) override {
    // The usual spellings: 1/0, t/f and true/false in lower, upper and title case.
    static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
    static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
    for (auto t : kTrue) {
      if (text == t) {
        s_.writable() = true;
        return {};
      }
    }
    for (auto f : kFalse) {
      if (text == f) {
        s_.writable() = false;
        return {};
      }
    }
    return util::Fail("not a boolean");
  }
  void Reset() override { s_.Reset(); }
  std::string DefaultText() const override { return s_.def() ? "true" : ""; }
  const void* Target() const override { return &s_.value(); }

 private:
  Storage<bool> s_;
};

template <class T>
class IntValue final : public FlagValue {
 public:
  explicit IntValue(Storage<T> s) : s_(std::move(s)) {}
  util::Status Set(std::string_view text) override {
    VOKT_ASSIGN_OR_RETURN(s_.writable(), util::ParseDecimal<T>(text));
    return {};
  }
  void Reset() override { s_.Reset(); }
  // A default of 8 gives "8", while 0 gives no text and so no default in help.
  std::string DefaultText() const override { return s_.def() == 0 ? "" : std::to_string(s_.def()); }
  const void* Target() const override { return &s_.value(); }

 private:
  Storage<T> s_;
};

class StringListValue final : public FlagValue {
 public:
  StringListValue(Storage<std::vector<std::string>> s, bool csv) : s_(std::move(s)), csv_(csv) {}
  // With csv_ set, the text a,b adds two elements and an empty text adds none. Without it, a,b is
  // one element, and an empty text adds one empty element.
  util::Status Set(std::string_view text) override {
    std::vector<std::string> items;
    if (csv_) {
      // Parsing goes into a local list first, so a record that fails halfway adds none of its
      // fields.
      VOKT_ASSIGN_OR_RETURN(items, ParseCsvRecord(text));
    } else {
      items.emplace_back(text);
    }
    // Called even when there are no items: an optional target then holds an empty list, which
    // still tells the caller that the flag was written.
    auto& list = s_.writable();
    for (auto& item : items) list.push_back(std::move(item));
    return {};
  }
  void Reset() override { s_.Reset(); }
  std::string DefaultText() const override { return ""; }
  const void* Target() const override { return &s_.value(); }

 private:
  Storage<std::vector<std::string>> s_;
  bool csv_;
};

class IntListValue final : public FlagValue {
 public:
  explicit IntListValue(Storage<std::vector<int>> s) : s_(std::move(s)) {}
  util::Status Set(std::string_view text) override {
    // An empty occurrence adds nothing, as for text lists.
    std::vector<int> items;
    if (!text.empty()) {
      size_t start = 0;
      while (true) {
        // For "3,4" the first pass finds the comma at 1, takes "3" and moves start to 2; the
        // second finds none, takes the rest and stops. After a trailing comma start equals the
        // text size, which substr accepts, and the item handed to the parser is empty.
        size_t comma = text.find(',', start);
        std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto v = util::ParseDecimal<int>(item);
        // Returning before the list is touched means "1,x" does not leave the 1 behind.
        if (!v) return util::Failf("{} in item {}", v.error().message(), util::Quote(item));
        items.push_back(*v);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
    auto& list = s_.writable();
    list.insert(list.end(), items.begin(), items.end());
    return {};
  }
  void Reset() override { s_.Reset(); }
  std::string DefaultText() const override { return ""; }
  const void* Target() const override { return &s_.value(); }

 private:
  Storage<std::vector<int>> s_;
};

// Reports a programming error in a flag definition. It does not return, so Add needs no error
// result and its callers can chain on the Flag& directly.
[[noreturn]] void DefinitionFault(const std::string& what) {
  std::fprintf(stderr, "command-line flags: %s\n", what.c_str());
  std::abort();
}

}  // namespace

// --- CSV ------------------------------------------------------------------------------------

util::Result<std::vector<std::string>> ParseCsvRecord(std::string_view text) {
  std::vector<std::string> fields;
  // Only a wholly empty text gives no field; a quoted empty text "" gives one empty field.
  if (text.empty()) return fields;
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < text.size() && text[i] == '"') {
      // Remembered because i has reached the end of the text by the time a missing closing quote
      // is noticed. Columns in the messages count bytes from 1.
      size_t open = i;
      ++i;
      while (true) {
        if (i >= text.size()) {
          return util::Failf("unclosed quote at column {}", open + 1);
        }
        // A doubled quote must be tested before a closing one, or the first of the pair would end
        // the field early. The field "a""b" thus becomes a"b.
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        field += text[i++];
      }
      // Only a comma or the end may follow: in "a"b the index is 3 after the closing quote, so the
      // error names column 4.
      if (i < text.size() && text[i] != ',') {
        return util::Failf("text after a closing quote at column {}", i + 1);
      }
    } else {
      size_t end = text.find(',', i);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(i, end - i);
      // The offset q is relative to raw, so i is added back: ab"c at the start of the text has q =
      // 2 and reports column 3.
      if (size_t q = raw.find('"'); q != std::string_view::npos) {
        return util::Failf("quote inside an unquoted field at column {}", i + q + 1);
      }
      field.assign(raw);
      i = end;
    }
    fields.push_back(std::move(field));
    // Both branches leave i on a comma or at the end of the text, so what remains here can only be
    // a separator.
    if (i >= text.size()) break;
    ++i;  // the comma; a comma at the very end leaves one more, empty field
    // For "a," the index moves from 1 to 2, the text size, and the result is "a" and an empty
    // field.
    if (i == text.size()) {
      fields.emplace_back();
      break;
    }
  }
  return fields;
}

// --- Flag -----------------------------------------------------------------------------------

Flag::Flag(std::string name, char shorthand, std::string usage, FlagType type,
           std::unique_ptr<detail::FlagValue> value)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      type_(type),
      value_(std::move(value)) {}

// Defined here because the header only forward-declares FlagValue, and destroying the unique_ptr
// needs the complete type.
Flag::~Flag() = default;

std::string Flag::TypeName() const {
  switch (type_) {
    case FlagType::String: return "string";
    // Help prints no type word after the name of a bool flag.
    case FlagType::Bool: return "";
    case FlagType::Int: return "int";
    case FlagType::Int32: return "int32";
    case FlagType::Int64: return "int64";
    case FlagType::StringList: return "strings";
    case FlagType::StringArray: return "string...";
    case FlagType::IntList: return "ints";
  }
  return "";
}

std::string Flag::DefaultText() const { return value_->DefaultText(); }
const void* Flag::Target() const { return value_->Target(); }

util::Status Flag::Set(std::string_view text) {
  if (auto st = value_->Set(text); !st) {
    // Names the flag by both forms when it has a shorthand, as in -v/--verbose, otherwise by
    // --verbose alone.
    std::string written =
        shorthand_ != '\0' ? fmt::format("-{}/--{}", shorthand_, name_) : "--" + name_;
    return util::Failf("invalid value {} for flag {}: {}", util::Quote(text), written,
                       st.error().message());
  }
  // Reached only on success, so a rejected text does not mark the flag as written.
  changed_ = true;
  return {};
}

// Clears what a run wrote; the required mark and the completion function belong to the definition
// and stay.
void Flag::Reset() {
  value_->Reset();
  changed_ = false;
}

// --- FlagSet --------------------------------------------------------------------------------

FlagSet::FlagSet() = default;
FlagSet::~FlagSet() = default;

// The checks run before the flag is stored, but the Storage built by the caller has already
// written the default into a bound variable or emptied a bound optional.
Flag& FlagSet::Add(std::string name, char shorthand, std::string usage, FlagType type,
                   std::unique_ptr<detail::FlagValue> value) {
  if (name.empty() || name.front() == '-' || name.find('=') != std::string::npos) {
    DefinitionFault(fmt::format("bad flag name {}", util::Quote(name)));
  }
  if (Lookup(name) != nullptr) DefinitionFault(fmt::format("flag --{} defined twice", name));
  if (shorthand != '\0' && (shorthand == '-' || shorthand == '=')) {
    DefinitionFault(fmt::format("bad shorthand for --{}", name));
  }
  if (shorthand != '\0' && LookupShorthand(shorthand) != nullptr) {
    DefinitionFault(fmt::format("shorthand -{} of --{} already in use", shorthand, name));
  }
  // Flag's constructor is private and open to this class as a friend, which std::make_unique is
  // not. Each flag has its own allocation, so returned references stay valid as the vector grows.
  flags_.push_back(std::unique_ptr<Flag>(
      new Flag(std::move(name), shorthand, std::move(usage), type, std::move(value))));
  return *flags_.back();
}

Flag& FlagSet::String(std::string name, char shorthand, std::string def, std::string usage,
                      FlagTarget<std::string> target) {
  return Add(std::move(name), shorthand, std::move(usage), FlagType::String,
             std::make_unique<StringValue>(Storage<std::string>(target, std::move(def))));
}

Flag& FlagSet::Bool(std::string name, char shorthand, bool def, std::string usage,
                    FlagTarget<bool> target) {
  return Add(std::move(name), shorthand, std::move(usage), FlagType::Bool,
             std::make_unique<BoolValue>(Storage<bool>(target, std::move(def))));
}

Flag& FlagSet::Int(std::string name, char shorthand, int def, std::string usage,
                   FlagTarget<int> target) {
  return Add(std::move(name), shorthand, std::move(usage), FlagType::Int,
             std::make_unique<IntValue<int>>(Storage<int>(target, std::move(def))));
}

// Uses the same value class as Int; only the FlagType, and with it the type word in help, differs.
Flag& FlagSet::Int32(std::string name, char shorthand, int32_t def, std::string usage,
                     FlagTarget<int32_t> target) {
  return Add(std::move(name), shorthand, std::move(usage), FlagType::Int32,
             std::make_unique<IntValue<int32_t>>(Storage<int32_t>(target, std::move(def))));
}

Flag& FlagSet::Int64(std::string name, char shorthand, int64_t def, std::string usage,
                     FlagTarget<int64_t> target) {
  return Add(std::move(name), shorthand, std::move(usage), FlagType::Int64,
             std::make_unique<IntValue<int64_t>>(Storage<int64_t>(target, std::move(def))));
}

Flag& FlagSet::StringList(std::string name, char shorthand, std::string usage,
                          FlagTarget<std::vector<std::string>> target) {
  // The last argument turns on CSV splitting; StringArray passes false to the same class.
  return Add(
      std::move(name), shorthand, std::move(usage), FlagType::StringList,
      std::make_unique<StringListValue>(Storage<std::vector<std::string>>(target, {}), true));
}

Flag& FlagSet::StringArray(std::string name, char shorthand, std::string usage,
                           FlagTarget<std::vector<std::string>> target) {
  return Add(
      std::move(name), shorthand, std::move(usage), FlagType::StringArray,
      std::make_unique<StringListValue>(Storage<std::vector<std::string>>(target, {}), false));
}

Flag& FlagSet::IntList(std::string name, char shorthand, std::string usage,
                       FlagTarget<std::vector<int>> target) {
  return Add(std::move(name), shorthand, std::move(usage), FlagType::IntList,
             std::make_unique<IntListValue>(Storage<std::vector<int>>(target, {})));
}

// A linear scan for an exact name, without the leading dashes. The set keeps ownership of the
// result.
Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->Name() == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShorthand(char shorthand) const {
  // Flags without a shorthand store '\0', so without this test a search for it would return the
  // first of them.
  if (shorthand == '\0') return nullptr;
  for (const auto& f : flags_) {
    if (f->Shorthand() == shorthand) return f.get();
  }
  return nullptr;
}

// Keeps definition order; the pointers are valid as long as the set is.
std::vector<Flag*> FlagSet::All() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  return out;
}

// Also rewrites bound variables and empties bound optionals, so values a caller still needs must
// be copied out first.
void FlagSet::ResetAll() {
  for (auto& f : flags_) f->Reset();
}

}  // namespace cli
