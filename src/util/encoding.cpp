/*
 * Turns bytes, checksums, random numbers and times into the texts that requests carry. Each
 * streamed checksum takes the same path: CopyN drives the reader into a small Writer that folds
 * every piece into a running value, which is then written as Base64 or decimal text. The variants
 * that start at an offset wrap that path in seeks.
 */
#include "util/encoding.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "util/checksum.hpp"
#include "util/crypto.hpp"

namespace util {

namespace {

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// A writer that feeds an MD5 or a CRC-32 while CopyN drives the reader.
class DigestWriter final : public Writer {
 public:
  explicit DigestWriter(Digest::Kind k) : d_(k) {}
  Status Write(std::string_view data) override {
    d_.Update(data);
    return {};
  }
  Digest d_;
};

class Crc32Writer final : public Writer {
 public:
  Status Write(std::string_view data) override {
    // The value so far goes back in with each piece, so the result does not depend on how the
    // stream is cut up.
    crc = Crc32(data, crc);
    return {};
  }
  uint32_t crc = 0;
};

}  // namespace

std::string UriEncode(std::string_view text, bool encodeSlash) {
  std::string out;
  out.reserve(text.size());
  // The byte must be unsigned: a negative char would give a negative index into the hex table.
  // 0xE4 becomes "%E4".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || (c == '/' && !encodeSlash);
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 15];
    }
  }
  return out;
}

std::string HexEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHexLower[c >> 4];
    out += kHexLower[c & 15];
  }
  return out;
}

// HmacSha256 returns an empty string when the library fails, and the text is then empty too.
std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  return HexEncode(HmacSha256(key, message));
}

Result<std::string> CalculateContentMD5(Reader& r, int64_t size) {
  DigestWriter w(Digest::Kind::Md5);
  VOKT_TRY(CopyN(w, r, size), "calculate content-md5 occurs error");
  return Base64Encode(w.d_.Final());
}

Result<std::string> CalculateContentCrc32(Reader& r, int64_t size) {
  Crc32Writer w;
  VOKT_TRY(CopyN(w, r, size), "calculate content-crc32 occurs error");
  return std::to_string(w.crc);
}

Result<std::string> CalculateContentCrc32FromFile(Reader& r, Seeker& s, int64_t offset,
                                                  int64_t size) {
  VOKT_ASSIGN_OR_RETURN(int64_t here, s.Seek(0, Whence::Current));
  // The lambda confines the early returns of VOKT_TRY, so the seek back below also runs after a
  // failure.
  auto result = [&]() -> Result<std::string> {
    VOKT_TRY(s.Seek(offset, Whence::Start));
    return CalculateContentCrc32(r, size);
  }();
  (void)s.Seek(here, Whence::Start);  // best effort: the checksum's own outcome matters more
  return result;
}

Result<std::string> CalculateContentCrc32FromFile(File& file, int64_t offset, int64_t size) {
  return CalculateContentCrc32FromFile(file, file, offset, size);
}

std::string NewUUID() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {  // the kernel's source blocks only until it is seeded; retry any failure
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  // Sets the version digit to 4 and the top two bits of byte 8 to binary 10: 0xFF becomes 0x4F
  // here and 0xBF there.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHexLower[b[i] >> 4];
    out += kHexLower[b[i] & 15];
  }
  return out;
}

int64_t NowUTCSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string FormatISO8601Date(int64_t unixSeconds) {
  // Civil date from days since the epoch (proleptic Gregorian), so any 64-bit input works without
  // the limits of time_t conversions.
  int64_t days = unixSeconds / 86400;
  int64_t secs = unixSeconds % 86400;
  // Division truncates toward zero, so -1 gives day 0 and second -1, corrected here to day -1 and
  // second 86399.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  // Counts from 0000-03-01, in eras of 400 years, so a leap day falls at the end of its year. Day
  // 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10: January 1 of March-based year 1969,
  // hence 1970 after the last step.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) y += 1;
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", y, m, d, secs / 3600,
                     secs / 60 % 60, secs % 60);
}

}  // namespace util
