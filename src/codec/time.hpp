// An instant with the UTC offset it was written with, read and written as RFC 3339 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace codec {

class Time {
 public:
  // The zero time, 0001-01-01T00:00:00Z: what a field holds until something fills it.
  Time() = default;

  // Strict RFC 3339: "YYYY-MM-DDTHH:MM:SS" with an optional fraction of at least one digit
  // (digits past the ninth are dropped) and "Z" or "+hh:mm"/"-hh:mm". The offset and the
  // fraction are kept.
  static util::Result<Time> Parse(std::string_view text);
  // seconds since 1970-01-01T00:00:00Z, nanoseconds [0, 1e9), offset east of UTC in seconds.
  static Time FromUnix(int64_t seconds, int32_t nanoseconds = 0, int32_t offset_seconds = 0);

  // RFC 3339 with the fraction when it is not zero (trailing zeros dropped) and "Z" for a
  // zero offset: "2024-05-01T08:30:00.25+08:00".
  std::string Format() const;
  void AppendFormat(std::string& out) const;
  // Whether Format gives a year of four digits, the only years RFC 3339 can write.
  bool HasRfc3339Year() const;

  int64_t Unix() const { return seconds_; }
  int32_t Nanosecond() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }
  bool IsZero() const { return seconds_ == kZeroSeconds && nanos_ == 0; }

  // Same instant, fraction and offset.
  bool operator==(const Time&) const = default;

 private:
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z
  int64_t seconds_ = kZeroSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

}  // namespace codec
