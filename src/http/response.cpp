#include "http/response.hpp"

#include "http/token.hpp"
#include "util/text.hpp"

namespace qiz::http {

namespace {

class StringBody final : public ResponseBody {
 public:
  explicit StringBody(std::string data) : reader_(std::move(data)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    return reader_.Read(buf);
  }
  util::Status Close() override {
    closed_ = true;
    return {};
  }

 private:
  util::StringReader reader_;
  bool closed_ = false;
};

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  for (char c : name) {
    if (!IsTokenByte(static_cast<unsigned char>(c))) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    upper = c == '-';
  }
  return out;
}

void Header::Add(std::string_view name, std::string value) {
  std::string key = CanonicalHeaderKey(name);
  for (auto& [k, values] : entries_) {
    if (k == key) {
      values.push_back(std::move(value));
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::vector<std::string>{std::move(value)});
}

const std::vector<std::string>* Header::Find(std::string_view name) const {
  for (const auto& [k, values] : entries_) {
    if (util::EqualFoldASCII(k, name)) return &values;
  }
  return nullptr;
}

std::string Header::Get(std::string_view name) const {
  const auto* v = Find(name);
  return v == nullptr || v->empty() ? std::string() : v->front();
}

std::vector<std::string> Header::Values(std::string_view name) const {
  const auto* v = Find(name);
  return v == nullptr ? std::vector<std::string>() : *v;
}

bool Header::Has(std::string_view name) const { return Find(name) != nullptr; }

std::map<std::string, std::string> Header::FirstValues() const {
  std::map<std::string, std::string> out;
  for (const auto& [k, values] : entries_) {
    if (!values.empty()) out.emplace(k, values.front());
  }
  return out;
}

util::Result<std::string> ResponseBody::ReadAllAndClose() {
  auto all = util::ReadAll(*this);
  auto closed = Close();
  if (!all) return all;
  if (!closed) return std::unexpected(closed.error());
  return all;
}

std::shared_ptr<ResponseBody> NewStringBody(std::string data) {
  return std::make_shared<StringBody>(std::move(data));
}

util::Result<std::string> Response::ReadBody() const {
  if (!httpResponse_.Body) return std::string();
  return httpResponse_.Body->ReadAllAndClose();
}

}  // namespace qiz::http
