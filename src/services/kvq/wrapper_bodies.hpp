// Request bodies that the client's wrappers build from records.
#pragma once

#include <memory>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "util/error.hpp"

namespace services::kvq::bodies {

// The record's JSON (its field table's keys) as a body with its Content-MD5.
template <class T>
util::Result<std::shared_ptr<qiz::Body>> FromStruct(const T& record) {
  VOKT_ASSIGN_OR_RETURN(auto text, codec::json::Encode(record));
  return qiz::NewBodyFromBytes(std::move(text));
}

}  // namespace services::kvq::bodies
