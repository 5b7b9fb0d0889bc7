// Per-call options, reply-header getters and the shared header rules.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/response.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/string_body.hpp"
#include "util/checksum.hpp"

namespace {

namespace api = services::kvq::api;

// The header an option list puts on a fresh request ("" when none).
std::map<std::string, std::string> HeadersOf(const api::Options& options) {
  api::KvqRequest req;
  auto st = api::handleOptions(req, options);
  EXPECT_TRUE(st) << st.error().message();
  return req.Headers();
}

// A value that breaks its rule is no error: handleOptions still succeeds and the header is left
// out, which is what an empty `want` states.
TEST(KvqOptions, ConstructorsSendOnlyValuesInsideTheirRules) {
  using H = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    api::Option option;
    H want;
  };
  // Both traffic limits are inclusive: 819200 and 838860800 are sent, 819199 and 838860801 are
  // dropped. Tagging is written back escaped, so "a b=c" travels as "a+b=c" and the slash in
  // "k=v/1" as %2F, while "a=b&c" is dropped because its second piece has no "=". The long tagging
  // row is 2 + 3999 = 4001 characters. Dates pass in the HTTP form ending in GMT; the ISO form and
  // one ending in UTC are dropped. Storage classes are matched by case, so "COLD" passes and
  // "cold" does not.
  const std::vector<Case> cases = {
      {"traffic limit below", api::TrafficLimit(819199), {}},
      {"traffic limit lowest", api::TrafficLimit(819200), {{"x-qiz-traffic-limit", "819200"}}},
      {"traffic limit highest",
       api::TrafficLimit(838860800),
       {{"x-qiz-traffic-limit", "838860800"}}},
      {"traffic limit above", api::TrafficLimit(838860801), {}},
      {"expires 0", api::ObjectExpires(0), {}},
      {"expires 1", api::ObjectExpires(1), {{"x-qiz-object-expires", "1"}}},
      {"tagging without value", api::TaggingStr("a=b&c"), {}},
      {"tagging with blank", api::TaggingStr("a b=c"), {{"x-qiz-tagging", "a+b=c"}}},
      {"tagging escaped", api::TaggingStr("k=v/1&x="), {{"x-qiz-tagging", "k=v%2F1&x="}}},
      {"tagging too long", api::TaggingStr("a=" + std::string(3999, 'b')), {}},
      {"iso date", api::IfModifiedSince("2024-01-02T03:04:05Z"), {}},
      {"http date",
       api::IfModifiedSince("Tue, 02 Jan 2024 03:04:05 GMT"),
       {{"If-Modified-Since", "Tue, 02 Jan 2024 03:04:05 GMT"}}},
      {"http date in another zone", api::IfUnModifiedSince("Tue, 02 Jan 2024 03:04:05 UTC"), {}},
      {"http date unmodified",
       api::IfUnModifiedSince("Thu, 29 Feb 2024 23:59:59 GMT"),
       {{"If-Unmodified-Since", "Thu, 29 Feb 2024 23:59:59 GMT"}}},
      {"canned acl", api::CannedAcl("public-read"), {{"x-qiz-acl", "public-read"}}},
      {"canned acl unknown", api::CannedAcl("everyone"), {}},
      {"storage class", api::StorageClass("COLD"), {{"x-qiz-storage-class", "COLD"}}},
      {"storage class lower case", api::StorageClass("cold"), {}},
      {"empty if-match", api::IfMatch(""), {}},
      {"content md5", api::ContentMD5("abc=="), {{"Content-Md5", "abc=="}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeadersOf({c.option}), c.want) << c.name;
  }
}

TEST(KvqOptions, LaterOptionWinsAndAclSettingsAreCounted) {
  // Options gather in a map by key before they reach the request, so a later one replaces an
  // earlier one of the same key, and a null entry in the list is skipped.
  EXPECT_EQ(HeadersOf({api::IfMatch("one"), nullptr, api::IfMatch("two")}),
            (std::map<std::string, std::string>{{"If-Match", "two"}}));
  // The same ACL header twice is one setting.
  EXPECT_EQ(HeadersOf({api::CannedAcl("private"), api::CannedAcl("public-read")}),
            (std::map<std::string, std::string>{{"x-qiz-acl", "public-read"}}));

  api::KvqRequest req;
  req.SetHeader("x-qiz-acl", "private");  // the operation's own header does not count
  // Two different ACL headers from the list make two settings, one more than allowed. The two
  // CannedAcl options above made one, since they share the key x-qiz-acl.
  auto st = api::handleOptions(
      req, {api::CannedAcl("private"), api::setHeader("x-qiz-grant-read", "id=1")});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "KVQ only support one acl setting method at the same time");
  EXPECT_NE(st.error().As<qiz::QizClientError>(), nullptr);

  api::KvqRequest req2;
  api::ResponseCommon common;
  ASSERT_TRUE(
      api::handleOptions(req2, {api::SetHttpParameter("uploads", ""),
                                api::SetResponseCommon(&common), api::SetApiVersion("v2")}));
  EXPECT_EQ(req2.Params(), (std::map<std::string, std::string>{{"uploads", ""}}));
  // The request keeps the address itself, so `common` has to outlive the request's use of it.
  EXPECT_EQ(req2.ResponseCommon, &common);
  EXPECT_TRUE(req2.Headers().empty());
}

TEST(KvqOptions, ContextAndClientOptions) {
  auto core = kvqtest::CoreClient("127.0.0.1:9");
  ASSERT_TRUE(core);
  api::KvqContext ctx = kvqtest::Context();
  api::ResponseCommon common;
  auto replacement = qiz::http::DefaultClient();
  // One list serves both the context and the core client, and an option that concerns neither,
  // like IfMatch, passes without an error. The HTTP client is replaced inside `core` itself, so
  // that change outlasts this call.
  ASSERT_TRUE(api::HandleKvqClientOptions(
      *core, ctx,
      {api::SetApiVersion("v2"), api::SetEnableCalcMd5(true), api::SetResponseCommon(&common),
       api::SetHTTPClient(replacement), api::IfMatch("ignored here")}));
  EXPECT_EQ(ctx.ApiVersion, "v2");
  EXPECT_TRUE(ctx.EnableCalcMd5);
  EXPECT_EQ(ctx.ResponseCommon, &common);
  EXPECT_EQ(core->HTTPClient.Load(), replacement);

  // Only the core's own client takes client options, also when there are none.
  class Wrapper final : public qiz::Client {
   public:
    std::shared_ptr<qiz::QizClientConfiguration> GetQizClientConfig() const override {
      return nullptr;
    }
    util::Status SendRequest(qiz::QizRequest&, qiz::QizResponse&) const override { return {}; }
    util::Status SendRequestFromBytes(qiz::QizRequest&, qiz::QizResponse&,
                                      std::string_view) const override {
      return {};
    }
    util::Status SendRequestV2(qiz::QizRequest&, qiz::QizResponse&) const override { return {}; }
  } wrapper;
  auto st = api::handleQizClientOptions(wrapper, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "unknown qizClient type");
  auto wrapped = api::HandleKvqClientOptions(wrapper, ctx, {});
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message(), "QizClient Options: unknown qizClient type");
  EXPECT_NE(wrapped.error().As<qiz::QizClientError>(), nullptr);

  // A failing option is reported by the context handler first.
  api::Option failing = [](api::OptionMap&) -> util::Status { return util::Fail("boom"); };
  // This option would fail in either handler, so the "KvqContext Options" prefix shows that the
  // context is handled before the client and that its failure ends the call.
  auto failed = api::HandleKvqClientOptions(*core, ctx, {failing});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "KvqContext Options: boom");
}

TEST(KvqOptions, PostFieldsAreWrittenThroughTheWriter) {
  std::map<std::string, std::string> fields;
  // The handler gives out name and value pairs through the callback instead of filling a request.
  // A field with an empty value is not written, and IfMatch, which is no form field, is passed
  // over without an error.
  auto st = api::handlePostOptions(
      [&](const std::string& n, const std::string& v) -> util::Status {
        fields[n] = v;
        return {};
      },
      {api::SetPostField("policy", "p"), api::SetPostField("empty", ""), api::IfMatch("x")});
  ASSERT_TRUE(st);
  EXPECT_EQ(fields, (std::map<std::string, std::string>{{"policy", "p"}}));
}

TEST(KvqHeaderRules, OptionalHeadersAndUserMetadata) {
  api::KvqRequest req;
  // Names are matched in their exact spelling: "Content-Md5" gets through, while "Content-MD5" and
  // "X-Unlisted" are dropped in silence, as is an empty value. "x-qiz-forbid-overwrite" with
  // "false" is left out, but "False" for the crc32c flag is sent as given.
  api::setOptionalNullHeaders(req, {{"Cache-Control", "no-cache"},
                                    {"x-qiz-forbid-overwrite", "false"},
                                    {"x-qiz-content-crc32c-flag", "False"},
                                    {"Content-MD5", "capital"},
                                    {"Content-Md5", "md5"},
                                    {"Expires", ""},
                                    {"X-Unlisted", "v"}});
  EXPECT_EQ(req.Headers(),
            (std::map<std::string, std::string>{{"Cache-Control", "no-cache"},
                                                {"Content-Md5", "md5"},
                                                {"x-qiz-content-crc32c-flag", "False"}}));

  api::KvqRequest meta;
  meta.SetHeader("x-qiz-meta-own", "kept");
  // Keys are lower-cased behind the x-qiz-meta- prefix, an empty key is skipped, and a header the
  // request already has is kept over the map's value. The last entry measures 10 + 32758 = 32768
  // bytes of key and value, the largest size accepted.
  const std::map<std::string, std::string> m = {{"MyKey", "v"},
                                                {"", "skipped"},
                                                {"own", "replaced?"},
                                                {std::string(10, 'k'), std::string(32758, 'v')}};
  ASSERT_TRUE(api::setUserMetadata(meta, &m));
  EXPECT_EQ(meta.Header("x-qiz-meta-mykey"), "v");
  EXPECT_EQ(meta.Header("x-qiz-meta-own"), "kept");
  EXPECT_EQ(meta.Header("x-qiz-meta-kkkkkkkkkk").size(), 32758u);
  EXPECT_EQ(meta.Headers().size(), 3u);
  const std::map<std::string, std::string> big = {{std::string(10, 'k'), std::string(32759, 'v')}};
  // One byte more, 10 + 32759 = 32769, is refused. The request already holds this key from the
  // call before, so the size is checked before existing headers are skipped.
  auto st = api::setUserMetadata(meta, &big);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "MetadataTooLarge");
  EXPECT_NE(st.error().As<qiz::QizClientError>(), nullptr);
  EXPECT_TRUE(api::setUserMetadata(meta, nullptr));
}

TEST(KvqHeaderRules, TaggingAndHeaderKeys) {
  EXPECT_EQ(api::validObjectTagging("a="), "a=");
  EXPECT_EQ(api::validObjectTagging("=b"), "=b");
  EXPECT_EQ(api::validObjectTagging("a"), std::nullopt);
  EXPECT_EQ(api::validObjectTagging("a=b=c"), std::nullopt);
  EXPECT_EQ(api::validObjectTagging(""), std::nullopt);
  EXPECT_EQ(api::validObjectTagging(std::string(129, 'k') + "=v"), std::nullopt);
  // Length counts after escaping: each "/" becomes the three characters %2F, so 86 of them give 3
  // * 86 = 258, although the raw value is short.
  EXPECT_EQ(api::validObjectTagging("k=" + std::string(86, '/')), std::nullopt);  // 258 escaped
  // The first letter of each hyphenated part is raised and the rest is left as it came, so
  // "content-MD5" gives "Content-MD5" and not "Content-Md5", which setOptionalNullHeaders treats
  // as another name.
  EXPECT_EQ(api::toHttpHeaderKey("x-qiz-meta-"), "X-Qiz-Meta-");
  EXPECT_EQ(api::toHttpHeaderKey("Etag"), "Etag");
  EXPECT_EQ(api::toHttpHeaderKey("x-qiz-content-crc64ecma"), "X-Qiz-Content-Crc64ecma");
  EXPECT_EQ(api::toHttpHeaderKey("content-MD5"), "Content-MD5");
}

// A reply holding the given headers.
api::KvqResponse ReplyWith(const std::vector<std::pair<std::string, std::string>>& headers) {
  qiz::http::HttpResponse hr;
  hr.StatusCode = 200;
  hr.Status = "200 OK";
  for (const auto& [n, v] : headers) hr.Headers.Add(n, v);
  hr.Body = testsupport::NewStringBody("");
  api::KvqResponse resp;
  resp.SetHttpResponse(qiz::http::Response(std::move(hr), std::chrono::nanoseconds(0)));
  return resp;
}

TEST(KvqGetters, ReplyHeadersFillTheirDestinations) {
  auto resp = ReplyWith({{"X-Flag-Yes", "yes"},
                         {"X-Flag-True", "True"},
                         {"ETag", "\"abc\""},
                         {"X-List", "a, b"},
                         {"X-Number", "-42"},
                         {"X-Bad-Number", "4x"},
                         {"x-qiz-meta-mykey", "1"},
                         {"X-Qiz-Meta-My-Key", "2"}});
  // The starting values matter: "first" shows that the list getter appends, while 7 and
  // "unchanged" show that a value that cannot be parsed or a header that is missing leaves its
  // destination alone.
  bool yes = false, yesTrue = false;
  std::string etag;
  std::vector<std::string> list{"first"};
  int64_t number = 0;
  int bad = 7;
  std::map<std::string, std::string> meta;
  std::string missing = "unchanged";
  // The type of the destination picks the conversion: a string loses the quotes around an ETag, a
  // list is split at commas with blanks kept, so "a, b" adds "a" and " b", and a bool takes "True"
  // but not "yes". The unparsable "4x" does not fail the call, nor does the null destination for a
  // header the reply lacks.
  ASSERT_TRUE(api::handleGetOptions(
      resp, {api::getHeader("x-flag-yes", &yes), api::getHeader("x-flag-true", &yesTrue),
             api::getHeader("Etag", &etag), api::getHeader("x-list", &list),
             api::getHeader("x-number", &number), api::getHeader("x-bad-number", &bad),
             api::getHeader("x-qiz-meta-", &meta), api::getHeader("x-missing", &missing),
             api::getHeader("x-absent-dest", static_cast<std::string*>(nullptr))}));
  EXPECT_FALSE(yes);
  EXPECT_TRUE(yesTrue);
  EXPECT_EQ(etag, "abc");
  EXPECT_EQ(list, (std::vector<std::string>{"first", "a", " b"}));
  EXPECT_EQ(number, -42);
  EXPECT_EQ(bad, 7);
  // Map keys are what follows the prefix in the reply's canonical header names, so the lower-case
  // "mykey" comes back as "Mykey" and the original case of a user key is lost.
  EXPECT_EQ(meta, (std::map<std::string, std::string>{{"Mykey", "1"}, {"My-Key", "2"}}));
  EXPECT_EQ(missing, "unchanged");
}

TEST(KvqGetters, ObjectMetaFromReplyHeaders) {
  auto resp = ReplyWith({{"Content-Length", "1234"},
                         {"ETag", "\"e1\""},
                         {"x-qiz-storage-class", "COLD"},
                         {"x-qiz-tagging-count", "3"},
                         {"x-qiz-server-side-encryption", "AES256"},
                         {"x-qiz-object-rentention-date", "2030-01-01"},
                         {"x-qiz-meta-owner", "me"},
                         {"x-qiz-content-crc64ecma", "99"}});
  api::ObjectMeta meta;
  ASSERT_TRUE(api::handleGetOptions(resp, api::getObjectMetaOptions(meta)));
  // Guards the getter list: a getter added to or taken from it has to change this number.
  EXPECT_EQ(api::getObjectMetaOptions(meta).size(), 28u);
  EXPECT_EQ(meta.ContentLength, 1234);
  EXPECT_EQ(meta.ETag, "e1");
  EXPECT_EQ(meta.StorageClass, "COLD");
  EXPECT_EQ(meta.objectTagCount, 3);
  EXPECT_EQ(meta.Encryption.ServerSideEncryption, "AES256");
  EXPECT_EQ(meta.RetentionDate, "2030-01-01");
  EXPECT_EQ(meta.UserMeta, (std::map<std::string, std::string>{{"Owner", "me"}}));
  EXPECT_EQ(meta.ContentCrc64ECMA, "99");
  EXPECT_EQ(meta.ContentType, "");
}

TEST(KvqCrc64, DigestOfTheSentBytesIsCheckedAgainstTheReply) {
  const std::string data = "123456789";
  const std::string crc = std::to_string(util::Crc64Xz(data));
  struct Case {
    const char* name;
    std::optional<std::string> server;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"matching", crc, true},
                                         {"absent", std::nullopt, true},
                                         {"empty", std::string(), true},
                                         {"different", std::string("1"), false}}) {
    SCOPED_TRACE(c.name);
    testsupport::FakeServer server;
    auto answer = testsupport::FakeResponse::Status(200);
    if (c.server) answer.WithHeader("x-qiz-content-crc64ecma", *c.server);
    server.SetDefault(answer);
    auto core = kvqtest::CoreClient(server.HostPort());
    api::KvqRequest req;
    req.SetMethod("PUT");
    req.SetUri("/bkt/k");
    req.SetBucket("bkt");
    auto body = qiz::NewBodyFromBytesV2(data, false);
    ASSERT_TRUE(body);
    req.SetBody(*body);
    api::KvqResponse resp;
    // The check is set up after the body is in place and before the send, because the digest is
    // taken from the bytes as they are sent and compared once the reply's headers are there.
    api::AddCrc64Check(req, resp);
    ASSERT_TRUE(api::runTrackers(req));
    auto st = api::SendRequest(*core, req, resp, kvqtest::Context());
    // On a mismatch the call fails although the server answered 200, so the PUT has already
    // reached the server when the error appears.
    EXPECT_EQ(st.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(st.error().message(),
                "crc64 is not consistent, client: " + crc + ", server: " + *c.server);
    }
  }
}

}  // namespace
