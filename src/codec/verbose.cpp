#include "codec/verbose.hpp"

#include "codec/number.hpp"

namespace codec {
namespace {

void Append(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out.append("<nil>"); break;
    case Value::Kind::Bool: out.append(v.as_bool() ? "true" : "false"); break;
    case Value::Kind::Number:
      if (v.is_unsigned()) AppendUint(out, v.as_uint64());
      else if (v.is_integer()) AppendInt(out, v.as_int64());
      else AppendShortestG(out, v.as_double());
      break;
    case Value::Kind::String: out.append(v.as_string()); break;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& e : v.as_array()) {
        if (!first) out.push_back(' ');
        first = false;
        Append(out, e);
      }
      out.push_back(']');
      break;
    }
    case Value::Kind::Object: {
      out.append("map[");
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out.push_back(' ');
        first = false;
        out.append(k);
        out.push_back(':');
        Append(out, e);
      }
      out.push_back(']');
      break;
    }
  }
}

void Append(std::string& out, const void* p, const TypeInfo* t);

struct MapCtx {
  std::string* out;
  const TypeInfo* elem;
  bool first;
};

void MapEntry(void* c, const std::string& key, const void* v) {
  auto& ctx = *static_cast<MapCtx*>(c);
  if (!ctx.first) ctx.out->push_back(' ');
  ctx.first = false;
  ctx.out->append(key);
  ctx.out->push_back(':');
  Append(*ctx.out, v, ctx.elem);
}

void Append(std::string& out, const void* p, const TypeInfo* t) {
  switch (t->kind) {
    case Kind::Bool: out.append(*static_cast<const bool*>(p) ? "true" : "false"); break;
    case Kind::Int:
      switch (t->width) {
        case 1: AppendInt(out, *static_cast<const int8_t*>(p)); break;
        case 2: AppendInt(out, *static_cast<const int16_t*>(p)); break;
        case 4: AppendInt(out, *static_cast<const int32_t*>(p)); break;
        default: AppendInt(out, *static_cast<const int64_t*>(p)); break;
      }
      break;
    case Kind::Uint:
      switch (t->width) {
        case 1: AppendUint(out, *static_cast<const uint8_t*>(p)); break;
        case 2: AppendUint(out, *static_cast<const uint16_t*>(p)); break;
        case 4: AppendUint(out, *static_cast<const uint32_t*>(p)); break;
        default: AppendUint(out, *static_cast<const uint64_t*>(p)); break;
      }
      break;
    case Kind::Float32: AppendShortestG(out, *static_cast<const float*>(p)); break;
    case Kind::Float64: AppendShortestG(out, *static_cast<const double*>(p)); break;
    case Kind::String: out.append(*static_cast<const std::string*>(p)); break;
    case Kind::Time: out.append(static_cast<const Time*>(p)->String()); break;
    case Kind::Value: Append(out, *static_cast<const Value*>(p)); break;
    case Kind::Optional:
      if (t->has(p)) Append(out, t->get(p), t->elem);
      else out.append("<nil>");
      break;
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
    case Kind::Map: {
      out.append("map[");
      MapCtx ctx{&out, t->elem, true};
      t->for_each(p, &MapEntry, &ctx);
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
        Append(out, static_cast<const char*>(p) + f.offset, f.type);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string VerboseAny(const void* value, const TypeInfo* type) {
  std::string out;
  Append(out, value, type);
  return out;
}

}  // namespace codec
