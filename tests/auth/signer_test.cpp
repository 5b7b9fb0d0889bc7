/*
 * Signs requests, compares the results with fixed expected texts, and has SignatureChecker verify
 * them from the server's side. The main table takes each row through the canonical text, signing
 * in place, and the received form; OnTheWire has to run after signing because Authorization
 * travels among the headers. Smaller tests cover the security token, repeated signing, null
 * arguments, credential constructors and printed forms. Creds and Options supply fixed keys and a
 * fixed time, so signatures are reproducible; one test sets the time to 0 to use the real clock.
 */
#include "auth/signer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/signature_checker.hpp"
#include "util/encoding.hpp"

namespace {

using qiz::auth::QizCredentials;
using qiz::auth::QizV1Signer;
using qiz::auth::SignOptions;
using qiz::http::Request;
using testsupport::ReceivedRequest;
using testsupport::SignatureChecker;

constexpr const char* kSignerAk = "AKIDEXAMPLE";
constexpr const char* kSignerSk = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
constexpr int64_t kSignerWhen = 1700000000;  // 2023-11-14T22:13:20Z

QizCredentials Creds(std::string token = "") {
  return QizCredentials{kSignerAk, kSignerSk, std::move(token)};
}

// The fixed time and lifetime appear literally in the expected Authorization values, as
// "/2023-11-14T22:13:20Z/1800/", so changing either one breaks the table.
SignOptions Options(std::set<std::string> headers = qiz::auth::DefaultHeadersToSign()) {
  SignOptions o;
  o.HeadersToSign = std::move(headers);
  o.Timestamp = kSignerWhen;
  o.ExpireSeconds = 1800;
  return o;
}

// What a server receives for a request: the path and query in their wire forms, one header line
// per map entry.
ReceivedRequest OnTheWire(const Request& r) {
  ReceivedRequest rx;
  rx.method = r.Method();
  std::string path = util::UriEncode(r.Uri(), false);
  // A request line needs a path, so an empty URI arrives as "/"; its canonical text has "/" too.
  rx.rawPath = path.starts_with("/") ? path : "/" + path;
  rx.rawQuery = r.QueryString();
  for (const auto& [name, value] : r.Headers()) rx.headers.emplace_back(name, value);
  return rx;
}

struct SignCase {
  const char* name;
  const char* method;
  const char* uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> params;
  // Lower-case names. In the rows with the default set, headers starting with "x-qiz-" are signed
  // without being listed; x-qiz-request-id is signed only when it is.
  std::set<std::string> headersToSign;
  // Method, path, query and header lines joined by newlines, with none at the end. An empty query
  // keeps its empty line, so with no signed headers either the text is "GET\n/\n\n".
  const char* canonical;
  const char* authorization;  // computed on its own, from the canonical text above
};

void PrintTo(const SignCase& c, std::ostream* os) { *os << c.name; }

// An Authorization value reads version, key id, signing time, lifetime in seconds, signed names
// joined by ";" and signature, separated by "/". The time comes from the options, so it is there
// even in rows without an x-qiz-date header. A header name present twice in different case is
// listed twice.
std::vector<SignCase> SignCases() {
  const std::set<std::string> def = qiz::auth::DefaultHeadersToSign();
  // Header lines are sorted as whole text, names on their own: "x-qiz-date-foo:bar" precedes
  // "x-qiz-date:2023..." because "-" is lower than ":", yet in the name list x-qiz-date comes
  // first, being the shorter prefix. Likewise "a-b=2" precedes "a=1" because "-" is lower than
  // "=". Trimming comes before escaping, so U+00A0 vanishes at an end but becomes %C2%A0 inside.
  // The literal for that inner case is split because "\xA0b" would take the b as another hex
  // digit.
  return {
      {"TypicalPlatformGet",
       "GET",
       "/v1/job",
       {{"Host", "api.example:8080"},
        {"Content-Type", "application/json;charset=utf-8"},
        {"User-Agent", "vokt/1.6.5"},
        {"x-qiz-date", "2023-11-14T22:13:20Z"},
        {"x-qiz-request-id", "0b5e2c7a-4c3e-4a9e-9d7e-1f2a3b4c5d6e"},
        {"version", "v2"}},
       {{"pageNo", "1"}, {"pageSize", "10"}},
       def,
       "GET\n/v1/job\npageNo=1&pageSize=10\ncontent-type:application%2Fjson%3Bcharset%3Dutf-8\n"
       "host:api.example%3A8080\nx-qiz-date:2023-11-14T22%3A13%3A20Z",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800/content-type;host;x-qiz-date/"
       "0e27da0ea537ae218693272c79c769a1297cee56f1bb8ea6c74fb59899045a85"},
      {"EmptyPathEmptyQueryValuesAndAuthorizationParam",
       "POST",
       "",
       {{"Host", "h.example"},
        {"Content-Length", "12"},
        {"Content-Md5", "XUFAKrxLKna5cZ2REBfFkg=="}},
       {{"acl", ""}, {"b", "x y/z"}, {"AUTHORIZATION", "leak"}, {"~t.", "+"}},
       def,
       "POST\n/\nacl=&b=x%20y%2Fz&~t.=%2B\ncontent-length:12\n"
       "content-md5:XUFAKrxLKna5cZ2REBfFkg%3D%3D\nhost:h.example",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800/content-length;content-md5;host/"
       "06f0b7666f65f75b59401169e6387a277f1ad8f0327adb97ac983710fb9e2617"},
      {"DuplicateNamesDifferingInCase",
       "GET",
       "/a b/\xC3\xBC",
       {{"Host", "h"}, {"X-Qiz-Meta", "b"}, {"x-qiz-meta", "a"}},
       {},
       def,
       "GET\n/a%20b/%C3%BC\n\nhost:h\nx-qiz-meta:a\nx-qiz-meta:b",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800/host;x-qiz-meta;x-qiz-meta/"
       "441688650b8536e91ab7117684861fc008d0652be6f9014c1f2b266e6319a8ae"},
      {"PrefixNamesSortLinesAndNamesApart",
       "GET",
       "/x",
       {{"Host", "h"}, {"x-qiz-date", "2023-11-14T22:13:20Z"}, {"x-qiz-date-foo", "bar"}},
       {{"a", "1"}, {"a-b", "2"}},
       def,
       "GET\n/x\na-b=2&a=1\nhost:h\nx-qiz-date-foo:bar\nx-qiz-date:2023-11-14T22%3A13%3A20Z",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800/host;x-qiz-date;x-qiz-date-foo/"
       "75df638714382105b865348e73eb483220a0e133464b46ebbb01288cf26240c1"},
      {"UnicodeBlanksTrimmedAtTheEndsOnly",
       "PUT",
       "/u",
       {{"Host", " h\t"},
        {"X-Qiz-Caps", "  V  "},
        {"x-qiz-nbsp", "\xC2\xA0value\xE3\x80\x80"},  // U+00A0 ... U+3000
        {"x-qiz-inner",
         "a\xC2\xA0"
         "b"},                                        // inner U+00A0 stays
        {"x-qiz-blank", " \t\xE2\x80\x83\xC2\xA0 "},  // only blanks: not signed at all
        {"x-qiz-zwsp", "\xE2\x80\x8Bz"}},             // U+200B is not white space
       {},
       def,
       "PUT\n/u\n\nhost:h\nx-qiz-caps:V\nx-qiz-inner:a%C2%A0b\nx-qiz-nbsp:value\n"
       "x-qiz-zwsp:%E2%80%8Bz",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800/"
       "host;x-qiz-caps;x-qiz-inner;x-qiz-nbsp;x-qiz-zwsp/"
       "0065e30aeda9ba3535ce01933b9c646855f10e1a97bf6cf03eb2c788752da54d"},
      {"NoSignedHeaders",
       "GET",
       "/",
       {{"Host", "h"}, {"User-Agent", "ua"}, {"x-qiz-request-id", "r"}},
       {},
       {},
       "GET\n/\n\n",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800//"
       "862db244973b282aee8d5b492b52695269f6f995185cf59818e17e448a91aa66"},
      {"RequestIdSignedOnlyWhenAsked",
       "GET",
       "/",
       {{"Host", "h"}, {"x-qiz-request-id", "r1"}, {"Content-Type", "text/plain"}},
       {},
       {"host", "x-qiz-request-id"},
       "GET\n/\n\nhost:h\nx-qiz-request-id:r1",
       "qiz-auth-v1/AKIDEXAMPLE/2023-11-14T22:13:20Z/1800/host;x-qiz-request-id/"
       "5abab4981a76b47df29af28dc7e144085d89b9d69539cc9339555a412eb73de7"},
  };
}

class SignTable : public ::testing::TestWithParam<SignCase> {};

// The expected texts, the signer and the checker must agree on each row. A wrong canonical text
// already fails the first expectation, so a failure in Authorization alone points to the steps
// after it.
TEST_P(SignTable, CanonicalRequestAuthorizationAndServerCheckAgree) {
  const SignCase& c = GetParam();
  Request r;
  r.SetMethod(c.method);
  r.SetUri(c.uri);
  for (const auto& [k, v] : c.headers) r.SetHeader(k, v);
  for (const auto& [k, v] : c.params) r.SetParam(k, v);
  SignOptions opts = Options(c.headersToSign);

  EXPECT_EQ(qiz::auth::BuildCanonicalRequest(r, opts).text, c.canonical);

  QizCredentials creds = Creds();
  QizV1Signer().Sign(&r, &creds, opts);
  EXPECT_EQ(r.Header("Authorization"), c.authorization);

  SignatureChecker::Options checkOpts;
  // The checker must expect the same set as the signer. With the default set it would refuse
  // NoSignedHeaders, whose Host header arrives unsigned.
  checkOpts.headersToSign = c.headersToSign;
  auto checker = SignatureChecker::ForKey(kSignerAk, kSignerSk, checkOpts);
  ReceivedRequest rx = OnTheWire(r);
  EXPECT_EQ(checker.Rebuild(rx).request, c.canonical);
  auto check = checker.Verify(rx, kSignerWhen + 60);
  EXPECT_TRUE(check.ok()) << check.mismatch;
}

// The row name becomes part of the test name, where GoogleTest takes only letters, digits and
// underscores and needs each name to be unique; new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Signature, SignTable, ::testing::ValuesIn(SignCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ":" and "+" are escaped even in a path, while "~", "." and "/" stay as they are.
TEST(CanonicalURI, LeadingSlashAndEncoding) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"a b/c", "/a%20b/c"},  // a slash is put in front
      {"//x", "//x"},         // only one leading slash is removed before encoding
      {"/\xC3\xBC~.+:", "/%C3%BC~.%2B%3A"},
  };
  for (const auto& c : cases) EXPECT_EQ(qiz::auth::CanonicalURI(c.in), c.want) << c.in;
}

TEST(Sign, SecurityTokenHeader) {
  struct {
    const char* name;
    const char* token;
    // nullopt sends no such parameter at all; an empty string sends it without a value, and then
    // the header is still added.
    std::optional<std::string> queryToken;
    bool wantHeader;
  } cases[] = {
      {"permanent keys add nothing", "", std::nullopt, false},
      {"temporary keys add the token", "tok-1", std::nullopt, true},
      {"a non-empty token in the query is enough", "tok-1", "given", false},
      {"an empty token in the query is not", "tok-1", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.SetMethod("GET");
    r.SetUri("/t");
    r.SetHeader("Host", "h");
    if (c.queryToken) r.SetParam("x-qiz-security-token", *c.queryToken);
    QizCredentials creds = Creds(c.token);
    QizV1Signer().Sign(&r, &creds, Options());
    EXPECT_EQ(r.Headers().contains("x-qiz-security-token"), c.wantHeader);
    if (c.wantHeader) {
      EXPECT_EQ(r.Header("x-qiz-security-token"), c.token);
      // The token header is signed like every "x-qiz-" header.
      EXPECT_NE(r.Header("Authorization").find("/host;x-qiz-security-token/"), std::string::npos)
          << r.Header("Authorization");
    }
    // The token is covered either way, as a signed header or as a query parameter in the canonical
    // text. A token header added after the signature was computed would be refused here as
    // unsigned.
    auto check = SignatureChecker::ForKey(kSignerAk, kSignerSk).Verify(OnTheWire(r), kSignerWhen);
    EXPECT_TRUE(check.ok()) << check.mismatch;
  }
}

TEST(Sign, TimestampZeroSignsWithTheCurrentSecond) {
  Request r;
  r.SetMethod("GET");
  r.SetHeader("Host", "h");
  SignOptions opts = Options();
  opts.Timestamp = 0;
  QizCredentials creds = Creds();
  // Sign reads the clock between these two readings, and a second may tick over meanwhile, so the
  // signing date may match either one. Verifying at the later reading keeps the checker's clock
  // from lying behind the signing time.
  int64_t before = util::NowUTCSeconds();
  QizV1Signer().Sign(&r, &creds, opts);
  int64_t after = util::NowUTCSeconds();
  auto check = SignatureChecker::ForKey(kSignerAk, kSignerSk).Verify(OnTheWire(r), after);
  ASSERT_TRUE(check.ok()) << check.mismatch;
  EXPECT_TRUE(check.signingDate == util::FormatISO8601Date(before) ||
              check.signingDate == util::FormatISO8601Date(after))
      << check.signingDate;
}

TEST(Sign, SameInputsGiveTheSameHeaderAndResigningReplacesIt) {
  auto make = [] {
    Request r;
    r.SetMethod("POST");
    r.SetUri("/v1/x");
    r.SetHeader("Host", "h");
    r.SetHeader("x-qiz-date", "2023-11-14T22:13:20Z");
    return r;
  };
  QizCredentials creds = Creds();
  Request a = make(), b = make();
  QizV1Signer().Sign(&a, &creds, Options());
  QizV1Signer().Sign(&b, &creds, Options());
  // Two empty headers would compare equal as well, so this makes sure that something was signed.
  ASSERT_FALSE(a.Header("Authorization").empty());
  EXPECT_EQ(a.Header("Authorization"), b.Header("Authorization"));
  std::string first = a.Header("Authorization");
  QizV1Signer().Sign(&a, &creds, Options());  // the earlier Authorization is not signed
  EXPECT_EQ(a.Header("Authorization"), first);
  // Host, x-qiz-date and a single Authorization.
  EXPECT_EQ(a.Headers().size(), 3u);
}

TEST(Sign, MissingRequestOrCredentialsLeavesTheRequestUnsigned) {
  QizCredentials creds = Creds("tok");
  QizV1Signer().Sign(nullptr, &creds, Options());  // must simply return
  Request r;
  r.SetHeader("Host", "h");
  QizV1Signer().Sign(&r, nullptr, Options());
  // Just Host is left: without credentials, neither Authorization nor a token header is added.
  EXPECT_EQ(r.Headers().size(), 1u);
}

// Rows with several empty arguments fix which one is reported: the session constructor names the
// token when all three are empty, the permanent one names the access key id when both are.
TEST(Credentials, ConstructorsCheckTheirArguments) {
  struct {
    const char* ak;
    const char* sk;
    const char* token;  // nullptr: the permanent-key constructor
    const char* want;   // "" when it succeeds
  } cases[] = {
      {"", "", nullptr, "accessKeyId should not be empty"},
      {"ak", "", nullptr, "secretKey should not be empty"},
      {"ak", "sk", nullptr, ""},
      {"", "", "", "sessionToken should not be empty"},
      {"", "sk", "t", "accessKeyId should not be empty"},
      {"ak", "", "t", "secretKey should not be empty"},
      {"ak", "sk", "t", ""},
  };
  for (const auto& c : cases) {
    auto got = c.token == nullptr ? qiz::auth::NewQizCredentials(c.ak, c.sk)
                                  : qiz::auth::NewSessionQizCredentials(c.ak, c.sk, c.token);
    if (*c.want == '\0') {
      // ASSERT rather than EXPECT, as the lines below dereference the result; a failure ends the
      // whole test, later rows included.
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ((*got)->AccessKeyId, c.ak);
      EXPECT_EQ((*got)->SecretAccessKey, c.sk);
      EXPECT_EQ((*got)->SessionToken, c.token == nullptr ? "" : c.token);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.want);
    }
  }
}

TEST(Credentials, PrintableFormsHoldNoSecret) {
  QizCredentials creds{"AKID1", "very-secret-key", "session-token-value"};
  EXPECT_EQ(creds.String(), "ak: AKID1");

  SignOptions o = qiz::auth::DefaultSignOptions();
  EXPECT_EQ(o.String(),
            "SignOptions [\n"
            "        HeadersToSign=map[content-length:{} content-md5:{} content-type:{} host:{}];\n"
            "        Timestamp=0;\n"
            "        ExpireSeconds=1800\n"
            "    ]");

  Request r;
  r.SetMethod("GET");
  r.SetEndpoint("http://h.example");
  r.SetUri("/x");
  // Signing puts the Authorization and token headers into the request, so its printed form has
  // secrets it could show.
  QizV1Signer().Sign(&r, &creds, Options());
  std::string printed = r.String();
  // Searching for an empty string finds it at position 0, so the loop would also fail if
  // Authorization were empty.
  for (const std::string& secret :
       {creds.SecretAccessKey, creds.SessionToken, r.Header("Authorization")}) {
    EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
  }
}

}  // namespace
