/*
 * Prints a value of a type known only at run time by walking its type description, recursing into
 * list elements and record fields and appending to one shared string.
 */
#include "codec/verbose.hpp"

namespace codec {
namespace {

// The casts are unchecked, so p must point to an object of exactly the type t describes.
void Append(std::string& out, const void* p, const TypeInfo* t) {
  switch (t->kind) {
    case Kind::Bool: out.append(*static_cast<const bool*>(p) ? "true" : "false"); break;
    case Kind::String: out.append(*static_cast<const std::string*>(p)); break;
    case Kind::List: {
      out.push_back('[');
      const size_t n = t->size(p);
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) out.push_back(' ');
        Append(out, t->at(p, i), t->elem);
      }
      out.push_back(']');
      break;
    }
    case Kind::Record: {
      out.push_back('{');
      bool first = true;
      for (const FieldInfo& f : t->record().fields) {
        if (!first) out.push_back(' ');
        first = false;
        out.append(f.name);
        out.push_back(':');
        // A field's address is the record's address plus its byte offset, paired with the field's
        // own type for the recursion.
        Append(out, static_cast<const char*>(p) + f.offset, f.type);
      }
      out.push_back('}');
      break;
    }
    // The records printed this way hold no numbers, times, optionals, maps or generic values.
    default: break;
  }
}

}  // namespace

std::string VerboseAny(const void* value, const TypeInfo* type) {
  std::string out;
  Append(out, value, type);
  return out;
}

}  // namespace codec
