#include "cmd/curl/curl.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "auth/credentials.hpp"
#include "auth/signer.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/json.hpp"
#include "common/settings.hpp"
#include "http/client.hpp"
#include "http/request.hpp"
#include "util/encoding.hpp"
#include "util/io.hpp"
#include "util/text.hpp"

namespace vokt::cmd::curl {
namespace {

constexpr const char* kUserAgent = "vokt-cli/curl";
constexpr const char* kRequestIdHeader = "x-qiz-request-id";
constexpr const char* kNoEndpoint =
    "URL中未包含host且配置文件中无有效endpoint，请在URL中指定完整地址或配置region";

// ---------------------------------------------------------------------------------------------
// Percent-decoding and URL parts, with the error texts users of the platform's tools know.

enum class Part { Path, Host, QueryComponent, UserPassword, Fragment };

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The unreserved marks and the sub-delimiters of a URL, which a host and user information may
// both hold unescaped.
bool IsUnreservedMark(char c) { return c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c) { return std::string_view("!$&'()*+,;=").contains(c); }

// ASCII bytes a host may hold unescaped: letters, digits, the unreserved marks, the
// sub-delimiters, the port colon and the brackets of an IPv6 literal (and "<", ">", "\"", which
// cannot be escaped in a host).
bool HostByteAllowed(char c) {
  if (IsAlnum(c) || IsUnreservedMark(c) || IsSubDelim(c)) return true;
  return std::string_view(":[]<>\"").contains(c);
}

util::Error EscapeError(std::string_view rest) {
  if (rest.size() > 3) rest = rest.substr(0, 3);
  return util::Error("invalid URL escape " + util::Quote(rest));
}

util::Result<std::string> Unescape(std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !util::IsHexDigit(s[i + 1]) || !util::IsHexDigit(s[i + 2])) {
        return std::unexpected(EscapeError(s.substr(i)));
      }
      // In a host only bytes outside ASCII may be escaped, and "%25" for the zone of an IPv6
      // literal.
      if (part == Part::Host && util::HexDigit(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
        return std::unexpected(EscapeError(s.substr(i, 3)));
      }
      out += static_cast<char>(util::HexDigit(s[i + 1]) * 16 + util::HexDigit(s[i + 2]));
      i += 3;
      continue;
    }
    if (part == Part::Host && static_cast<unsigned char>(c) < 0x80 && !HostByteAllowed(c)) {
      return util::Failf("invalid character {} in host name", util::Quote(s.substr(i, 1)));
    }
    out += (c == '+' && part == Part::QueryComponent) ? ' ' : c;
    ++i;
  }
  return out;
}

// Pairs split at "&", name and value at the first "=", both decoded; the first value of a name
// wins. Every pair that decodes is kept; the first failure is returned beside them.
struct ParsedQuery {
  std::map<std::string, std::string> values;
  std::optional<util::Error> error;
};

ParsedQuery ParseQuery(std::string_view query) {
  ParsedQuery out;
  while (!query.empty()) {
    std::string_view pair = query;
    if (auto amp = query.find('&'); amp != std::string_view::npos) {
      pair = query.substr(0, amp);
      query.remove_prefix(amp + 1);
    } else {
      query = {};
    }
    if (pair.empty()) continue;
    std::string_view name = pair, value;
    if (auto eq = pair.find('='); eq != std::string_view::npos) {
      name = pair.substr(0, eq);
      value = pair.substr(eq + 1);
    }
    auto n = Unescape(name, Part::QueryComponent);
    if (!n) {
      if (!out.error) out.error = n.error();
      continue;
    }
    auto v = Unescape(value, Part::QueryComponent);
    if (!v) {
      if (!out.error) out.error = v.error();
      continue;
    }
    out.values.try_emplace(std::move(*n), std::move(*v));
  }
  return out;
}

// The scheme of a full URL: letters, digits, "+", "-" and "." after a leading letter, directly
// followed by "://". Anything else (a path whose query holds a URL, say) is not a full URL.
std::optional<std::string_view> SchemeOf(std::string_view raw) {
  const size_t sep = raw.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string_view scheme = raw.substr(0, sep);
  if (!((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) {
    return std::nullopt;
  }
  for (char c : scheme) {
    if (!IsAlnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return scheme;
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

util::Result<std::string> ParseHost(std::string_view host) {
  if (host.starts_with('[')) {
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return util::Fail("missing ']' in host");
    const std::string_view colonPort = host.substr(close + 1);
    if (!ValidOptionalPort(colonPort)) {
      return util::Failf("invalid port {} after host", util::Quote(colonPort));
    }
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view colonPort = host.substr(colon);
    if (!ValidOptionalPort(colonPort)) {
      return util::Failf("invalid port {} after host", util::Quote(colonPort));
    }
  }
  return Unescape(host, Part::Host);
}

bool ValidUserinfo(std::string_view s) {
  for (char c : s) {
    if (IsAlnum(c) || IsUnreservedMark(c) || IsSubDelim(c)) continue;
    if (c != ':' && c != '%' && c != '@') return false;
  }
  return true;
}

// The host ("host[:port]", decoded) of an authority; user information is checked and dropped.
util::Result<std::string> ParseAuthority(std::string_view authority) {
  const size_t at = authority.rfind('@');
  auto host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host || at == std::string_view::npos) return host;
  const std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return util::Fail("net/url: invalid userinfo");
  VOKT_TRY(Unescape(userinfo, Part::UserPassword));
  return host;
}

bool HasControlByte(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return true;
  }
  return false;
}

util::Result<CurlTarget> ParseFullURL(std::string_view raw, std::string_view scheme) {
  std::string_view noFragment = raw, fragment;
  if (auto hash = raw.find('#'); hash != std::string_view::npos) {
    noFragment = raw.substr(0, hash);
    fragment = raw.substr(hash + 1);
  }
  auto fail = [](std::string_view url, const util::Error& cause) {
    return util::Failf("URL解析失败: parse {}: {}", util::Quote(url), cause.message());
  };
  if (HasControlByte(noFragment)) {
    return fail(noFragment, util::Error("net/url: invalid control character in URL"));
  }

  // After "scheme:" comes "//authority", then the path up to the first "?", then the query.
  std::string_view rest = noFragment.substr(scheme.size() + 3);
  std::string_view rawQuery;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view authority = rest, rawPath;
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    rawPath = rest.substr(slash);
  }
  auto host = ParseAuthority(authority);
  if (!host) return fail(noFragment, host.error());
  auto path = Unescape(rawPath, Part::Path);
  if (!path) return fail(noFragment, path.error());
  if (auto frag = Unescape(fragment, Part::Fragment); !frag) return fail(raw, frag.error());

  CurlTarget out;
  out.host = util::ToLowerASCII(scheme) + "://" + *host;
  out.path = path->empty() ? "/" : std::move(*path);
  // Pairs that do not decode are dropped here: the URL itself was valid.
  out.query = ParseQuery(rawQuery).values;
  return out;
}

// ---------------------------------------------------------------------------------------------

bool HasCRLF(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A line break in the method or a header would let the text start a header or a request of its
// own on the wire; nothing is sent then. A value may be a credential, so only the name is shown.
util::Status CheckLineBreaks(const qiz::http::Request& req) {
  if (HasCRLF(req.Method())) {
    return util::Failf("请求method不能包含换行符: {}", util::Quote(req.Method()));
  }
  for (const auto& [name, value] : req.Headers()) {
    if (HasCRLF(name)) return util::Failf("header名称不能包含换行符: {}", util::Quote(name));
    if (HasCRLF(value)) return util::Failf("header {} 的值不能包含换行符", util::Quote(name));
  }
  return {};
}

// The reason phrase of a received status text such as "404 Not Found".
std::string_view ReasonPhrase(std::string_view statusText) {
  const size_t blank = statusText.find(' ');
  return blank == std::string_view::npos ? std::string_view{} : statusText.substr(blank + 1);
}

std::string CurlLong(const common::Settings& settings) {
  const std::string& endpoint = settings.platformBeijingEndpoint;
  return "透传请求VOKT OpenAPI，自动为请求附加v1签名。\n"
         "\n"
         "用法与curl命令一致，只有签名是自动完成的：请求使用当前配置文件中的AK/SK签名，\n"
         "URL只写路径时发往配置文件中region对应的endpoint。\n"
         "\n"
         "示例:\n"
         "  # 查询数据集列表\n"
         "  vokt curl -H \"version: v2\" \"/?action=DescribeDatasets\"\n"
         "\n"
         "  # 带查询参数\n"
         "  vokt curl -H \"version: v2\" \"/?action=DescribeDatasets&pageSize=10&pageNumber=1\"\n"
         "\n"
         "  # POST请求，创建数据集\n"
         "  vokt curl -X POST -H \"version: v2\" \"/?action=CreateDataset\" \\\n"
         "    -d '{\"name\":\"my-dataset\",\"storageType\":\"PFS\"}'\n"
         "\n"
         "  # 使用完整URL\n"
         "  vokt curl -H \"version: v2\" \"" +
         endpoint + "/?action=DescribeDatasets\"";
}

}  // namespace

util::Result<CurlTarget> parseCurlURL(std::string_view raw) {
  if (auto scheme = SchemeOf(raw)) return ParseFullURL(raw, *scheme);

  CurlTarget out;
  std::string_view path = raw, query;
  if (auto q = raw.find('?'); q != std::string_view::npos) {
    path = raw.substr(0, q);
    query = raw.substr(q + 1);
  }
  out.path = path.empty() ? "/" : std::string(path);
  ParsedQuery parsed = ParseQuery(query);
  if (parsed.error) return util::Failf("query字符串解析失败: {}", parsed.error->message());
  out.query = std::move(parsed.values);
  return out;
}

util::Status runCurl(Context& c, const CurlOptions& o, cli::Io& io, const util::Context& ctx) {
  VOKT_ASSIGN_OR_RETURN(auto target, parseCurlURL(o.url));

  const PlatformKeys keys = c.Keys();
  const std::string endpoint = target.host.empty() ? keys.Endpoint : target.host;
  if (endpoint.empty()) return util::Fail(kNoEndpoint);

  qiz::http::Request req;
  req.SetEndpoint(endpoint);
  // "http:///x" names no host; sent as it stands, the first path segment would be taken for one.
  if (req.Host().empty()) return util::Fail("请求失败: http: no Host in request URL");
  // An empty method goes out as GET; it is signed as what is sent, or the signature cannot match.
  std::string upper = util::ToUpperASCII(o.request);
  req.SetMethod(upper.empty() ? "GET" : std::move(upper));
  req.SetUri(target.path);
  for (auto& [name, value] : target.query) req.SetParam(name, value);

  // One clock reading for the date header and the signature, so they never name different
  // seconds.
  const int64_t now = util::NowUTCSeconds();
  req.SetHeader("Host", req.Host());
  req.SetHeader("User-Agent", kUserAgent);
  req.SetHeader("x-qiz-date", util::FormatISO8601Date(now));

  bool contentTypeGiven = false;
  for (const std::string& item : o.header) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    std::string name(util::TrimSpace(std::string_view(item).substr(0, colon)));
    std::string value(util::TrimSpace(std::string_view(item).substr(colon + 1)));
    if (util::EqualFoldASCII(name, "Content-Type")) contentTypeGiven = true;
    req.SetHeader(std::move(name), std::move(value));
  }

  if (!o.data.empty()) {
    if (!contentTypeGiven) req.SetHeader("Content-Type", "application/json");
    req.SetLength(static_cast<int64_t>(o.data.size()));
    req.SetBody(std::make_shared<util::StringReader>(o.data));
  } else if (req.Header("Content-Type").empty()) {
    // Only the exact name counts here: a "content-type" item stays and this one joins it.
    req.SetHeader("Content-Type", "application/json;charset=utf-8");
  }

  VOKT_TRY(CheckLineBreaks(req));

  VOKT_ASSIGN_OR_RETURN(auto creds,
                        qiz::auth::NewQizCredentials(keys.AccessKeyID, keys.SecretAccessKey),
                        "创建认证信息失败");
  qiz::auth::SignOptions options = qiz::auth::DefaultSignOptions();
  options.Timestamp = now;
  options.ExpireSeconds = qiz::auth::kDefaultExpireSeconds;
  qiz::auth::QizV1Signer().Sign(&req, creds.get(), options);

  // The shared client carries no whole-exchange limit, and the request has none either: a long
  // answer may take its time, while the run's context still ends it on an interrupt.
  qiz::http::InitClient(qiz::http::ClientConfig{});
  req.SetContext(ctx);
  VOKT_ASSIGN_OR_RETURN(auto resp, qiz::http::Execute(req), "请求失败");
  VOKT_ASSIGN_OR_RETURN(auto body, resp.ReadBody(), "读取响应失败");

  auto& out = io.out;
  out << formatVisible("HTTP Status: {} {}\n", resp.StatusCode(), ReasonPhrase(resp.StatusText()));
  out << formatVisible("RequestId: {}\n", resp.GetHeader(kRequestIdHeader));
  out << "---\n";
  // The indented form may be many times the body's size: it goes out as it is produced. A body
  // that is no JSON is text of the peer's, shown line by line.
  if (auto st = codec::json::IndentTo(out, body); st) {
    out << "\n";
  } else {
    out << util::AsVisibleLines(body) << "\n";
  }
  out.flush();
  return {};
}

std::unique_ptr<cli::Command> curlCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("curl <URL> [flags]", "透传请求VOKT OpenAPI");
  cmd->Long = CurlLong(c.Settings());
  cmd->Args = cli::ExactArgs(1);
  auto& o = cmd->Options<CurlOptions>();
  cmd->Flags().String("request", 'X', "GET", "请求method: GET/POST/PUT/DELETE", &o.request);
  cmd->Flags().StringList("header", 'H', "自定义header，格式 'Key: Value'，可多次指定", &o.header);
  cmd->Flags().String("data", 'd', "", "请求body数据（JSON字符串）", &o.data);
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.url = rc.args.at(0);
    return runCurl(c, o, rc.io, rc.ctx);
  };
  return cmd;
}

}  // namespace vokt::cmd::curl
