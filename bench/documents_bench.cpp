// Reading a development-instance and a service document written in YAML into their records: the
// tree handed to the JSON decoder as events (codec::yamlOrJSONUnmarshal), beside the road it
// replaced, which wrote the tree's generic value as JSON text and parsed that again. Each at the
// size of a template and of a document a hundred times longer (many containers or volumes).
// The figures of the road before are kept here for the comparison only.
#include <benchmark/benchmark.h>

#include <string>

#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/dev/records.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/heap.hpp"

namespace {

namespace dev = services::vokt::dev;
namespace svc = services::vokt::inference::v2;

std::string DevDocument(int volumes) {
  std::string doc =
      "name: my-dev\n"
      "conf:\n"
      "  resourcePool: {resourcePoolType: common, resourcePoolId: pool-1, queueName: q1}\n"
      "  resources: {acceleratorType: NVIDIA_A100, acceleratorCount: 1, cpus: 8, memory: 64,"
      " shmSize: 8}\n"
      "  image: {imageType: 1, imageUrl: registry.example/team/dev:1.0, username: u}\n"
      "  access:\n    sshEnable: true\n    portInfo:\n      - {name: web, port: 8080}\n"
      "  scheduleConf: {priority: normal}\n"
      "  workspaceDir: /root/work\n"
      "  envs: {A: '1', B: two, PATH: /usr/bin}\n"
      "  startCmd: sleep infinity\n"
      "  volumnConfs:\n";
  for (int i = 0; i < volumes; ++i) {
    doc += "    - volumnType: tzq\n      tzq: {instanceId: tzq-" + std::to_string(i) +
           ", sourcePath: /data/" + std::to_string(i) + "}\n      mountPath: /mnt/" +
           std::to_string(i) + "\n      readOnly: false\n";
  }
  doc += "  updatedAt: 1.742e+09\nvisibleScope: {type: 1}\nnotify: {isOpen: false}\n";
  return doc;
}

std::string ServiceDocument(int containers) {
  std::string doc =
      "name: svc\n"
      "acceleratorType: NVIDIA-A100\n"
      "instanceCount: 2\n"
      "resourcePool: {resourcePoolId: pool-1, queueName: q1}\n"
      "storage:\n  shmSize: 4\n  volumns:\n    - {volumeType: tzq, volumnName: data,"
      " tzq: {instanceId: t-1, sourcePath: /d}}\n"
      "containers:\n";
  for (int i = 0; i < containers; ++i) {
    doc += "  - name: c" + std::to_string(i) +
           "\n    cpus: 4\n    memory: 16\n    command: [python, /app/serve.py]\n"
           "    ports: [{protocol: HTTP, name: http, port: 8000}]\n"
           "    envs: {MODEL: m, WORKERS: '4'}\n"
           "    image: {imageType: 1, imageUrl: registry.example/team/app:2}\n"
           "    volumeMounts: [{volumnName: data, mountPath: /data}]\n"
           "    readinessProbe:\n      periodSeconds: 10\n"
           "      handler: {httpGet: {path: /health, port: 8000}}\n";
  }
  doc +=
      "access: {publicAccess: false, networkType: aiGateway, serviceLabels: {team: a}}\n"
      "deploy: {canaryStrategy: {maxSurge: 1, maxUnavailable: 0}, schedule: {priority: high}}\n"
      "hpa:\n  metricBased:\n    enable: true\n    minInstances: 1\n    maxInstances: 4\n"
      "    scaleIndicators: {defaultIndicators: {cpu: 80}, customIndicators: {qps: 12.5}}\n";
  return doc;
}

// The road before: the tree as a generic value, written as JSON text and read again.
template <class T>
util::Status ThroughJsonText(const std::string& data, T& out) {
  codec::yaml::tree::Document doc;
  VOKT_TRY(codec::yaml::tree::Parse(data, doc));
  VOKT_ASSIGN_OR_RETURN(auto value, codec::yaml::DecodeValue(doc));
  VOKT_ASSIGN_OR_RETURN(auto text, codec::json::Encode(value));
  return codec::json::DecodeStrict(text, out);
}

template <class T, bool kOld>
void BM_Read(benchmark::State& state, const std::string& doc) {
  for (auto _ : state) {
    T record;
    auto st = kOld ? ThroughJsonText(doc, record) : codec::yamlOrJSONUnmarshal(doc, record);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// The parse alone, which both roads begin with.
void BM_Parse(benchmark::State& state, const std::string& doc) {
  for (auto _ : state) {
    codec::yaml::tree::Document parsed;
    auto st = codec::yaml::tree::Parse(doc, parsed);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

const std::string kDev = DevDocument(2), kDevLong = DevDocument(200);
const std::string kService = ServiceDocument(2), kServiceLong = ServiceDocument(200);

// Each road by name (the macro names a benchmark after its function).
constexpr auto BM_Dev = BM_Read<dev::CreateDevInstanceArgs, false>;
constexpr auto BM_DevThroughJsonText = BM_Read<dev::CreateDevInstanceArgs, true>;
constexpr auto BM_Service = BM_Read<svc::ServiceConf, false>;
constexpr auto BM_ServiceThroughJsonText = BM_Read<svc::ServiceConf, true>;

BENCHMARK_CAPTURE(BM_Parse, dev_template, kDev);
BENCHMARK_CAPTURE(BM_Parse, dev_long, kDevLong);
BENCHMARK_CAPTURE(BM_Parse, service_template, kService);
BENCHMARK_CAPTURE(BM_Parse, service_long, kServiceLong);
BENCHMARK_CAPTURE(BM_Dev, template, kDev);
BENCHMARK_CAPTURE(BM_DevThroughJsonText, template, kDev);
BENCHMARK_CAPTURE(BM_Dev, long, kDevLong);
BENCHMARK_CAPTURE(BM_DevThroughJsonText, long, kDevLong);
BENCHMARK_CAPTURE(BM_Service, template, kService);
BENCHMARK_CAPTURE(BM_ServiceThroughJsonText, template, kService);
BENCHMARK_CAPTURE(BM_Service, long, kServiceLong);
BENCHMARK_CAPTURE(BM_ServiceThroughJsonText, long, kServiceLong);

}  // namespace

// With the heap set up as the program sets it up: memory freed is kept, so that what a reading
// costs is not the page faults of a heap given back and grown again for each document.
int main(int argc, char** argv) {
  util::TuneHeap();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
