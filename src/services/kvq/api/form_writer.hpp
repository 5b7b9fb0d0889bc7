// A multipart/form-data body (RFC 7578) built in memory: simple fields, each a name and a value,
// closed by the final boundary.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace services::kvq::api {

class FormWriter {
 public:
  // A random boundary of 60 hexadecimal digits; fails only when no random bytes can be had.
  static util::Result<FormWriter> New();
  explicit FormWriter(std::string boundary) : boundary_(std::move(boundary)) {}

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>".
  std::string FormDataContentType() const;

  // One part with the header Content-Disposition: form-data; name="<name>". A name holding CR
  // or LF is refused: it would start a header line of its own inside the part.
  util::Status WriteField(std::string_view name, std::string_view value);
  // Writes the final boundary; nothing may be written afterwards.
  void Close();

  const std::string& Bytes() const { return out_; }
  std::string TakeBytes() { return std::move(out_); }

 private:
  std::string boundary_;
  std::string out_;
  bool closed_ = false;
};

}  // namespace services::kvq::api
