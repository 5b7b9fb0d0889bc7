// Field tables of wire records: one field list per record, from which JSON writing and
// reading, YAML writing and reading and the verbose text form are all derived.
//
// Declaring a record
// ------------------
// A record is a plain struct (default-constructible). Its header declares its field table with
// VOKT_RECORD_DECL right after it, in the same namespace; one source file of the module (the
// header's own .cpp) defines the table with VOKT_RECORD_DEF, in that namespace too, listing the
// fields in wire order. So each table is compiled once, not in every file that writes or reads
// the record. In the header:
//
//   struct Label { std::string Key, Value; };
//   VOKT_RECORD_DECL(Label);
//
//   struct Meta { std::string RequestId; };
//   VOKT_RECORD_DECL(Meta);
//
//   struct Job {
//     Meta meta;                                     // embedded: its keys join Job's keys
//     std::string Name;                              // text
//     bool Running = false;                          // bool
//     int32_t Replicas = 0;                          // int32 (also int64, uint32, uint64)
//     float Ratio = 0;                               // float32, written as float32
//     double Quantity = 0;                           // float64
//     std::optional<int64_t> VisibleScope;           // optional: absent is null
//     std::vector<Label> Tags;                       // list, always written ([] when empty)
//     std::optional<std::vector<Label>> Labels;      // list: never filled => null, empty => []
//     std::optional<std::map<std::string, std::string>> Env;   // map, keys in byte order
//     std::map<std::string, Label> ByRole;           // map to records
//     std::vector<std::optional<std::string>> Slots; // list with null elements
//     std::optional<Meta> Parent;                    // optional record
//     std::optional<std::vector<Job>> Children;      // recursive record
//     codec::Time CreatedAt;                         // RFC 3339 time
//     codec::Value Spec;                             // any JSON value
//     std::string Secret;                            // no JSON key: YAML and verbose form only
//     std::string Note;                              // YAML key of its own
//     std::string Agent;                             // not in YAML
//   };
//   VOKT_RECORD_DECL(Job);
//
// and in its source file:
//
//   VOKT_RECORD_DEF(Label, VOKT_FIELD(Key, "key"), VOKT_FIELD(Value, "value"));
//   VOKT_RECORD_DEF(Meta, VOKT_FIELD(RequestId, "requestId"));
//   VOKT_RECORD_DEF(Job,
//       VOKT_FIELD(meta, codec::Embedded),
//       VOKT_FIELD(Name, "name"),                    // policy Always (the default)
//       VOKT_FIELD(Running, "running", codec::OmitEmpty),
//       VOKT_FIELD(Replicas, "replicas"),
//       VOKT_FIELD(Ratio, "ratio", codec::OmitEmpty),
//       VOKT_FIELD(Quantity, "quantity"),
//       VOKT_FIELD(VisibleScope, "visibleScope", codec::WhenSet),
//       VOKT_FIELD(Tags, "tags"),
//       VOKT_FIELD(Labels, "labels"),
//       VOKT_FIELD(Env, "env", codec::OmitEmpty),
//       VOKT_FIELD(ByRole, "byRole"),
//       VOKT_FIELD(Slots, "slots"),
//       VOKT_FIELD(Parent, "parent", codec::WhenSet),
//       VOKT_FIELD(Children, "children", codec::OmitEmpty),
//       VOKT_FIELD(CreatedAt, "createdAt"),
//       VOKT_FIELD(Spec, "spec"),
//       VOKT_FIELD(Secret, codec::NoJson),
//       VOKT_FIELD(Note, "note", codec::Yaml("noteText")),
//       VOKT_FIELD(Agent, "agent", codec::NoYaml));
//
// The record and the types of its members must be complete where the table is defined, not
// where it is declared: the header may use a record in a list before that record is defined
// (or inside itself, as Job does), as long as the source file sees every definition.
//
// A record used in one source file only (or by a test) may declare and define its table in one
// step, VOKT_RECORD(Type, fields...) in place of both: a template, compiled in each file that
// writes or reads the record and only there needing the record and its members complete.
//
// A base class can stand for an embedded record as well: VOKT_BASE(Meta) in the list.
//
// A projection reads a record's JSON into a smaller record that keeps only some of its fields:
//
//   struct JobRow { std::string Name; bool IdleTask = false; };
//   VOKT_PROJECTION(JobRow, api::Job, VOKT_KEEP(Name, "name"), VOKT_KEEP(IdleTask, "idleTask"));
//
// It reads exactly as the full record does - the same keys, matched the same way, the same
// errors, named after the full record - but every value that goes to a field it does not keep
// is only checked (its kind, range and time, and the fields of the records in it) and then
// dropped. A kept member has the kind of the field it stands for (a list of a projection for a
// list of records, say). Projections are for JSON reading; written out they hold only what
// they keep. One that a header declares (VOKT_RECORD_DECL) is defined in one source file with
// VOKT_PROJECTION_DEF(Type, Full, kept...).
//
// Options of VOKT_FIELD, in any order after the member:
//   "key"              the JSON key; without one the key is the member's own name (matched
//                      without regard to case on reading, as every key is). "-" means no key.
//   codec::NoJson      never written to nor read from JSON.
//   codec::Always      always written (default). Absent optionals and never-filled lists and
//                      maps are written as null.
//   codec::WhenSet     left out while the optional is absent; a present 0/false/"" is written.
//   codec::OmitEmpty   left out when empty: "", false, 0, an absent optional, an empty or
//                      absent list or map, a null Value. Records and times are never empty.
//   codec::Embedded    (records only) JSON: the record's keys are written and read at this
//                      level, at this place; an outer key of the same name wins. YAML and
//                      verbose form: a nested mapping named after the record type, lower-cased.
//   codec::Yaml("k")   YAML key; by default the member's name in lower case (the embedded
//                      record's type name in lower case for Embedded).
//   codec::YamlAsJson  YAML key = the JSON key.
//   codec::NoYaml      not written to nor read from YAML.
//   codec::YamlEmptyWhenAbsent
//                      (optional lists and maps) YAML writing: absent is written as [] or {}
//                      rather than null, for records whose printed form shows every list,
//                      filled or not, as a list. JSON keeps null.
//
// Reading (codec/json.hpp, codec/yaml.hpp) fills only what the input names and never clears
// the target first, so decoding onto a filled record keeps the fields the input leaves out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/time.hpp"
#include "codec/value.hpp"

namespace codec {

enum class Omit : uint8_t { Always, WhenSet, OmitEmpty };
inline constexpr Omit Always = Omit::Always;
inline constexpr Omit WhenSet = Omit::WhenSet;
inline constexpr Omit OmitEmpty = Omit::OmitEmpty;

struct EmbeddedTag {};
inline constexpr EmbeddedTag Embedded{};
struct NoJsonTag {};
inline constexpr NoJsonTag NoJson{};
struct NoYamlTag {};
inline constexpr NoYamlTag NoYaml{};
struct YamlAsJsonTag {};
inline constexpr YamlAsJsonTag YamlAsJson{};
struct YamlEmptyWhenAbsentTag {};
inline constexpr YamlEmptyWhenAbsentTag YamlEmptyWhenAbsent{};
struct Yaml {
  constexpr explicit Yaml(const char* k) : key(k) {}
  const char* key;
};

enum class Kind : uint8_t {
  Bool,
  Int,
  Uint,
  Float32,
  Float64,
  String,
  Time,
  Value,
  Optional,
  List,
  Map,
  Record
};

struct RecordInfo;

// Run-time description of a field's C++ type; one per type, made on its first use.
struct TypeInfo {
  Kind kind;
  uint8_t width = 0;                        // Int, Uint: bytes, 4 or 8
  const TypeInfo* elem = nullptr;           // Optional, List, Map
  const RecordInfo& (*record)() = nullptr;  // Record
  // Optional
  bool (*has)(const void*) = nullptr;
  const void* (*get)(const void*) = nullptr;
  void* (*emplace)(void*) = nullptr;  // the value, made when absent
  void (*reset)(void*) = nullptr;
  // List, Map
  uint32_t elem_bytes = 0;  // what an element takes where its container keeps it
  size_t (*size)(const void*) = nullptr;
  void (*clear)(void*) = nullptr;
  // List
  const void* (*at)(const void*, size_t) = nullptr;
  void* (*append)(void*) = nullptr;  // a new default element at the end
  void (*drop_last)(void*) = nullptr;
  // Map: entries in key order; slot gives a fresh default value under key
  void (*for_each)(const void*, void (*)(void*, const std::string&, const void*), void*) = nullptr;
  void* (*slot)(void*, std::string_view) = nullptr;
};

struct FieldInfo {
  std::string name;      // member name; for an embedded record its type name
  std::string json_key;  // when has_json
  std::string yaml_key;  // when has_yaml
  size_t offset = 0;
  const TypeInfo* type = nullptr;
  Omit omit = Omit::Always;
  bool has_json = true;
  bool json_key_given = false;
  bool has_yaml = true;
  bool embedded = false;
  bool yaml_empty_when_absent = false;
};

// One option of VOKT_FIELD.
struct FieldOpt {
  enum class K : uint8_t {
    Key,
    Omit,
    Embedded,
    NoJson,
    NoYaml,
    YamlKey,
    YamlAsJson,
    YamlEmptyWhenAbsent
  };
  K k;
  Omit omit = Omit::Always;
  const char* text = nullptr;
  constexpr FieldOpt(const char* key) : k(K::Key), text(key) {}
  constexpr FieldOpt(Omit o) : k(K::Omit), omit(o) {}
  constexpr FieldOpt(EmbeddedTag) : k(K::Embedded) {}
  constexpr FieldOpt(NoJsonTag) : k(K::NoJson) {}
  constexpr FieldOpt(NoYamlTag) : k(K::NoYaml) {}
  constexpr FieldOpt(Yaml y) : k(K::YamlKey), text(y.key) {}
  constexpr FieldOpt(YamlAsJsonTag) : k(K::YamlAsJson) {}
  constexpr FieldOpt(YamlEmptyWhenAbsentTag) : k(K::YamlEmptyWhenAbsent) {}
};

// What VOKT_FIELD expands to.
struct FieldSpec {
  FieldSpec(const char* member, std::ptrdiff_t offset, const TypeInfo* type,
            std::initializer_list<FieldOpt> opts);
  FieldInfo info;
  bool yaml_as_json = false;
  bool yaml_key_given = false;
};

// A record's field table, with its flattened JSON view and key look-up.
struct RecordInfo {
  struct JsonField {
    std::string key;         // as matched
    std::string quoted_key;  // as written: "key" with JSON escapes
    size_t offset;           // from the start of the outermost record
    const TypeInfo* type;
    Omit omit;
    bool stored = true;  // false: a projection checks the value and drops it
    bool plain = false;  // the key is printable ASCII without quotes and backslashes
  };

  // A member of a projection and the key of the full record's field it keeps.
  struct Kept {
    const char* key;
    std::ptrdiff_t offset;
    const TypeInfo* type;
    const char* member;
  };

  std::string name;  // type name without namespace
  std::vector<FieldInfo> fields;
  std::vector<JsonField> json;  // embedded records flattened, shadowed keys removed

  RecordInfo(std::string_view type_name, std::initializer_list<FieldSpec> specs);
  // A projection of `full` (see the top of this file).
  RecordInfo(const RecordInfo& full, std::initializer_list<Kept> kept);

  // Exact key first, else the first field in order whose key matches ignoring ASCII case.
  const JsonField* FindJson(std::string_view key) const;
  // Exact YAML key.
  const FieldInfo* FindYaml(std::string_view key) const;

 private:
  std::vector<int> json_depth_;   // nesting depth of each json entry (embedding)
  std::vector<bool> json_given_;  // whether its key was given rather than the member name
  std::vector<uint16_t> exact_;   // open addressing, entry = index into json + 1
  std::vector<uint16_t> folded_;
  std::vector<uint16_t> yaml_;
  void BuildIndexes();
};

// ---------------------------------------------------------------------------------------------
// Type descriptions.

namespace detail {

template <class T, class>
struct Defer {
  using type = T;
};

template <class T>
const RecordInfo& RecordOf() {
  // Found by argument-dependent look-up: VOKT_RECORD_DECL declares it beside the record.
  return VoktRecordInfo(static_cast<const T*>(nullptr));
}

template <class T>
struct Traits {  // every type without a specialisation is a record
  static TypeInfo Make() { return {.kind = Kind::Record, .record = &RecordOf<T>}; }
};

// The identity, out of the optimiser's sight: a description it cannot fold into a constant is
// made on first use, in zeroed memory. A constant one would be a table of pointers that the
// loader relocates at every start, for each of the hundreds of types, whether a run uses them
// or not.
TypeInfo Described(const TypeInfo& type);

template <class T>
const TypeInfo* DescriptionOf() {
  static const TypeInfo type = Described(Traits<T>::Make());
  return &type;
}

}  // namespace detail

// The description of T: one per type, the same object on every call.
template <class T>
const TypeInfo* TypeOf() {
  return detail::DescriptionOf<std::remove_cv_t<T>>();
}

namespace detail {

template <>
struct Traits<bool> {
  static TypeInfo Make() { return {.kind = Kind::Bool}; }
};
// Integers of 32 and 64 bits: no record holds narrower ones.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) >= 4) struct Traits<T> {
  static TypeInfo Make() {
    return {.kind = std::is_signed_v<T> ? Kind::Int : Kind::Uint, .width = sizeof(T)};
  }
};
template <>
struct Traits<float> {
  static TypeInfo Make() { return {.kind = Kind::Float32}; }
};
template <>
struct Traits<double> {
  static TypeInfo Make() { return {.kind = Kind::Float64}; }
};
template <>
struct Traits<std::string> {
  static TypeInfo Make() { return {.kind = Kind::String}; }
};
template <>
struct Traits<Time> {
  static TypeInfo Make() { return {.kind = Kind::Time}; }
};
template <>
struct Traits<Value> {
  static TypeInfo Make() { return {.kind = Kind::Value}; }
};

template <class O>
struct OptionalOps {
  static bool Has(const void* p) { return static_cast<const O*>(p)->has_value(); }
  static const void* Get(const void* p) { return &**static_cast<const O*>(p); }
  static void* Emplace(void* p) {
    auto* o = static_cast<O*>(p);
    if (!o->has_value()) o->emplace();
    return &**o;
  }
  static void Reset(void* p) { static_cast<O*>(p)->reset(); }
};
template <class E>
struct Traits<std::optional<E>> {
  using Ops = OptionalOps<std::optional<E>>;
  static TypeInfo Make() {
    return {.kind = Kind::Optional,
            .elem = TypeOf<E>(),
            .has = &Ops::Has,
            .get = &Ops::Get,
            .emplace = &Ops::Emplace,
            .reset = &Ops::Reset};
  }
};

template <class V>
struct ListOps {
  static size_t Size(const void* p) { return static_cast<const V*>(p)->size(); }
  static void Clear(void* p) { static_cast<V*>(p)->clear(); }
  static const void* At(const void* p, size_t i) { return &(*static_cast<const V*>(p))[i]; }
  static void* Append(void* p) { return &static_cast<V*>(p)->emplace_back(); }
  static void DropLast(void* p) { static_cast<V*>(p)->pop_back(); }
};
template <class E, class A>
struct Traits<std::vector<E, A>> {
  static_assert(!std::is_same_v<E, bool>,
                "std::vector<bool> cannot be a field; use a list of char");
  using Ops = ListOps<std::vector<E, A>>;
  static TypeInfo Make() {
    return {.kind = Kind::List,
            .elem = TypeOf<E>(),
            .elem_bytes = sizeof(E),
            .size = &Ops::Size,
            .clear = &Ops::Clear,
            .at = &Ops::At,
            .append = &Ops::Append,
            .drop_last = &Ops::DropLast};
  }
};

// What a map node takes beside its entry: its colour and three links.
inline constexpr uint32_t kMapNodeBytes = 4 * sizeof(void*);

template <class M>
struct MapOps {
  static size_t Size(const void* p) { return static_cast<const M*>(p)->size(); }
  static void Clear(void* p) { static_cast<M*>(p)->clear(); }
  static void ForEach(const void* p, void (*fn)(void*, const std::string&, const void*),
                      void* ctx) {
    for (const auto& [k, v] : *static_cast<const M*>(p)) fn(ctx, k, &v);
  }
  static void* Slot(void* p, std::string_view key) {
    auto& m = *static_cast<M*>(p);
    auto [it, inserted] = m.try_emplace(std::string(key));
    if (!inserted) it->second = typename M::mapped_type{};
    return &it->second;
  }
};
template <class V, class C, class A>
struct Traits<std::map<std::string, V, C, A>> {
  using Ops = MapOps<std::map<std::string, V, C, A>>;
  static TypeInfo Make() {
    return {
        .kind = Kind::Map,
        .elem = TypeOf<V>(),
        .elem_bytes = kMapNodeBytes + sizeof(typename std::map<std::string, V, C, A>::value_type),
        .size = &Ops::Size,
        .clear = &Ops::Clear,
        .for_each = &Ops::ForEach,
        .slot = &Ops::Slot};
  }
};

}  // namespace detail

// The field table of a record type.
template <class T>
const RecordInfo& RecordOf() {
  return detail::RecordOf<T>();
}

// What one decoding may hold in the elements of the lists and maps it fills. Each element of a
// list of records is a whole record, made before its value is read, so that a list of nulls or
// empty objects ("[null,null,...]", "[{},{},...]") would hold 30 to 300 bytes for each byte it
// reads, and a text within any bound could ask for many times that bound. A decoding of a text
// of n bytes takes the bytes of every element it adds (its size where its container keeps it,
// and a map's node; a new element has no heap parts yet, as records, texts and lists start
// empty) from kPerByte * n + kFloor, and is refused once they would go past it. A full answer of
// the platform holds about a byte of records for a byte of text, a page of jobs of a dozen
// fields about three; documents users write are far below the floor, however sparse.
class Budget {
 public:
  static constexpr size_t kPerByte = 16;
  static constexpr size_t kFloor = size_t{16} << 20;

  explicit Budget(size_t text_size) : left_(Of(text_size)) {}
  static constexpr size_t Of(size_t text_size) { return kPerByte * text_size + kFloor; }

  // Takes `bytes`; false, taking nothing, when they are more than is left.
  bool Take(size_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

  // Gives back what an element that was taken away again took.
  void Give(size_t bytes) { left_ += bytes; }

  // What a refusal says of a text of this size: "its records would take more than N MiB".
  static std::string Refusal(size_t text_size);

 private:
  size_t left_;
};

// Type name as messages show it: "int32", "string", "[]Label", "map[string]float64", ...
std::string TypeName(const TypeInfo* type);

}  // namespace codec

// Declares the field table of `Type` (in a header, beside the record); VOKT_RECORD_DEF defines
// it in one source file. codec::RecordOf<Type>() finds it by argument-dependent look-up.
#define VOKT_RECORD_DECL(Type) const ::codec::RecordInfo& VoktRecordInfo(const Type*)

// Defines the field table declared by VOKT_RECORD_DECL(Type); see the top of this file. The
// record and the types of its members must be complete here.
#define VOKT_RECORD_DEF(Type, ...)                         \
  const ::codec::RecordInfo& VoktRecordInfo(const Type*) { \
    using VoktSelf = Type;                                 \
    VOKT_RECORD_TABLE_(Type, __VA_ARGS__)                  \
  }                                                        \
  static_assert(true, "")

// Declares and defines the field table of `Type` at once, for a record used in one source file
// only (or by tests). The table is a template, so that it is only compiled where the record is
// actually written or read, and only then needs the record and its members' types complete.
#define VOKT_RECORD(Type, ...)                                               \
  template <class VoktDefer = void>                                          \
  const ::codec::RecordInfo& VoktRecordInfo(const Type*) {                   \
    using VoktSelf = typename ::codec::detail::Defer<Type, VoktDefer>::type; \
    VOKT_RECORD_TABLE_(Type, __VA_ARGS__)                                    \
  }                                                                          \
  static_assert(true, "")

// The body both share: the table, built on first use.
#define VOKT_RECORD_TABLE_(Type, ...) VOKT_TABLE_(#Type, __VA_ARGS__)

// Declares and defines a projection of the record `Full` (see the top of this file), a
// template as VOKT_RECORD is; its fields are VOKT_KEEP(member, "key").
#define VOKT_PROJECTION(Type, Full, ...)                                     \
  template <class VoktDefer = void>                                          \
  const ::codec::RecordInfo& VoktRecordInfo(const Type*) {                   \
    using VoktSelf = typename ::codec::detail::Defer<Type, VoktDefer>::type; \
    VOKT_TABLE_(::codec::RecordOf<Full>(), __VA_ARGS__)                      \
  }                                                                          \
  static_assert(true, "")

// Defines the table of a projection declared by VOKT_RECORD_DECL(Type), for one used beyond one
// source file; `Full` and the projection must be complete here.
#define VOKT_PROJECTION_DEF(Type, Full, ...)               \
  const ::codec::RecordInfo& VoktRecordInfo(const Type*) { \
    using VoktSelf = Type;                                 \
    VOKT_TABLE_(::codec::RecordOf<Full>(), __VA_ARGS__)    \
  }                                                        \
  static_assert(true, "")

// A table made from `head` (the type's name, or the record a projection keeps a part of) and
// the fields, on first use.
#define VOKT_TABLE_(head, ...)                                                                 \
  static const ::codec::RecordInfo vokt_info = [] {                                            \
    [[maybe_unused]] const VoktSelf vokt_probe{};                                              \
    [[maybe_unused]] const char* const vokt_base = reinterpret_cast<const char*>(&vokt_probe); \
    return ::codec::RecordInfo(head, {__VA_ARGS__});                                           \
  }();                                                                                         \
  return vokt_info;

// One member of VOKT_PROJECTION and the JSON key of the full record's field that it keeps.
#define VOKT_KEEP(member, key)                                          \
  ::codec::RecordInfo::Kept {                                           \
    key, reinterpret_cast<const char*>(&vokt_probe.member) - vokt_base, \
        ::codec::TypeOf<decltype(VoktSelf::member)>(), #member          \
  }

// One field of VOKT_RECORD_DEF or VOKT_RECORD: the member, then options (JSON key, policy, ...).
#define VOKT_FIELD(member, ...)                                                              \
  ::codec::FieldSpec(#member, reinterpret_cast<const char*>(&vokt_probe.member) - vokt_base, \
                     ::codec::TypeOf<decltype(VoktSelf::member)>(), {__VA_ARGS__})

// A base class of the record, embedded like a VOKT_FIELD(..., codec::Embedded) member.
#define VOKT_BASE(Base, ...)                                                                   \
  ::codec::FieldSpec(                                                                          \
      #Base, reinterpret_cast<const char*>(static_cast<const Base*>(&vokt_probe)) - vokt_base, \
      ::codec::TypeOf<Base>(), {::codec::Embedded __VA_OPT__(, ) __VA_ARGS__})
