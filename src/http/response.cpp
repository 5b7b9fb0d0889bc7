#include "http/response.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "http/token.hpp"
#include "util/text.hpp"

namespace qiz::http {

namespace {

// Reads are offered at least this much room.
constexpr size_t kMinRoom = 16 * 1024;
// A body read whole grows its first buffer by doubling up to this size; what comes after goes
// into blocks of this size, joined once the body has ended. A buffer that doubled on would cost
// twice what arrived, as the heap keeps each copy it was moved out of: a body refused at the
// limit would take twice the limit.
constexpr size_t kBlock = size_t{1} << 20;

// Reads into the free room of `into`, at most `room` bytes, keeping what the read brought.
util::Result<size_t> ReadInto(ResponseBody& body, std::string& into, size_t room) {
  util::Result<size_t> n = size_t{0};
  const size_t len = into.size();
  into.resize_and_overwrite(into.capacity(), [&](char* p, size_t) {
    n = body.ReadToFill(std::span<char>(p + len, room));
    return len + (n ? *n : 0);
  });
  return n;
}

// Room for what comes next, `left` bytes at most: the first buffer doubled while it stays within
// a block, else a new block.
std::string& MoreRoom(std::string& first, std::vector<std::string>& blocks, size_t left) {
  if (blocks.empty()) {
    const size_t want = std::max(2 * first.capacity(), first.size() + kMinRoom);
    if (want <= kBlock) {
      first.reserve(std::min(want, first.size() + left));
      return first;
    }
  }
  blocks.emplace_back().reserve(std::min(kBlock, left));
  return blocks.back();
}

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

util::Error BodyTooLargeError(int64_t limit) {
  const std::string amount = limit > 0 && limit % (int64_t(1) << 20) == 0
                                 ? fmt::format("{} MiB", limit >> 20)
                                 : fmt::format("{} bytes", limit);
  return util::Error("response body too large: more than " + amount, BodyTooLarge{limit});
}

util::Status ReadRestInto(ResponseBody& body, int64_t sizeHint, int64_t limit, std::string& out) {
  out = body.TakeBuffered();
  const size_t most = static_cast<size_t>(std::max<int64_t>(limit, 0));
  if (sizeHint > limit || out.size() > most) return std::unexpected(BodyTooLargeError(limit));
  // The announced length is within the limit: the buffer is made for all of it at once, so the
  // text is never copied into a larger one as it arrives (a copy of what came so far, into pages
  // faulted in afresh). Room a shorter body leaves unused is never touched.
  const size_t announced = sizeHint > 0 ? static_cast<size_t>(sizeHint) : 0;
  if (out.capacity() < announced) out.reserve(announced);
  // What comes once `out` has no room left, and all that came.
  std::vector<std::string> blocks;
  size_t total = out.size();
  // The body ended, or a read failed: `out` takes the blocks over, so it holds all that came.
  auto join = [&] {
    if (blocks.empty()) return;
    out.reserve(total);
    for (std::string& b : blocks) {
      out.append(b);
      b = std::string();
    }
  };
  for (;;) {
    std::string* into = blocks.empty() ? &out : &blocks.back();
    // Reads reach one byte beyond the limit, which tells a body that holds more.
    const size_t left = most + 1 - total;
    if (total >= announced && into->capacity() - into->size() < std::min(kMinRoom, left)) {
      std::array<char, kMinRoom> probe;
      size_t probed = 0;
      if (sizeHint >= 0) {
        // All that was announced is here: whether anything follows is learnt before room is
        // made for it.
        auto n = body.ReadToFill(std::span<char>(probe.data(), std::min(kMinRoom, left)));
        if (!n || *n == 0) {
          join();
          return n ? util::Ok() : util::PassUp(n);
        }
        probed = *n;
      }
      into = &MoreRoom(out, blocks, left);
      into->append(probe.data(), probed);
      total += probed;
      if (total > most) return std::unexpected(BodyTooLargeError(limit));
      continue;
    }
    auto n = ReadInto(body, *into, std::min(into->capacity() - into->size(), left));
    if (!n || *n == 0) {
      join();
      return n ? util::Ok() : util::PassUp(n);
    }
    total += *n;
    if (total > most) return std::unexpected(BodyTooLargeError(limit));
  }
}

util::Result<std::string> ReadRest(ResponseBody& body, int64_t sizeHint, int64_t limit) {
  std::string out;
  VOKT_TRY(ReadRestInto(body, sizeHint, limit, out));
  return out;
}

util::Result<std::string> ResponseBody::ReadAllAndClose(int64_t limit) {
  auto all = ReadRest(*this, -1, limit);
  auto closed = Close();
  if (!all) return all;
  if (!closed) return util::PassUp(closed);
  return all;
}

util::Result<std::string> Response::ReadBody(int64_t limit) const {
  if (!httpResponse_.Body) return std::string();
  auto all = ReadRest(*httpResponse_.Body, httpResponse_.ContentLength, limit);
  auto closed = httpResponse_.Body->Close();
  if (!all) return all;
  if (!closed) return util::PassUp(closed);
  return all;
}

}  // namespace qiz::http
