/*
 * Checks the Authorization header of a received request as a server would: it rebuilds the
 * canonical request from what arrived, derives a signing key from the secret and compares the
 * resulting HMAC with the one sent. Verify goes from the header's shape through the key lookup,
 * the time window and the signed header names to the signature, and stops at the first failure
 * with a message for the test log. Rebuild and ExpectedAuthorization offer the same computation
 * for producing a header. The helpers before them encode, trim, hash and parse dates, and
 * RebuildCanonical serves both Verify and Rebuild.
 */
#include "support/signature_checker.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <memory>

#include <fmt/format.h>

namespace testsupport {
namespace {

// This is both the first part of the Authorization value and the start of the text the signing key
// is derived from.
constexpr const char* kVersionTag = "qiz-auth-v1";

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 0x7F may have, hence the
  // cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The signature's percent-encoding: unreserved characters stay, "/" stays unless asked to
// encode it, every other byte becomes %XX with upper-case digits.
std::string Encode(const std::string& text, bool encodeSlash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Reading the bytes as unsigned keeps c >> 4 within 0 to 15; a negative char would index outside
  // kHex. A blank gives "%20", the byte 0xC3 gives "%C3".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || (c == '/' && !encodeSlash);
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unicode White_Space, the set a server's "trim white space" removes.
bool IsUnicodeSpace(char32_t r) {
  switch (r) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // The range holds the spaces of various widths; U+200B, the zero width space, lies just
    // outside it and is kept.
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
size_t DecodeRune(const std::string& s, size_t i, char32_t& r) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // The leading bits give the length: 0xE3 >> 4 is 0xE, so three bytes. A continuation byte
  // (10xxxxxx) fits no case and gives 0.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  r = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0 and then 0x3000,
    // the ideographic space.
    r = (r << 6) | (b(i + k) & 0x3F);
  }
  return len;
}

// Works on whole sequences, since 0x85 and 0xA0 are blanks as code points but also occur as the
// last byte of ordinary letters. Malformed bytes end the trimming and stay in the text.
std::string TrimUnicodeSpace(const std::string& s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t r = 0;
    size_t len = DecodeRune(s, begin, r);
    if (len == 0 || !IsUnicodeSpace(r)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Find the start of the last sequence: at most three continuation bytes back.
    size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    char32_t r = 0;
    size_t len = DecodeRune(s, start, r);
    // The sequence must reach exactly to `end`. In "a" followed by a stray 0x85, the search goes
    // back to "a", which decodes to one byte of the two, so nothing is cut.
    if (len != end - start || !IsUnicodeSpace(r)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string HmacSha256Hex(const std::string& key, const std::string& message) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                        &EVP_MAC_free);
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
      mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, &EVP_MAC_CTX_free);
  // Failures are returned as text in angle brackets, which no hexadecimal signature equals, so
  // Verify reports a mismatch and its message shows the cause.
  if (!ctx) return "<no HMAC available>";
  // OpenSSL's parameter takes a non-const char*, hence the array instead of a literal; the length
  // 0 below makes it measure the string itself.
  char digestName[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end(),
  };
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t outLen = 0;
  if (EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                   params) != 1 ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out, &outLen, sizeof out) != 1) {
    return "<HMAC failed>";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < outLen; ++i) {
    hex.push_back(kHex[out[i] >> 4]);
    hex.push_back(kHex[out[i] & 0x0F]);
  }
  return hex;
}

// Empty pieces are kept: "a//b" gives "a", "", "b", and an empty text gives one empty piece.
// Verify's count of parts relies on this, and callers that don't want empty pieces must skip them.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return parts;
    start = pos + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// "YYYY-MM-DDTHH:MM:SSZ" in UTC to Unix seconds.
std::optional<int64_t> ParseSigningDate(const std::string& s) {
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z') {
    return std::nullopt;
  }
  auto num = [&](size_t pos, size_t len) -> std::optional<int> {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + len, v);
    // The number must fill its field: in "1a" the parse stops after one character and the date is
    // refused.
    if (ec != std::errc() || p != s.data() + pos + len) return std::nullopt;
    return v;
  };
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2),
       se = num(17, 2);
  if (!y || !mo || !d || !h || !mi || !se || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 ||
      *mi > 59 || *se > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC whatever the
  // local time zone, so 1970-01-02T00:00:00Z gives 86400.
  tm.tm_year = *y - 1900;
  tm.tm_mon = *mo - 1;
  tm.tm_mday = *d;
  tm.tm_hour = *h;
  tm.tm_min = *mi;
  tm.tm_sec = *se;
  return static_cast<int64_t>(timegm(&tm));
}

// The canonical text, and the lower-case names of the headers in it, sorted but not yet joined.
struct Rebuilt {
  std::string request;
  std::vector<std::string> names;
};

// `listed` holds the names the Authorization header gives as signed. It is null when there is no
// such header to go by, and then no header is excused for having arrived unsigned.
Rebuilt RebuildCanonical(const ReceivedRequest& rq, const SignatureChecker::Options& options,
                         const std::multiset<std::string>* listed) {
  // URI: the server sees the decoded path and encodes it again the way the signer does.
  std::string path = PercentDecode(rq.rawPath, false);
  // An empty path becomes "/", and a path's own leading slash isn't doubled. As the path was
  // decoded first and slashes stay as they are, "%2F" and "/" come out alike.
  std::string uri = "/";
  if (!path.empty()) {
    uri += Encode(path.front() == '/' ? path.substr(1) : path, false);
  }

  std::vector<std::string> pieces;
  if (!rq.rawQuery.empty()) {
    for (const std::string& item : Split(rq.rawQuery, '&')) {
      // "a=1&&b=2" has an empty item between the two, which adds nothing.
      if (item.empty()) continue;
      size_t eq = item.find('=');
      std::string name = PercentDecode(item.substr(0, eq), true);
      // Only the first "=" divides: "t=a=b" becomes "t=a%3Db". An item without one gets an empty
      // value, so "flag" becomes "flag=".
      std::string value = eq == std::string::npos ? "" : PercentDecode(item.substr(eq + 1), true);
      if (Lower(name) == "authorization") continue;
      pieces.push_back(Encode(name, true) + "=" + Encode(value, true));
    }
  }
  // Sorting follows the encoding, so the order is that of the encoded text and doesn't depend on
  // how the parameters arrived.
  std::sort(pieces.begin(), pieces.end());

  std::vector<std::string> lines;
  std::vector<std::string> names;
  for (const auto& [rawName, rawValue] : rq.headers) {
    std::string name = Lower(rawName);
    if (name == "authorization") continue;
    // The names in headersToSign are compared with lower-cased ones, so they must be given in
    // lower case to match.
    bool chosen = options.headersToSign.contains(name) ||
                  (name.starts_with("x-qiz-") && name != "x-qiz-request-id");
    if (!chosen) continue;
    // Such a header counts only if the signer listed it. A content-length added by the transport
    // after signing is passed over, while a listed one has to match like the others.
    if (listed != nullptr && options.mayArriveUnsigned.contains(name) && !listed->contains(name)) {
      continue;
    }
    std::string value = TrimUnicodeSpace(rawValue);
    // A header that is blank after trimming goes into neither list, so a signer that lists it
    // fails the comparison of names.
    if (value.empty()) continue;
    lines.push_back(Encode(name, true) + ":" + Encode(value, true));
    names.push_back(name);
  }
  // Lines and names are sorted separately: "x-qiz-date-foo:..." sorts before "x-qiz-date:..."
  // while the name "x-qiz-date" sorts before "x-qiz-date-foo".
  std::sort(lines.begin(), lines.end());
  std::sort(names.begin(), names.end());

  // For GET /v1/a%20b?b=2&a with a signed x-qiz-date of D, the lines are "GET", "/v1/a%20b",
  // "a=&b=2" and "x-qiz-date:D". Without a query its line stays, empty.
  Rebuilt out;
  out.request = rq.method + "\n" + uri + "\n" + Join(pieces, "&") + "\n" + Join(lines, "\n");
  out.names = std::move(names);
  return out;
}

}  // namespace

// Decodes once, from left to right: "%2541" gives "%41", not "A". A "%" without two hexadecimal
// digits after it is kept as it is, so "100%" stays unchanged. Verify's rebuilding turns "+" into
// a blank in the query but not in the path.
std::string PercentDecode(const std::string& text, bool plusIsBlank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else if (c == '+' && plusIsBlank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

SignatureChecker::SignatureChecker(SecretLookup lookup)
    : SignatureChecker(std::move(lookup), Options{}) {}

SignatureChecker::SignatureChecker(SecretLookup lookup, Options options)
    : lookup_(std::move(lookup)), options_(std::move(options)) {}

SignatureChecker SignatureChecker::ForKey(std::string accessKeyId, std::string secretKey) {
  return ForKey(std::move(accessKeyId), std::move(secretKey), Options{});
}

// The lookup owns its copies of both strings, so the checker doesn't depend on the caller's. Any
// other id yields no secret, which Verify reports as an unknown key.
SignatureChecker SignatureChecker::ForKey(std::string accessKeyId, std::string secretKey,
                                          Options options) {
  return SignatureChecker(
      [ak = std::move(accessKeyId),
       sk = std::move(secretKey)](const std::string& id) -> std::optional<std::string> {
        if (id == ak) return sk;
        return std::nullopt;
      },
      std::move(options));
}

// Passes no list of signed names, so a header that mayArriveUnsigned names still goes in when it
// is otherwise chosen.
SignatureChecker::Canonical SignatureChecker::Rebuild(const ReceivedRequest& request) const {
  Rebuilt r = RebuildCanonical(request, options_, nullptr);
  return Canonical{std::move(r.request), Join(r.names, ";")};
}

std::string SignatureChecker::ExpectedAuthorization(const Canonical& canonical,
                                                    const std::string& accessKeyId,
                                                    const std::string& secretKey,
                                                    const std::string& signingDate,
                                                    int64_t expireSeconds) {
  std::string prefix =
      fmt::format("{}/{}/{}/{}", kVersionTag, accessKeyId, signingDate, expireSeconds);
  // The signing key depends on the key id, date and validity, so a change to any of them changes
  // the signature too. It is used as hexadecimal text, 64 characters, not as the 32 raw bytes;
  // Verify must derive it the same way.
  std::string signingKey = HmacSha256Hex(secretKey, prefix);
  return prefix + "/" + canonical.signedHeaders + "/" +
         HmacSha256Hex(signingKey, canonical.request);
}

SignatureCheck SignatureChecker::Verify(const ReceivedRequest& request) const {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // The other overload takes the time as an argument, so a test can check the time limits without
  // waiting.
  return Verify(request, now);
}

SignatureCheck SignatureChecker::Verify(const ReceivedRequest& request, int64_t now) const {
  SignatureCheck result;
  // Returns the result as filled so far, so a failed check still carries the parts parsed before
  // it.
  auto fail = [&](std::string why) {
    result.mismatch = std::move(why);
    return result;
  };

  std::vector<std::string> authorizations;
  for (const auto& [name, value] : request.headers) {
    if (Lower(name) == "authorization") authorizations.push_back(value);
  }
  if (authorizations.empty()) return fail("no Authorization header");
  // A repeated header is refused instead of picking one of the values.
  if (authorizations.size() > 1) {
    return fail(fmt::format("{} Authorization headers instead of one", authorizations.size()));
  }
  const std::string auth = TrimUnicodeSpace(authorizations.front());

  std::vector<std::string> parts = Split(auth, '/');
  // The count includes empty parts, so an empty list of signed headers still makes six, and a "/"
  // inside any part breaks the form.
  if (parts.size() != 6) {
    return fail(
        fmt::format("Authorization \"{}\" has {} \"/\"-separated parts, want 6 "
                    "(version/accessKeyId/date/expireSeconds/signedHeaders/signature)",
                    auth, parts.size()));
  }
  if (parts[0] != kVersionTag) {
    return fail(fmt::format("Authorization version \"{}\", want \"{}\"", parts[0], kVersionTag));
  }
  result.accessKeyId = parts[1];
  result.signingDate = parts[2];
  result.signedHeaders = parts[4];

  // Calling an empty std::function throws, so a checker without a lookup treats each id as
  // unknown.
  std::optional<std::string> secret = lookup_ ? lookup_(parts[1]) : std::nullopt;
  if (!secret) return fail(fmt::format("unknown access key id \"{}\"", parts[1]));

  std::optional<int64_t> signedAt = ParseSigningDate(parts[2]);
  if (!signedAt) {
    return fail(
        fmt::format("signing date \"{}\" is not of the form YYYY-MM-DDTHH:MM:SSZ", parts[2]));
  }
  int64_t expire = 0;
  {
    const std::string& e = parts[3];
    auto [p, ec] = std::from_chars(e.data(), e.data() + e.size(), expire);
    // The number must take up the whole part, so "60s" is refused, as is a value too large for 64
    // bits.
    if (e.empty() || ec != std::errc() || p != e.data() + e.size() || expire < 0) {
      return fail(fmt::format("expire seconds \"{}\" is not a non-negative decimal number", e));
    }
  }
  result.expireSeconds = expire;
  // The skew allowance applies only to dates in the future. With a skew of 300 and a clock at
  // 1000, a date of 1300 passes and 1301 fails.
  if (*signedAt - options_.clockSkewSeconds > now) {
    return fail(fmt::format("signing date {} lies {} s ahead of the server clock", parts[2],
                            *signedAt - now));
  }
  // The last second still counts: signed at 1000 with a validity of 60, the request passes at 1060
  // and fails at 1061.
  if (now > *signedAt + expire) {
    return fail(
        fmt::format("signature expired: signed {} with validity {} s, server time is {} s later",
                    parts[2], expire, now - *signedAt));
  }

  std::multiset<std::string> listed;
  // Splitting an empty text gives one empty name, which mustn't enter the set.
  if (!parts[4].empty()) {
    for (const std::string& n : Split(parts[4], ';')) listed.insert(n);
  }
  Rebuilt rebuilt = RebuildCanonical(request, options_, &listed);
  // Stored before the last two comparisons, so that a failure there leaves the rebuilt text in the
  // result.
  result.canonicalRequest = rebuilt.request;

  std::string expectedNames = Join(rebuilt.names, ";");
  // The comparison is of exact text, so order, case and repeats count: "host;content-length" fails
  // where "content-length;host" is expected. Coming before the signature check, it names a wrong
  // choice of headers instead of a mere difference of hashes.
  if (parts[4] != expectedNames) {
    return fail(fmt::format(
        "signed headers differ: Authorization lists \"{}\", the received headers call for \"{}\"\n"
        "canonical request rebuilt by the server:\n{}",
        parts[4], expectedNames, rebuilt.request));
  }

  // Uses the parts as received, not the parsed values: a validity sent as "0060" has to be hashed
  // with its zeros.
  std::string prefix = fmt::format("{}/{}/{}/{}", parts[0], parts[1], parts[2], parts[3]);
  std::string signingKey = HmacSha256Hex(*secret, prefix);
  std::string expectedSignature = HmacSha256Hex(signingKey, rebuilt.request);
  if (parts[5] != expectedSignature) {
    return fail(fmt::format(
        "signature differs: got {}, the server computes {}\ncanonical request rebuilt by the "
        "server:\n{}",
        parts[5], expectedSignature, rebuilt.request));
  }
  return result;
}

}  // namespace testsupport
