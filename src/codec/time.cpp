/*
 * Converts between RFC 3339 text and an instant held as UTC seconds, nanoseconds and an offset.
 * Parsing checks the fixed layout first, then the ranges, and only then turns the local date into
 * seconds and subtracts the offset; formatting adds the offset back and splits the sum into
 * calendar fields. Both calendar conversions count in 400-year eras of 146097 days whose years
 * start on March 1, which puts the leap day last.
 */
#include "codec/time.hpp"

namespace codec {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February belong to the previous March-based year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, counted from March: May is month 2, (153 * 2 + 2) / 5 = 61, for March's
  // 31 and April's 30.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

Civil CivilFromSeconds(int64_t s) {
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  // A negative remainder borrows a day: -1 becomes day -1 and second 86399, which is
  // 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing, so the era's last day, 146096, gives (146096 - 100 +
  // 4 - 1) / 365 = 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return {y,
          m,
          d,
          static_cast<unsigned>(rem / 3600),
          static_cast<unsigned>(rem / 60 % 60),
          static_cast<unsigned>(rem % 60)};
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month must be 1 to 12, as it indexes the table; Parse tests that before calling.
unsigned DaysIn(unsigned month, int64_t year) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Leaves out unchanged unless all n characters exist and are digits.
bool Digits(std::string_view s, size_t pos, size_t n, unsigned& out) {
  if (pos + n > s.size()) return false;
  unsigned v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  out = v;
  return true;
}

void Pad(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out.push_back('-');
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out.append(digits);
}

void AppendFraction(std::string& out, int32_t nanos) {
  if (nanos == 0) return;
  char buf[10];
  int32_t n = nanos;
  for (int i = 8; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  // Callers pass a nonzero value here, so at least one digit remains: 250000000 becomes ".25".
  int len = 9;
  while (len > 0 && buf[len - 1] == '0') --len;
  out.push_back('.');
  out.append(buf, static_cast<size_t>(len));
}

}  // namespace

util::Result<Time> Time::Parse(std::string_view s) {
  auto bad = [&] { return util::Failf("parsing time \"{}\": not an RFC 3339 time", s); };
  unsigned year, month, day, hour, minute, second;
  // Twenty characters are the 19 of date and time plus a zone, which keeps each fixed index, and
  // s[19] below, within the text.
  if (s.size() < 20 || !Digits(s, 0, 4, year) || s[4] != '-' || !Digits(s, 5, 2, month) ||
      s[7] != '-' || !Digits(s, 8, 2, day) || s[10] != 'T' || !Digits(s, 11, 2, hour) ||
      s[13] != ':' || !Digits(s, 14, 2, minute) || s[16] != ':' || !Digits(s, 17, 2, second)) {
    return bad();
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(month, year) || hour > 23 || minute > 59 ||
      second > 59) {
    return util::Failf("parsing time \"{}\": date or time out of range", s);
  }
  size_t pos = 19;
  int32_t nanos = 0;
  if (s[pos] == '.') {
    size_t end = pos + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    if (end == pos + 1) return bad();
    int32_t scale = 100000000;
    // The scale reaches zero after nine digits, so longer fractions cannot overflow: "25" adds
    // 200000000 and 50000000.
    for (size_t i = pos + 1; i < end && scale > 0; ++i, scale /= 10) nanos += (s[i] - '0') * scale;
    pos = end;
  }
  int32_t offset = 0;
  const std::string_view zone = s.substr(pos);
  if (zone != "Z") {
    unsigned oh, om;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, oh) ||
        zone[3] != ':' || !Digits(zone, 4, 2, om)) {
      return bad();
    }
    if (oh > 23 || om > 59)
      return util::Failf("parsing time \"{}\": time zone offset out of range", s);
    offset = static_cast<int32_t>((oh * 60 + om) * 60) * (zone[0] == '-' ? -1 : 1);
  }
  const int64_t local =
      DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  Time t;
  // 08:30 at +08:00 is stored as 00:30 UTC.
  t.seconds_ = local - offset;
  t.nanos_ = nanos;
  t.offset_ = offset;
  return t;
}

Time Time::FromUnix(int64_t seconds, int32_t nanoseconds, int32_t offset_seconds) {
  Time t;
  // Carries whole seconds out of the nanoseconds, then borrows one if they are negative: (0, -1)
  // becomes (-1, 999999999).
  seconds += nanoseconds / 1000000000;
  nanoseconds %= 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  t.seconds_ = seconds;
  t.nanos_ = nanoseconds;
  t.offset_ = offset_seconds;
  return t;
}

bool Time::HasRfc3339Year() const {
  // The local year counts, since the offset can move an instant across a year boundary.
  const Civil c = CivilFromSeconds(seconds_ + offset_);
  return c.year >= 0 && c.year <= 9999 && offset_ > -86400 && offset_ < 86400;
}

namespace {

// "YYYY-MM-DDTHH:MM:SS".
void AppendCivil(std::string& out, const Civil& c) {
  Pad(out, c.year, 4);
  out.push_back('-');
  Pad(out, c.month, 2);
  out.push_back('-');
  Pad(out, c.day, 2);
  out.push_back('T');
  Pad(out, c.hour, 2);
  out.push_back(':');
  Pad(out, c.minute, 2);
  out.push_back(':');
  Pad(out, c.second, 2);
}

}  // namespace

void Time::AppendFormat(std::string& out) const {
  AppendCivil(out, CivilFromSeconds(seconds_ + offset_));
  AppendFraction(out, nanos_);
  if (offset_ == 0) {
    out.push_back('Z');
    return;
  }
  const int32_t a = offset_ < 0 ? -offset_ : offset_;
  out.push_back(offset_ < 0 ? '-' : '+');
  Pad(out, a / 3600, 2);
  out.push_back(':');
  Pad(out, a / 60 % 60, 2);
}

std::string Time::Format() const {
  std::string out;
  AppendFormat(out);
  return out;
}

}  // namespace codec
