// A response body over bytes already in memory, for responses a test builds by hand. It keeps its
// bytes in one buffer of its own, so a whole read takes them over (ResponseBody::TakeBuffered).
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "http/response.hpp"

namespace testsupport {

class StringBody final : public qiz::http::ResponseBody {
 public:
  explicit StringBody(std::string data) : data_(std::move(data)) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    if (closed_) return util::Fail("http: read on closed response body");
    const size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  util::Status Close() override {
    closed_ = true;
    return {};
  }
  std::string TakeBuffered() override {
    if (closed_) return {};
    data_.erase(0, pos_);
    pos_ = 0;
    return std::exchange(data_, std::string());
  }

 private:
  std::string data_;
  size_t pos_ = 0;
  bool closed_ = false;
};

inline std::shared_ptr<qiz::http::ResponseBody> NewStringBody(std::string data) {
  return std::make_shared<StringBody>(std::move(data));
}

}  // namespace testsupport
