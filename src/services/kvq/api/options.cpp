/*
 * Turns a list of per-call options into changes on a request, a form upload, the call context or
 * the client, and copies reply headers back into the caller's variables. An option is a closure
 * that writes a typed entry into a map; a handler collects the list into a new map and applies the
 * kinds it knows. Getters work the same way in reverse: they register destination pointers, which
 * handleGetOptions fills once the reply is there. The rest are the header rules, plus a CRC-64
 * check that spans the call: its tracker hooks a digest to the body before sending, and its
 * handler compares the sum with the reply.
 */
#include "services/kvq/api/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/checksum.hpp"
#include "util/log/log.hpp"
#include "util/text.hpp"

namespace services::kvq::api {
namespace {

// The closure copies its captured value into the map instead of moving it out, so the same option
// can be run again by another handler.
Option Entry(std::string name, optionType type, std::any value) {
  return [name = std::move(name), type = std::move(type),
          value = std::move(value)](OptionMap& m) -> util::Status {
    // A header is one name whatever its letter case, so a later option replaces an earlier one
    // spelt otherwise.
    if (type == kHttpHeader) {
      // Assigning by name alone would keep "Content-Type" and "content-type" as two entries, and
      // map order rather than list order would then decide which one reaches the request last.
      std::erase_if(m, [&](const auto& entry) {
        return entry.second.Type == kHttpHeader && util::EqualFoldASCII(entry.first, name);
      });
    }
    m.insert_or_assign(name, optionValue{value, type});
    return {};
  };
}

// Calls every present option with a new map; the first failure ends it.
util::Result<OptionMap> Collect(const Options& options) {
  // The map is local to one call, so handlers given the same list do not see each other's entries.
  OptionMap m;
  for (const auto& opt : options) {
    // Constructors return nullptr for an absent option, and calling an empty std::function would
    // throw std::bad_function_call.
    if (!opt) continue;
    VOKT_TRY(opt(m));
  }
  return m;
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so callers skip
// such an entry. The match is exact: a value stored as const char* is not found as std::string.
template <class T>
const T* ValueAs(const optionValue& v) {
  return std::any_cast<T>(&v.Value);
}

// Letter case is ignored because setHeader takes its name from the caller as spelt. handleOptions
// counts the headers matched here.
bool IsAclHeaderKey(std::string_view name) {
  return util::EqualFoldASCII(name, "x-qiz-acl") ||
         util::EqualFoldASCII(name, "x-qiz-grant-read") ||
         util::EqualFoldASCII(name, "x-qiz-grant-full-control");
}

// "Mon, 02 Jan 2006 15:04:05 GMT" exactly: the form of an HTTP date.
bool IsHttpDate(std::string_view s) {
  static constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu",
                                                            "Fri", "Sat", "Sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Checked first because the code below reads fixed positions up to 28: day at 5, month at 8,
  // year at 12, time from 17 to 24, " GMT" from 25.
  if (s.size() != 29) return false;
  auto num = [&](size_t pos, size_t len, int& out) {
    // The digits are tested by hand because from_chars alone would accept a minus sign and would
    // stop quietly at the first other character, reading "1x" as 1.
    for (size_t i = pos; i < pos + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return true;
  };
  if (std::find(kDays.begin(), kDays.end(), s.substr(0, 3)) == kDays.end()) return false;
  if (s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' ||
      s[22] != ':' || s.substr(25) != " GMT") {
    return false;
  }
  auto month = std::find(kMonths.begin(), kMonths.end(), s.substr(8, 3));
  if (month == kMonths.end()) return false;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!num(5, 2, day) || !num(12, 4, year) || !num(17, 2, hour) || !num(20, 2, minute) ||
      !num(23, 2, second)) {
    return false;
  }
  static constexpr std::array<int, 12> kMonthDays = {31, 29, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  const int m = static_cast<int>(month - kMonths.begin());
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // m counts from 0, so 1 is February. Its table entry is the leap-year 29, lowered to 28
  // otherwise: 1900 gives 28, 2000 gives 29.
  const int maxDay = (m == 1 && !leap) ? 28 : kMonthDays[m];
  return day >= 1 && day <= maxDay && hour < 24 && minute < 60 && second < 60;
}

// Query-component escaping: unreserved bytes stay, a blank becomes "+", the rest %XX.
std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127; a
  // negative char would index before kHex. For "/" (0x2F) the two halves are 2 and 15, giving
  // "%2F".
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Keeps empty pieces and returns at least one: "a,,b" gives three pieces, and an empty text gives
// one empty piece. The pieces are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

// setOptionalNullHeaders compares with these names byte for byte, so "Etag" matches and "ETag"
// does not. A new optional header needs an entry here, or it is dropped without an error.
const std::vector<std::string_view>& PermittedOptionalHeaders() {
  static const std::vector<std::string_view> names = {
      "Cache-Control",
      "Content-Disposition",
      "Content-Encoding",
      "Content-Md5",
      "Content-Range",
      "Content-Type",
      "Etag",
      "Expires",
      "Last-Modified",
      "x-qiz-content-sha256",
      "x-qiz-content-crc32",
      "x-qiz-content-crc32c",
      "x-qiz-content-crc32c-flag",
      "x-qiz-content-crc64ecma",
      "x-qiz-object-type",
      "x-qiz-object-expires",
      "x-qiz-forbid-overwrite",
      "x-qiz-next-append-offset",
      "x-qiz-process",
      "x-qiz-copy-source-range",
      "x-qiz-copy-source-if-match",
      "x-qiz-copy-source-if-none-match",
      "x-qiz-copy-source-if-modified-since",
      "x-qiz-copy-source-if-unmodified-since",
      "x-qiz-server-side-encryption",
      "x-qiz-server-side-encryption-customer-key",
      "x-qiz-server-side-encryption-customer-key-md5",
      "x-qiz-server-side-encryption-kvq-kms-key-id",
  };
  return names;
}

constexpr const char* kUserMetaPrefix = "x-qiz-meta-";
constexpr size_t kMaxUserMetaEntry = 32768;

// The CRC-64/XZ of the bytes one send reads from the body; reset when the body is rewound.
class Crc64Digest final : public util::Writer, public qiz::reseter {
 public:
  util::Status Write(std::string_view data) override {
    // The running value goes back in as the start value, so a body read in several chunks gives
    // the same sum as one read whole.
    crc_ = util::Crc64Xz(data, crc_);
    return {};
  }
  void Reset() override { crc_ = 0; }
  uint64_t Sum64() const { return crc_; }

 private:
  uint64_t crc_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Constructors

Option setHeader(std::string name, std::string value) {
  // nullptr becomes an empty std::function, which the handlers skip. An absent option writes no
  // entry, so it does not displace an earlier one of the same name.
  if (value.empty()) return nullptr;
  return Entry(std::move(name), kHttpHeader, std::move(value));
}

Option setPostField(std::string name, std::string value) {
  if (value.empty()) return nullptr;
  return Entry(std::move(name), kPostField, std::move(value));
}

Option SetPostField(std::string name, std::string value) {
  return setPostField(std::move(name), std::move(value));
}

Option SetHttpParameter(std::string name, std::string value) {
  return Entry(std::move(name), kHttpParameter, std::move(value));
}

Option SetApiVersion(std::string version) {
  return Entry(kApiVersionName, kKvqContextOption, std::move(version));
}

// Passing false still writes an entry, so a later false overrides an earlier true in the list.
Option SetEnableCalcMd5(bool enable) {
  return Entry(kEnableCalcMd5Name, kKvqContextOption, enable);
}

// The stored type must stay exactly std::shared_ptr<qiz::http::Client>, since
// handleQizClientOptions looks the value up by that type.
Option SetHTTPClient(std::shared_ptr<qiz::http::Client> client) {
  return Entry(kHttpClientName, kQizClientOption, std::move(client));
}

// The kind doubles as the name, so one map holds a single target and the last one in the list
// wins. Only the pointer is stored: the target must stay alive until the call has finished with
// it.
Option SetResponseCommon(ResponseCommon* target) {
  return Entry(kResponseCommonOption, kResponseCommonOption, target);
}

Option IfMatch(std::string etag) { return setHeader("If-Match", std::move(etag)); }
Option IfNoneMatch(std::string etag) { return setHeader("If-None-Match", std::move(etag)); }
Option ContentMD5(std::string md5) { return setHeader("Content-Md5", std::move(md5)); }
Option Process(std::string process) { return setHeader("x-qiz-process", std::move(process)); }

Option CannedAcl(std::string acl) {
  if (!validCannedAcl(acl)) return nullptr;
  return setHeader("x-qiz-acl", std::move(acl));
}

Option StorageClass(std::string cls) {
  if (!validStorageClass(cls)) return nullptr;
  return setHeader("x-qiz-storage-class", std::move(cls));
}

// Both bounds are inclusive. An argument record's default of 0 gives an absent option, so a limit
// the caller set through the option list stays in force.
Option TrafficLimit(int64_t limit) {
  if (limit < kMinTrafficLimit || limit > kMaxTrafficLimit) return nullptr;
  return setHeader("x-qiz-traffic-limit", std::to_string(limit));
}

Option IfModifiedSince(std::string date) {
  if (!IsHttpDate(date)) return nullptr;
  return setHeader("If-Modified-Since", std::move(date));
}

Option IfUnModifiedSince(std::string date) {
  if (!IsHttpDate(date)) return nullptr;
  return setHeader("If-Unmodified-Since", std::move(date));
}

// The text is expected unescaped: "a=b c" is sent as "a=b+c", while a "%20" already in it would
// become "%2520".
Option TaggingStr(std::string tagging) {
  if (tagging.empty()) return nullptr;
  auto escaped = validObjectTagging(tagging);
  if (!escaped) return nullptr;
  return setHeader("x-qiz-tagging", std::move(*escaped));
}

Option ObjectExpires(int64_t days) {
  if (days <= 0) return nullptr;
  return setHeader("x-qiz-object-expires", std::to_string(days));
}

// The pointer's type selects the alternative of GetterDestination, and with it how
// handleGetOptions parses the header. The destination must still exist when that handler runs, not
// just when the getter is built.
template <class T>
static GetOption MakeGetter(std::string name, T* dest) {
  return [name = std::move(name), dest](GetterMap& m) -> util::Status {
    if (dest != nullptr) m.insert_or_assign(name, GetterDestination(dest));
    return {};
  };
}

GetOption getHeader(std::string name, std::string* dest) {
  return MakeGetter(std::move(name), dest);
}
GetOption getHeader(std::string name, bool* dest) { return MakeGetter(std::move(name), dest); }
GetOption getHeader(std::string name, int* dest) { return MakeGetter(std::move(name), dest); }
GetOption getHeader(std::string name, int64_t* dest) { return MakeGetter(std::move(name), dest); }
GetOption getHeader(std::string name, std::vector<std::string>* dest) {
  return MakeGetter(std::move(name), dest);
}
GetOption getHeader(std::string name, std::map<std::string, std::string>* dest) {
  return MakeGetter(std::move(name), dest);
}

// ---------------------------------------------------------------------------------------------
// Appliers

util::Status handleOptions(KvqRequest& request, const Options& options) {
  VOKT_ASSIGN_OR_RETURN(auto m, Collect(options));
  int aclSettings = 0;
  for (const auto& [name, v] : m) {
    if (v.Type == kHttpHeader) {
      if (const auto* s = ValueAs<std::string>(v)) {
        request.ReplaceHeader(name, *s);
        // Entry has already merged spellings that differ in case, so this counts distinct headers:
        // two CannedAcl options count as one, but "x-qiz-acl" with "x-qiz-grant-read" makes two
        // and fails below. By then the headers are already on the request.
        if (IsAclHeaderKey(name)) ++aclSettings;
      }
    } else if (v.Type == kHttpParameter) {
      if (const auto* s = ValueAs<std::string>(v)) request.SetParam(name, *s);
    } else if (v.Type == kResponseCommonOption) {
      // The stored value is itself a pointer, so the lookup yields a pointer to it and one
      // dereference gives the caller's target.
      if (const auto* p = ValueAs<ResponseCommon*>(v)) request.ResponseCommon = *p;
    }
  }
  if (aclSettings >= 2) {
    return std::unexpected(clientError("KVQ only support one acl setting method at the same time"));
  }
  return {};
}

util::Status handlePostOptions(
    const std::function<util::Status(const std::string&, const std::string&)>& writeField,
    const Options& options) {
  VOKT_ASSIGN_OR_RETURN(auto m, Collect(options));
  // Fields are written in the map's name order, not in list order. A failing write ends the loop
  // with the earlier fields already written.
  for (const auto& [name, v] : m) {
    if (v.Type != kPostField) continue;
    if (const auto* s = ValueAs<std::string>(v)) {
      VOKT_TRY(writeField(name, *s));
    }
  }
  return {};
}

util::Status handleKvqContextOptions(KvqContext& context, const Options& options) {
  VOKT_ASSIGN_OR_RETURN(auto m, Collect(options));
  // Context fields that no option names keep the values they came with.
  for (const auto& [name, v] : m) {
    if (v.Type == kKvqContextOption) {
      if (name == kApiVersionName) {
        if (const auto* s = ValueAs<std::string>(v)) context.ApiVersion = *s;
      } else if (name == kEnableCalcMd5Name) {
        if (const auto* b = ValueAs<bool>(v)) context.EnableCalcMd5 = *b;
      }
    } else if (v.Type == kResponseCommonOption) {
      if (const auto* p = ValueAs<ResponseCommon*>(v)) context.ResponseCommon = *p;
    }
  }
  return {};
}

util::Status handleQizClientOptions(qiz::Client& client, const Options& options) {
  // The client's type is checked before the options are looked at, so another kind of client fails
  // even with an empty list.
  auto* core = dynamic_cast<qiz::QizClient*>(&client);
  if (core == nullptr) return util::Fail("unknown qizClient type");
  VOKT_ASSIGN_OR_RETURN(auto m, Collect(options));
  for (const auto& [name, v] : m) {
    if (v.Type != kQizClientOption || name != kHttpClientName) continue;
    if (const auto* c = ValueAs<std::shared_ptr<qiz::http::Client>>(v)) core->HTTPClient = *c;
  }
  return {};
}

util::Status HandleKvqClientOptions(qiz::Client& client, KvqContext& context,
                                    const Options& options) {
  // The context is changed first and is not restored if the client step then fails. The prefixes
  // tell the caller which of the two steps went wrong.
  if (auto st = handleKvqContextOptions(context, options); !st) {
    return std::unexpected(
        clientError(fmt::format("KvqContext Options: {}", st.error().message())));
  }
  if (auto st = handleQizClientOptions(client, options); !st) {
    return std::unexpected(clientError(fmt::format("QizClient Options: {}", st.error().message())));
  }
  return {};
}

util::Status handleGetOptions(const KvqResponse& response, const std::vector<GetOption>& getters) {
  GetterMap m;
  for (const auto& g : getters) {
    if (!g) continue;
    VOKT_TRY(g(m));
  }
  // Canonical reply header names (as the HTTP layer keeps them) to their first values.
  const std::map<std::string, std::string> table = response.Headers();
  for (const auto& [name, dest] : m) {
    // Getter names are brought to the reply's form before the lookup: "x-qiz-version-id" is found
    // as "X-Qiz-Version-Id". A header that is not in the reply leaves its destination as it was.
    auto it = table.find(toHttpHeaderKey(name));
    if (it == table.end()) continue;
    const std::string& value = it->second;
    std::visit(
        [&](auto* d) {
          using T = std::remove_pointer_t<decltype(d)>;
          if constexpr (std::is_same_v<T, std::string>) {
            *d = value;
          } else if constexpr (std::is_same_v<T, bool>) {
            // Any text outside these two lists leaves the destination unchanged.
            if (value == "1" || value == "t" || value == "T" || value == "TRUE" ||
                value == "true" || value == "True") {
              *d = true;
            } else if (value == "0" || value == "f" || value == "F" || value == "FALSE" ||
                       value == "false" || value == "False") {
              *d = false;
            }
          } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, int64_t>) {
            std::string_view v = value;
            // from_chars accepts a leading "-" but not a leading "+".
            if (v.starts_with('+')) v.remove_prefix(1);
            T n{};
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The whole text must be one number that fits the type. "12a", an empty value or an
            // overflow leaves the destination unchanged, which is why parsing goes into n first.
            if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) *d = n;
          } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            // Pieces are added after whatever the vector already holds, and blanks are kept: "a,
            // b" adds "a" and " b".
            for (auto piece : Split(value, ',')) d->emplace_back(piece);
          }
          // Maps are filled only under the user-metadata prefix, below.
        },
        dest);
  }
  // The prefix stands for a family of headers, so the whole table is scanned. "X-Qiz-Meta-Color"
  // is stored under "Color", in the reply's spelling and not in the lower case that
  // setUserMetadata sends; a header that is just the prefix is skipped.
  if (auto it = m.find(kUserMetaPrefix); it != m.end()) {
    if (auto* const* meta = std::get_if<std::map<std::string, std::string>*>(&it->second)) {
      const std::string prefix = toHttpHeaderKey(kUserMetaPrefix);
      for (const auto& [name, value] : table) {
        if (name.size() > prefix.size() && name.starts_with(prefix)) {
          (*meta)->insert_or_assign(name.substr(prefix.size()), value);
        }
      }
    }
  }
  // Runs after the loop because it trims the stored text in place. It depends on the getter being
  // registered as exactly "Etag". For a quoted abc, b is 1 and the last other character is at 3,
  // so three characters are kept.
  if (auto it = m.find("Etag"); it != m.end()) {
    if (auto* const* etag = std::get_if<std::string*>(&it->second)) {
      std::string& e = **etag;
      size_t b = e.find_first_not_of('"');
      // The text is empty or nothing but quotes.
      if (b == std::string::npos) {
        e.clear();
      } else {
        e = e.substr(b, e.find_last_not_of('"') - b + 1);
      }
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Header rules

void setOptionalNullHeaders(KvqRequest& request,
                            const std::vector<std::pair<std::string, std::string>>& headers) {
  const auto& permitted = PermittedOptionalHeaders();
  for (const auto& [name, value] : headers) {
    // A flag formatted as text therefore sends its header when true and nothing when false.
    if (value.empty() || value == "false") continue;
    if (std::find(permitted.begin(), permitted.end(), name) == permitted.end()) continue;
    request.ReplaceHeader(name, value);
  }
}

util::Status setUserMetadata(KvqRequest& request,
                             const std::map<std::string, std::string>* metadata) {
  if (metadata == nullptr) return {};
  for (const auto& [key, value] : *metadata) {
    if (key.empty()) continue;
    // The prefix is not counted, and a sum of exactly 32768 passes. Entries handled before a
    // failing one are already on the request.
    if (key.size() + value.size() > kMaxUserMetaEntry) {
      return std::unexpected(clientError("MetadataTooLarge"));
    }
    std::string name = kUserMetaPrefix;
    name += util::ToLowerASCII(key);
    // Keys that differ only in case meet in one name, and the first in map order wins: of "Color"
    // and "color", "Color" is sent, because capitals sort first.
    if (!request.HasHeaderAnyCase(name)) request.SetHeader(std::move(name), value);
  }
  return {};
}

std::optional<std::string> validObjectTagging(std::string_view text) {
  if (text.size() > 4000) return std::nullopt;
  std::string out;
  for (auto pair : Split(text, '&')) {
    auto kv = Split(pair, '=');
    // "a=" passes with an empty value, while "a" and "a=b=c" fail. A trailing "&" also fails,
    // because it leaves an empty last pair.
    if (kv.size() != 2) return std::nullopt;
    std::string key = QueryEscape(kv[0]);
    std::string value = QueryEscape(kv[1]);
    // These limits apply after escaping, unlike the 4000 above: a key of 42 slashes grows to 126
    // bytes and passes, one of 43 grows to 129 and is refused.
    if (key.size() > 128 || value.size() > 256) return std::nullopt;
    if (!out.empty()) out += '&';
    out += key + "=" + value;
  }
  return out;
}

std::string toHttpHeaderKey(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool upper = true;
  for (char c : name) {
    // A character that is not a lower-case letter also ends the start of a word unless it is "-",
    // so "etag" becomes "Etag" and "ETag" stays as it is.
    if (upper && c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
      upper = false;
    } else {
      out += c;
      upper = c == '-';
    }
  }
  return out;
}

// The getters point into meta, so it must stay at the same address until handleGetOptions has run.
// "Etag" and "x-qiz-meta-" must keep this spelling, as that handler looks both up by name.
std::vector<GetOption> getObjectMetaOptions(ObjectMeta& meta) {
  return {
      getHeader("Etag", &meta.ETag),
      getHeader("Cache-Control", &meta.CacheControl),
      getHeader("Content-Disposition", &meta.ContentDisposition),
      getHeader("Content-Length", &meta.ContentLength),
      getHeader("Content-Range", &meta.ContentRange),
      getHeader("Content-Type", &meta.ContentType),
      getHeader("Content-Md5", &meta.ContentMD5),
      getHeader("Expires", &meta.Expires),
      getHeader("Last-Modified", &meta.LastModified),
      getHeader("Content-Language", &meta.ContentLanguage),
      getHeader("Content-Encoding", &meta.ContentEncoding),
      getHeader("x-qiz-content-sha256", &meta.ContentSha256),
      getHeader("x-qiz-content-crc32", &meta.ContentCrc32),
      getHeader("x-qiz-storage-class", &meta.StorageClass),
      getHeader("x-qiz-version-id", &meta.VersionId),
      getHeader("x-qiz-object-type", &meta.ObjectType),
      getHeader("x-qiz-next-append-offset", &meta.NextAppendOffset),
      getHeader("x-qiz-content-crc32c", &meta.ContentCrc32c),
      getHeader("x-qiz-expiration-date", &meta.ExpirationDate),
      getHeader("x-qiz-server-side-encryption", &meta.Encryption.ServerSideEncryption),
      getHeader("x-qiz-server-side-encryption-customer-key", &meta.Encryption.SSECKey),
      getHeader("x-qiz-server-side-encryption-customer-key-md5", &meta.Encryption.SSECKeyMD5),
      getHeader("x-qiz-server-side-encryption-kvq-kms-key-id", &meta.Encryption.SSEKmsKeyId),
      getHeader("x-qiz-object-rentention-date", &meta.RetentionDate),
      getHeader("x-qiz-tagging-count", &meta.objectTagCount),
      getHeader("x-qiz-content-crc64ecma", &meta.ContentCrc64ECMA),
      getHeader("x-qiz-meta-", &meta.UserMeta),
      getHeader("x-qiz-restore", &meta.QizRestore),
  };
}

void AddCrc64Check(KvqRequest& request, KvqResponse& response) {
  // Both closures share ownership of the digest, so it lasts from the send to the check of the
  // reply, whichever of them is destroyed first.
  auto digest = std::make_shared<Crc64Digest>();
  // The body is looked up when the tracker runs, not here, so this function may be called before
  // the body is attached.
  request.Tracker.push_back([digest](KvqRequest& req) -> util::Status {
    const auto& body = req.Body();
    if (auto* tee = dynamic_cast<qiz::TeeReadNopCloser*>(body.get())) {
      tee->AddWriter(digest);
    } else if (auto* b = dynamic_cast<qiz::Body*>(body.get())) {
      b->SetWriter(digest);
    }
    return {};
  });
  response.Handler.push_back([digest](KvqResponse& resp) -> util::Status {
    // The sums are compared as decimal text. A reply without the header passes unchecked.
    const std::string client = std::to_string(digest->Sum64());
    const std::string server = resp.Header("x-qiz-content-crc64ecma");
    if (server.empty() || server == client) return {};
    util::log::Warnf("crc64 mismatch, client: {}, server: {}\n", client, server);
    return util::Failf("crc64 is not consistent, client: {}, server: {}", client, server);
  });
}

util::Status runTrackers(KvqRequest& request) {
  for (auto& tracker : request.Tracker) {
    // An empty tracker is skipped, since calling it would throw.
    if (!tracker) continue;
    VOKT_TRY(tracker(request), "handle request tracker failed");
  }
  return {};
}

}  // namespace services::kvq::api
