/*
 * Turns the field lists that records declare into tables that readers and writers can walk and
 * search at run time. Each option list first becomes one field description; the table's
 * constructor then settles the YAML names, flattens embedded records into a single JSON list and
 * drops keys that lose to another. Hash indexes are built last, because their entries are
 * positions in those finished lists. A projection starts from a finished table instead and
 * redirects the entries it keeps. Look-ups only read the tables, and the remaining functions word
 * messages.
 */
#include "codec/record.hpp"

#include <algorithm>

#include "codec/internal.hpp"
#include "util/text.hpp"

namespace codec {
namespace {

// Cuts after the last "::" and then drops leading spaces, so "api::Job" gives "Job"; a name
// without "::" is kept whole.
std::string_view Unqualified(std::string_view name) {
  const size_t pos = name.rfind("::");
  if (pos != std::string_view::npos) name.remove_prefix(pos + 2);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

// FNV-1a over 32 bits. With fold, letters are lowered before mixing, so "ID" and "id" get the same
// hash and share a probe path in the folded index.
uint32_t Hash(std::string_view s, bool fold) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<unsigned char>(fold ? util::ToLowerASCII(c) : c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

namespace detail {

[[gnu::noipa]] TypeInfo Described(const TypeInfo& type) { return type; }

}  // namespace detail

FieldSpec::FieldSpec(const char* member, std::ptrdiff_t offset, const TypeInfo* type,
                     std::initializer_list<FieldOpt> opts) {
  info.name = member;
  info.offset = static_cast<size_t>(offset);
  info.type = type;
  info.json_key = member;
  // Options apply in list order, so a later key or policy replaces an earlier one. The YAML key is
  // not settled here, since YamlAsJson may come before the JSON key it refers to.
  for (const FieldOpt& o : opts) {
    switch (o.k) {
      case FieldOpt::K::Key:
        if (std::string_view(o.text) == "-") {
          info.has_json = false;
        } else {
          info.json_key = o.text;
          info.json_key_given = true;
        }
        break;
      case FieldOpt::K::Omit: info.omit = o.omit; break;
      case FieldOpt::K::Embedded: info.embedded = true; break;
      case FieldOpt::K::NoJson: info.has_json = false; break;
      case FieldOpt::K::NoYaml: info.has_yaml = false; break;
      case FieldOpt::K::YamlKey:
        info.yaml_key = o.text;
        yaml_key_given = true;
        break;
      case FieldOpt::K::YamlAsJson: yaml_as_json = true; break;
      case FieldOpt::K::YamlEmptyWhenAbsent: info.yaml_empty_when_absent = true; break;
    }
  }
}

RecordInfo::RecordInfo(std::string_view type_name, std::initializer_list<FieldSpec> specs)
    : name(Unqualified(type_name)) {
  fields.reserve(specs.size());
  for (const FieldSpec& spec : specs) {
    FieldInfo f = spec.info;
    // Has to come before the YAML key is derived, which for an embedded record is its type name in
    // lower case. Calling record() builds the inner table first if it does not exist yet.
    if (f.embedded) f.name = f.type->record().name;
    if (!spec.yaml_key_given) {
      f.yaml_key = spec.yaml_as_json && f.has_json ? f.json_key : util::ToLowerASCII(f.name);
    }
    fields.push_back(std::move(f));
  }

  // The JSON view: embedded records contribute their own (already flattened) fields at their
  // place. Where several fields share a key, the one nearest the top wins; among equally near
  // ones a field with a key of its own wins over one named after its member; otherwise none.
  struct Candidate {
    JsonField f;
    int depth;
    bool given;
  };
  std::vector<Candidate> all;
  for (const FieldInfo& f : fields) {
    if (!f.has_json) continue;
    if (f.embedded) {
      const RecordInfo& inner = f.type->record();
      for (size_t i = 0; i < inner.json.size(); ++i) {
        JsonField jf = inner.json[i];
        // Rebases the field on the outer record: offset 8 inside a record embedded at 16 becomes
        // 24. The inner table is already flat, so one step per level is enough.
        jf.offset += f.offset;
        all.push_back({std::move(jf), inner.json_depth_[i] + 1, inner.json_given_[i]});
      }
      continue;
    }
    JsonField jf{f.json_key, {}, f.offset, f.type, f.omit};
    // Bytes of 0x80 and above fail this test whether char is signed or not, so a key with UTF-8
    // letters is not plain.
    jf.plain = !f.json_key.empty() && std::all_of(f.json_key.begin(), f.json_key.end(), [](char c) {
      return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
    internal::AppendJsonString(jf.quoted_key, f.json_key);
    all.push_back({std::move(jf), 0, f.json_key_given});
  }
  // Each candidate is compared with all others, including those already rejected. Two given keys
  // at depth 1 therefore cancel each other and still hide a third at depth 2. At most one entry
  // per key survives.
  for (size_t i = 0; i < all.size(); ++i) {
    bool keep = true;
    for (size_t j = 0; j < all.size() && keep; ++j) {
      if (i == j || all[i].f.key != all[j].f.key) continue;
      const Candidate &a = all[i], &b = all[j];
      if (b.depth < a.depth) keep = false;
      else if (b.depth == a.depth && (b.given || !a.given)) keep = false;
    }
    if (keep) {
      // Copied, not moved, because later rounds still compare against this candidate's key.
      json.push_back(all[i].f);
      json_depth_.push_back(all[i].depth);
      json_given_.push_back(all[i].given);
    }
  }
  BuildIndexes();
}

// Keeps every JSON entry of the full record, so that unkept values can still be recognised and
// checked. Only kept entries get offsets into the projection; the others still carry the full
// record's offsets, which must not be applied to it.
RecordInfo::RecordInfo(const RecordInfo& full, std::initializer_list<Kept> kept)
    : name(full.name),
      json(full.json),
      json_depth_(full.json_depth_),
      json_given_(full.json_given_) {
  for (JsonField& f : json) f.stored = false;
  for (const Kept& k : kept) {
    // The match is exact, case included, against the flattened keys, so a field of an embedded
    // record is named by its own key.
    auto it =
        std::find_if(json.begin(), json.end(), [&](const JsonField& f) { return f.key == k.key; });
    it->offset = static_cast<size_t>(k.offset);
    it->type = k.type;
    it->stored = true;
    FieldInfo f;
    f.name = k.member;
    f.json_key = k.key;
    f.yaml_key = util::ToLowerASCII(f.name);
    f.offset = it->offset;
    f.type = k.type;
    f.json_key_given = true;
    fields.push_back(std::move(f));
  }
  BuildIndexes();
}

void RecordInfo::BuildIndexes() {
  // Sizes are powers of two, so a mask can replace the modulo, and at least twice the entry count,
  // so probing always reaches an empty slot. Five fields give 16 slots, none gives 4.
  auto table_size = [](size_t n) {
    size_t size = 4;
    while (size < n * 2) size *= 2;
    return size;
  };
  exact_.assign(table_size(json.size()), 0);
  folded_.assign(exact_.size(), 0);
  for (size_t i = 0; i < json.size(); ++i) {
    const std::string& key = json[i].key;
    // No key comparison is needed, as the keys in json are already distinct. Slots hold the index
    // plus one, leaving 0 to mean empty.
    for (size_t h = Hash(key, false);; ++h) {
      uint16_t& e = exact_[h & (exact_.size() - 1)];
      if (e == 0) {
        e = static_cast<uint16_t>(i + 1);
        break;
      }
    }
    bool folded_taken = false;
    for (size_t h = Hash(key, true);; ++h) {
      uint16_t& e = folded_[h & (folded_.size() - 1)];
      if (e == 0) break;
      if (util::EqualFoldASCII(json[e - 1].key, key)) {
        folded_taken = true;
        break;
      }
    }
    // Of keys differing only in case, the first in order owns the folded slot; later ones remain
    // reachable by their exact spelling.
    if (folded_taken) continue;
    for (size_t h = Hash(key, true);; ++h) {
      uint16_t& e = folded_[h & (folded_.size() - 1)];
      if (e == 0) {
        e = static_cast<uint16_t>(i + 1);
        break;
      }
    }
  }
  yaml_.assign(table_size(fields.size()), 0);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].has_yaml) continue;
    for (size_t h = Hash(fields[i].yaml_key, false);; ++h) {
      uint16_t& e = yaml_[h & (yaml_.size() - 1)];
      if (e == 0) {
        e = static_cast<uint16_t>(i + 1);
        break;
      }
      if (fields[e - 1].yaml_key == fields[i].yaml_key) break;  // first one wins
    }
  }
}

// With keys "id" and "ID" in that order, "ID" finds the second by the exact pass, while "Id" falls
// through to the folded pass and finds the first.
const RecordInfo::JsonField* RecordInfo::FindJson(std::string_view key) const {
  const size_t mask = exact_.size() - 1;
  for (size_t h = Hash(key, false);; ++h) {
    const uint16_t e = exact_[h & mask];
    if (e == 0) break;
    if (json[e - 1].key == key) return &json[e - 1];
  }
  for (size_t h = Hash(key, true);; ++h) {
    const uint16_t e = folded_[h & mask];
    if (e == 0) break;
    if (util::EqualFoldASCII(json[e - 1].key, key)) return &json[e - 1];
  }
  return nullptr;
}

const FieldInfo* RecordInfo::FindYaml(std::string_view key) const {
  const size_t mask = yaml_.size() - 1;
  for (size_t h = Hash(key, false);; ++h) {
    const uint16_t e = yaml_[h & mask];
    if (e == 0) return nullptr;
    if (fields[e - 1].yaml_key == key) return &fields[e - 1];
  }
}

std::string Budget::Refusal(size_t text_size) {
  // Rounds up to whole MiB: an empty text gives 16, a single byte 17 and a text of 1 MiB 32.
  const size_t mib = (Of(text_size) + (size_t{1} << 20) - 1) >> 20;
  return "document too large: its records would take more than " + std::to_string(mib) + " MiB";
}

std::string TypeName(const TypeInfo* t) {
  switch (t->kind) {
    case Kind::Bool: return "bool";
    case Kind::Int: return "int" + std::to_string(t->width * 8);
    case Kind::Uint: return "uint" + std::to_string(t->width * 8);
    case Kind::Float32: return "float32";
    case Kind::Float64: return "float64";
    case Kind::String: return "string";
    case Kind::Time: return "time";
    case Kind::Value: return "value";
    case Kind::Optional:
    case Kind::List:
    case Kind::Map: {
      std::string s = t->kind == Kind::Optional ? "*"
                      : t->kind == Kind::List   ? "[]"
                                                : "map[string]";
      // Recurses through the wrappers, so an optional list of Label reads "*[]Label". A record
      // ends the recursion with its name, which keeps self-containing records finite.
      s.append(TypeName(t->elem));
      return s;
    }
    case Kind::Record: return t->record().name;
  }
  return "?";
}

}  // namespace codec
