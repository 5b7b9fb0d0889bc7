/*
 * Builds the form by appending to one string: each field adds a boundary line, a header and the
 * raw value, and Close adds the final boundary. Fields must therefore be written before Close.
 */
#include "services/kvq/api/form_writer.hpp"

#include "util/crypto.hpp"
#include "util/encoding.hpp"

namespace services::kvq::api {

util::Result<FormWriter> FormWriter::New() {
  VOKT_ASSIGN_OR_RETURN(auto random, util::RandomBytes(30));
  return FormWriter(util::HexEncode(random));
}

std::string FormWriter::FormDataContentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

util::Status FormWriter::WriteField(std::string_view name, std::string_view value) {
  if (closed_) return util::Fail("multipart: can't write to finished writer");
  if (name.find_first_of("\r\n") != std::string_view::npos) {
    return util::Fail("multipart: a form field name must not hold CR or LF");
  }
  // The CRLF before a later boundary ends the previous part's value; the first part has nothing to
  // end.
  out_ += out_.empty() ? "--" : "\r\n--";
  out_ += boundary_;
  out_ += "\r\nContent-Disposition: form-data; name=\"";
  for (char c : name) {
    if (c == '\\' || c == '"') out_ += '\\';
    out_ += c;
  }
  out_ += "\"\r\n\r\n";
  out_ += value;
  return util::Ok();
}

void FormWriter::Close() {
  if (closed_) return;
  closed_ = true;
  // Without fields the body is the final boundary alone, with no leading CRLF.
  if (!out_.empty()) out_ += "\r\n";
  out_ += "--" + boundary_ + "--\r\n";
}

}  // namespace services::kvq::api
