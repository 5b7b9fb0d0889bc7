// Signing cost of a typical platform request, beside the cost of one bare HMAC-SHA256 over the
// same canonical bytes: the gap is what canonicalisation, encoding and the second HMAC add. The
// signing again on many threads at once, as a batch of creates signs, and the bare HMAC over
// messages of three sizes.
#include <benchmark/benchmark.h>

#include "auth/signer.hpp"
#include "util/encoding.hpp"

namespace {

qiz::http::Request TypicalRequest() {
  qiz::http::Request r;
  r.SetMethod("GET");
  r.SetEndpoint("https://api.example:8443");
  r.SetUri("/api/v1/resourcepool/rp-abc123/queue/default/job");
  r.SetHeader("Host", "api.example:8443");
  r.SetHeader("Content-Type", "application/json;charset=utf-8");
  r.SetHeader("User-Agent", "vokt/1.6.5 (linux; amd64)");
  r.SetHeader("x-qiz-date", "2023-11-14T22:13:20Z");
  r.SetHeader("x-qiz-request-id", "0b5e2c7a-4c3e-4a9e-9d7e-1f2a3b4c5d6e");
  r.SetParam("pageNo", "1");
  r.SetParam("pageSize", "20");
  r.SetParam("orderBy", "createdAt");
  r.SetParam("order", "desc");
  return r;
}

qiz::auth::SignOptions Options() {
  qiz::auth::SignOptions o = qiz::auth::DefaultSignOptions();
  o.Timestamp = 1700000000;
  return o;
}

const qiz::auth::QizCredentials kCreds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                                       ""};

void BM_SignTypicalRequest(benchmark::State& state) {
  qiz::http::Request r = TypicalRequest();
  qiz::auth::SignOptions opts = Options();
  qiz::auth::QizV1Signer signer;
  for (auto _ : state) {
    signer.Sign(&r, &kCreds, opts);  // re-signing replaces the header; the old one is not signed
    benchmark::DoNotOptimize(r.Headers());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignTypicalRequest);
BENCHMARK(BM_SignTypicalRequest)
    ->Name("BM_SignTypicalRequestOnThreads")
    ->Threads(4)
    ->Threads(32)
    ->UseRealTime();

void BM_BareHmacSha256OfTheCanonicalRequest(benchmark::State& state) {
  qiz::http::Request r = TypicalRequest();
  const std::string canonical = qiz::auth::BuildCanonicalRequest(r, Options()).text;
  const std::string key(64, 'a');  // a signing key is 64 hex characters
  for (auto _ : state) {
    std::string mac = util::HmacSha256Hex(key, canonical);
    benchmark::DoNotOptimize(mac);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(canonical.size()));
}
BENCHMARK(BM_BareHmacSha256OfTheCanonicalRequest);

void BM_BareHmacSha256BySize(benchmark::State& state) {
  const std::string message(static_cast<size_t>(state.range(0)), 'm');
  const std::string key(64, 'a');
  for (auto _ : state) {
    std::string mac = util::HmacSha256Hex(key, message);
    benchmark::DoNotOptimize(mac);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareHmacSha256BySize)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
