// What the object storage client makes of a reply: a 2xx status is a success, and so is a 304 to
// a read that carried a condition; the client does not follow redirects, so any other 3xx is the
// service's answer and an error. A download to a file takes the whole body, whether or not its
// length was stated. Replies whose framing is invalid are transport failures, retried as such.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qiz/errors.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"

namespace {

namespace api = services::kvq::api;
using testsupport::FakeResponse;

// A missing file reads as an empty string, which differs from "old content", so the checks that a
// file was left alone also catch its deletion.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The client code upload builds: redirects off, the service's own retry policy.
class KvqReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = services::kvq::NewClient(kvqtest::kAk, kvqtest::kSk, server.HostPort(),
                                         *kvqtest::Settings());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the client
    // without a null check.
    ASSERT_TRUE(made) << made.error().message();
    client = *made;
    // Returns at once instead of pausing, so the tests that use up several tries don't wait for
    // the retry delays.
    client->QizClient->Sleep = [](std::chrono::milliseconds, const util::Context*) { return true; };
    dir = std::filesystem::path(::testing::TempDir()) /
          ("kvq_replies_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Downloads aim at this file. Its known content shows whether a failed call touched it, and it
    // is the one entry the directory should hold afterwards.
    oldFile = (dir / "local.bin").string();
    std::ofstream(oldFile, std::ios::binary) << "old content";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  testsupport::FakeServer server;
  std::shared_ptr<services::kvq::Client> client;
  std::filesystem::path dir;
  std::string oldFile;
};

// One road of the client. A HEAD reply carries no body, so its error names the status alone.
struct Road {
  const char* name;
  bool head;
  // The client and the file are passed in, so a road holds no state and the list can be built anew
  // in each loop. Only the download makes use of the file.
  std::function<util::Status(const services::kvq::Client&, const std::string& file)> run;
};

// Brings calls with different result types down to one Status, so a test can send the same reply
// down all four roads and check the outcome in one place.
std::vector<Road> Roads() {
  return {
      {"put from bytes", false,
       [](const services::kvq::Client& c, const std::string&) -> util::Status {
         auto etag = c.PutObjectFromBytes("bkt", "vokt/tempfile/1/1.zip", "PK-archive");
         if (!etag) return std::unexpected(etag.error());
         return {};
       }},
      {"download to a file", false,
       [](const services::kvq::Client& c, const std::string& file) {
         return c.BasicGetObjectToFile("bkt", "k", file);
       }},
      {"bucket probe", true,
       [](const services::kvq::Client& c, const std::string&) -> util::Status {
         // Any yes or no becomes a failure here, because a reply such as a redirect answers
         // neither. A probe that took a 301 for "missing" would yield this plain error, and the
         // search for a service error would then fail.
         auto exists = c.DoesBucketExist("bkt");
         if (!exists) return std::unexpected(exists.error());
         return util::Fail(*exists ? "said it exists" : "said it is missing");
       }},
      {"object metadata", true,
       [](const services::kvq::Client& c, const std::string&) -> util::Status {
         auto meta = c.GetObjectMeta("bkt", "k");
         if (!meta) return std::unexpected(meta.error());
         return {};
       }},
  };
}

// Runs five redirect statuses down four roads, 20 calls in all. Each must end after one request
// with an error that carries the status, the code, the message and the request ID.
TEST_F(KvqReplies, ARedirectIsAServiceErrorOnEveryRoad) {
  // The reason phrases are needed for the HEAD roads, where the expected code and message are
  // built from the status line.
  const std::map<int, std::string> kReasons = {{301, "Moved Permanently"},
                                               {302, "Found"},
                                               {303, "See Other"},
                                               {307, "Temporary Redirect"},
                                               {308, "Permanent Redirect"}};
  for (int status : {301, 302, 303, 307, 308}) {
    for (const auto& road : Roads()) {
      SCOPED_TRACE(std::to_string(status) + " " + road.name);
      server.Clear();
      // The body and the headers disagree on purpose with what a HEAD reply can show: the JSON
      // code is for the roads that read a body, while the request ID travels in a header and must
      // appear on both kinds.
      server.Enqueue(FakeResponse::Json(status, R"({"code":"PermanentRedirect",)"
                                                R"("message":"use the bucket's own endpoint"})")
                         .WithHeader("Location", "http://elsewhere.example/bkt/k")
                         .WithHeader("x-qiz-request-id", "rid-moved"));
      auto st = road.run(*client, oldFile);
      ASSERT_FALSE(st);
      const auto* se = st.error().As<qiz::QizServiceError>();
      ASSERT_NE(se, nullptr) << st.error().message();
      EXPECT_EQ(se->StatusCode, status);
      // The expected code is the reason phrase without its spaces. For 301 "Moved Permanently"
      // becomes the code "MovedPermanently" and the message "301 Moved Permanently".
      if (road.head) {
        const std::string reason = kReasons.at(status);
        std::string code;
        for (char ch : reason) {
          if (ch != ' ') code.push_back(ch);
        }
        EXPECT_EQ(se->Code, code);
        EXPECT_EQ(se->Message, std::to_string(status) + " " + reason);
      } else {
        EXPECT_EQ(se->Code, "PermanentRedirect");
        EXPECT_EQ(se->Message, "use the bucket's own endpoint");
      }
      EXPECT_EQ(se->RequestId, "rid-moved");
      // Neither followed nor retried, and the local file is as it was.
      EXPECT_EQ(server.RequestCount(), 1u);
      // For the download road this shows that the redirect's body was not written over the local
      // file.
      EXPECT_EQ(FileText(oldFile), "old content");
    }
  }

  // Without an error body the code comes from the status line.
  server.Clear();
  server.Enqueue(FakeResponse::Status(301).WithHeader("Location", "http://elsewhere.example/"));
  auto etag = client->PutObjectFromBytes("bkt", "a.zip", "data");
  ASSERT_FALSE(etag);
  ASSERT_NE(etag.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(etag.error().As<qiz::QizServiceError>()->Code, "MovedPermanently");
  // The full text is compared, so it also fixes how a missing request ID is shown: the label stays
  // and nothing follows it.
  EXPECT_EQ(etag.error().message(),
            "[Code: MovedPermanently; Message: 301 Moved Permanently; RequestId: ]");
}

// A 304 to a read that carried a condition says the caller's copy is current: a success, whose
// record carries the status and the headers, and an empty body.
TEST_F(KvqReplies, NotModifiedAnswersAConditionalRead) {
  const std::string date = "Mon, 02 Jan 2006 15:04:05 GMT";
  // A common shape for the two result types, object reads and metadata reads, so one loop can
  // check both.
  struct Got {
    int status = 0;
    std::string requestId, etag, body;
  };
  auto read = [](util::Result<api::GetObjectResult> got) -> util::Result<Got> {
    if (!got) return std::unexpected(got.error());
    // Reading the body to its end is part of the check: a 304 has to offer a body that can be read
    // and closed, not a null one.
    auto body = got->Body->ReadAllAndClose();
    if (!body) return std::unexpected(body.error());
    return Got{got->StatusCode, got->RequestId, got->ETag, *body};
  };
  // Metadata has no body, so an empty string is filled in and the body check in the loop holds
  // trivially for these cases.
  auto head = [](util::Result<api::GetObjectMetaResult> got) -> util::Result<Got> {
    if (!got) return std::unexpected(got.error());
    return Got{got->StatusCode, got->RequestId, got->ETag, ""};
  };
  struct Case {
    const char* name;
    const char* condition;  // the header the request carries
    std::function<util::Result<Got>()> run;
  };
  // The condition can arrive through the argument record or through an option, as an ETag or as a
  // date. Each way must be recognised, since the client has to know that it asked conditionally
  // before it may accept a 304.
  const std::vector<Case> cases = {
      {"get with arguments naming an ETag", "If-None-Match",
       [&] {
         api::GetObjectArgs args;
         args.IfNoneMatch = "\"e1\"";
         return read(client->GetObjectWithArgs(std::nullopt, "bkt", "k", &args));
       }},
      {"get with arguments naming a date", "If-Modified-Since",
       [&] {
         api::GetObjectArgs args;
         args.IfModifiedSince = date;
         return read(client->GetObjectWithArgs(std::nullopt, "bkt", "k", &args));
       }},
      {"get with an option", "If-None-Match",
       [&] {
         return read(client->GetObjectWithArgs(std::nullopt, "bkt", "k", nullptr,
                                               {api::IfNoneMatch("\"e1\"")}));
       }},
      {"metadata with an ETag", "If-None-Match",
       [&] { return head(client->GetObjectMeta("bkt", "k", {api::IfNoneMatch("\"e1\"")})); }},
      {"metadata since a date", "If-Modified-Since",
       [&] { return head(client->GetObjectMeta("bkt", "k", {api::IfModifiedSince(date)})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    server.Enqueue(FakeResponse::Status(304)
                       .WithHeader("ETag", "\"e1\"")
                       .WithHeader("x-qiz-request-id", "rid-304"));
    auto got = c.run();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->status, 304);
    EXPECT_EQ(got->requestId, "rid-304");
    // The header holds the ETag in quotes and the record holds it without them: "e1" in quotes
    // becomes e1.
    EXPECT_EQ(got->etag, "e1");
    EXPECT_EQ(got->body, "");
    EXPECT_EQ(server.RequestCount(), 1u);
    // Shows that the condition really was sent. Otherwise the case could pass with a client that
    // accepts every 304.
    EXPECT_TRUE(server.LastRequest().HasHeader(c.condition));
  }

  // Without a condition a 304 answers nothing that was asked: it stays the service's error.
  server.Clear();
  server.Enqueue(FakeResponse::Status(304).WithHeader("x-qiz-request-id", "rid-304"));
  // Null arguments and an empty option list leave the request without a condition, so the same
  // status now has to fail.
  auto plain = client->GetObjectWithArgs(std::nullopt, "bkt", "k", nullptr, {});
  ASSERT_FALSE(plain);
  const auto* se = plain.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr) << plain.error().message();
  EXPECT_EQ(se->StatusCode, 304);
  EXPECT_EQ(se->Code, "NotModified");
  // A condition the answer does not fit (If-Match is answered 412, never 304) is no excuse.
  server.Clear();
  server.Enqueue(FakeResponse::Status(304));
  EXPECT_FALSE(client->GetObjectMeta("bkt", "k", {api::IfMatch("\"e1\"")}));
  // Nor is a condition a reason to take another 3xx for an answer.
  server.Clear();
  server.Enqueue(FakeResponse::Redirect(302, "http://elsewhere.example/bkt/k"));
  EXPECT_FALSE(client->GetObjectMeta("bkt", "k", {api::IfNoneMatch("\"e1\"")}));
}

// A body's end can be marked by a length, by a last chunk or by the close of the connection. The
// download must accept all three, and an empty body must still empty the file.
TEST_F(KvqReplies, DownloadToAFileReadsABodyWithoutLengthToItsEnd) {
  std::string data(100000, '\0');
  // The letters repeat every 23 bytes, which does not divide the chunk size. A lost or doubled
  // chunk of 1000 bytes shifts the pattern by 11 letters and shows up even where the length
  // happens to match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  struct Case {
    const char* name;
    FakeResponse answer;
  };
  FakeResponse chunked = FakeResponse::Status(200, data);
  chunked.chunked = true;
  // Splits the 100000 bytes into 100 chunks, so the reader has to join many pieces.
  chunked.chunkSize = 1000;
  FakeResponse untilClose = FakeResponse::Status(200, data);
  // Leaves the close of the connection as the only sign that the body is complete.
  untilClose.omitContentLength = true;
  FakeResponse emptyChunked = FakeResponse::Status(200, "");
  emptyChunked.chunked = true;
  const std::vector<Case> cases = {
      {"chunked", chunked},
      {"ended by closing the connection", untilClose},
      {"with its length", FakeResponse::Status(200, data)},
      {"an empty chunked body", emptyChunked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three of the four cases carry the same data. Without this reset, a download that wrote
    // nothing would pass on what the case before it had left.
    std::ofstream(oldFile, std::ios::binary) << "old content";
    server.Clear();
    server.Enqueue(c.answer);
    auto st = client->BasicGetObjectToFile("bkt", "k", oldFile);
    ASSERT_TRUE(st) << st.error().message();
    const std::string got = FileText(oldFile);
    // Compares inside EXPECT_TRUE and prints the sizes, because EXPECT_EQ would dump 100000 bytes
    // on a failure.
    EXPECT_TRUE(got == c.answer.body) << got.size() << " bytes instead of " << c.answer.body.size();
  }
  // No temporary file stays behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // After four downloads only local.bin may remain.
  EXPECT_EQ(entries, 1u);
}

// A reply whose length can't be determined gives no usable answer, so the client treats it like a
// broken connection. The first part shows that one such reply costs one extra try; the second
// shows the error once no tries are left.
TEST_F(KvqReplies, AnInvalidFramingIsRetriedAsATransportFailure) {
  auto answer = [](std::vector<std::string> lengths) {
    FakeResponse a = FakeResponse::Status(200, "{}");
    // Adds one header line per value, so two values make two conflicting Content-Length lines and
    // not one joined line.
    for (auto& l : lengths) a.WithHeader("Content-Length", std::move(l));
    a.close = true;
    return a;
  };
  // The second value is larger than 9223372036854775807, the most a signed 64-bit number can hold,
  // so it must be refused and not wrapped around.
  const std::vector<std::pair<const char*, FakeResponse>> faults = {
      {"two lengths", answer({"2", "12"})},
      {"a length beyond 63 bits", answer({"99999999999999999999999"})},
  };
  for (const auto& [fault, bad] : faults) {
    for (const auto& road : Roads()) {
      // The probe's road turns a successful answer into a failure, so it could never meet the
      // success expected below.
      if (std::string(road.name) == "bucket probe") continue;  // its answer is a yes or no
      SCOPED_TRACE(std::string(fault) + ", " + road.name);
      server.Clear();
      server.Enqueue(bad);
      // The retry gets a normal reply. The ETag is there for the roads that report one.
      server.Enqueue(FakeResponse::Status(200, "0123456789").WithHeader("ETag", "\"e1\""));
      auto st = road.run(*client, oldFile);
      EXPECT_TRUE(st) << st.error().message();
      EXPECT_EQ(server.RequestCount(), 2u);
    }
  }
  // A reply that keeps its invalid framing ends the call once the tries are spent.
  server.Clear();
  // A default answers as often as it is asked, so each try meets the same fault, whatever the
  // number of tries.
  server.SetDefault(answer({"2", "12"}));
  auto meta = client->GetObjectMeta("bkt", "k");
  server.SetDefault(FakeResponse::Status(200));
  ASSERT_FALSE(meta);
  // A client error, not a service error: the 200 in the status line doesn't count once the framing
  // is invalid.
  EXPECT_NE(meta.error().As<qiz::QizClientError>(), nullptr) << meta.error().message();
  EXPECT_NE(meta.error().message().find(
                R"(malformed HTTP response: conflicting Content-Length values "2" and "12")"),
            std::string::npos)
      << meta.error().message();
  // Four requests are the first try and three retries.
  EXPECT_EQ(server.RequestCount(), 4u);
}

// 300 MiB in chunks: a document, then blanks. The fake writes it as it goes.
FakeResponse ChunkedFlood(int status, const std::string& doc) {
  FakeResponse r = FakeResponse::Status(status);
  // The streamed body writes its own chunk framing, so the headers that announce it are set by
  // hand.
  r.headers.emplace_back("Content-Type", "application/json");
  r.headers.emplace_back("Transfer-Encoding", "chunked");
  // The document is captured by value because the body is written when the reply is served, long
  // after this function has returned.
  r.streamBody = [doc](const std::function<bool(std::string_view)>& write) {
    // One MiB of spaces. Blanks after a JSON value are legal, so the reply stays well-formed and a
    // parser has no reason to refuse it: only a size limit can end the reading.
    const std::string blanks(1 << 20, ' ');
    // Frames a piece as a hexadecimal size, a line break, the data and another line break, so a
    // MiB of blanks starts with "100000". It returns false as soon as a write fails.
    auto chunk = [&](std::string_view piece) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      return write(size) && write(piece) && write("\r\n");
    };
    bool going = chunk(doc);
    // Stops at the first failed write, so once the client has hung up the rest of the 300 MiB is
    // not produced.
    for (int i = 0; going && i < 300; ++i) going = chunk(blanks);
    // The closing chunk goes out only if everything before it did.
    if (going) write("0\r\n\r\n");
  };
  return r;
}

// Sends more than the limit to three readers: the tags, a decoded record and an error answer. Each
// reply begins with a complete and valid document, so a client that ignored the excess would
// report a success or the service's own code, and the test would fail.
TEST_F(KvqReplies, AnAnswerReadWholeStopsAtItsLimit) {
  const std::string tooLarge = "response body too large: more than 256 MiB";
  struct Case {
    const char* name;
    FakeResponse answer;
    std::function<util::Status()> run;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"tags", ChunkedFlood(200, R"({"TagSet":[]})"),
       [&]() -> util::Status {
         auto tags = client->GetObjectTag("bkt", "k");
         if (!tags) return std::unexpected(tags.error());
         return {};
       },
       tooLarge},
      {"a decoded record", ChunkedFlood(200, R"({"Grants":[]})"),
       [&]() -> util::Status {
         auto acl = client->GetObjectAcl("bkt", "k");
         if (!acl) return std::unexpected(acl.error());
         return {};
       },
       tooLarge},
      {"an error answer", ChunkedFlood(404, R"({"code":"NoSuchKey"})"),
       [&]() -> util::Status {
         // The reply's document says NoSuchKey, but it can't be used once the limit is passed. The
         // code then comes from the status, NotFound, and the message tells of the limit.
         auto acl = client->GetObjectAcl("bkt", "k");
         if (!acl) return std::unexpected(acl.error());
         return {};
       },
       "[Code: NotFound; Message: " + tooLarge + "; RequestId: ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    server.Enqueue(c.answer);
    auto st = c.run();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.error);
    // An oversized answer is final. A retry would only fetch the same flood again.
    EXPECT_EQ(server.RequestCount(), 1u);
  }
}

}  // namespace
