// Writing and reading a 10,000-entry job list, against nlohmann's own parse and dump of the
// same text; and reading a page of 1,000 jobs as the job list gets it (the loopback fake's
// page) into the full records and into a projection that keeps what the list shows.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "services/vokt/api/v1/job.hpp"

namespace bench {

// Times the record codec against nlohmann's generic tree on two texts: a job list built from the
// records declared here, and a page of jobs printed by hand. The VOKT_RECORD lines tie struct
// members to JSON keys, which is what lets Encode and Decode work on plain structs. MakeList fills
// the records, Text encodes them once, and the list benchmarks then parse, decode, dump or encode
// that same content. The page benchmarks read PageText into the full API records, into the shorter
// row records, or into a tree. Both texts are function-local statics, built on the first call and
// shared from then on.
struct Label {
  std::string Key, Value;
};
VOKT_RECORD(Label, VOKT_FIELD(Key, "key"), VOKT_FIELD(Value, "value"));

struct Resource {
  std::string Name;
  double Quantity = 0;
};
VOKT_RECORD(Resource, VOKT_FIELD(Name, "name"), VOKT_FIELD(Quantity, "quantity"));

struct Datasource {
  std::string Type, Name, SourcePath, MountPath;
  std::optional<bool> ReadOnly;
};
// clang-format off
VOKT_RECORD(Datasource, VOKT_FIELD(Type, "type"), VOKT_FIELD(Name, "name"),
            VOKT_FIELD(SourcePath, "sourcePath"), VOKT_FIELD(MountPath, "mountPath"),
            VOKT_FIELD(ReadOnly, "readOnly", codec::WhenSet));
// clang-format on

struct Job {
  std::string JobId;
  std::string Name;
  std::string ResourcePoolId;
  std::string Queue;
  std::string JobFramework;
  std::string Status;
  std::string Priority;
  std::string Command;
  std::string Image;
  std::string UserName;
  std::string CreatedAt;
  std::string ScheduledAt;
  std::string RunningAt;
  std::string FinishedAt;
  int32_t Replicas = 0;
  int64_t RunningTime = 0;
  bool IdleTask = false;
  bool FaultTolerance = false;
  bool EnableRDMA = false;
  // MakeList sets this on one job in four, so the text mixes jobs with and without a value.
  std::optional<int64_t> VisibleScope;
  std::vector<Resource> Resources;
  std::vector<Label> Labels;
  // Optional around the vector, so "no value" stays distinct from an empty list. MakeList fills it
  // for even i and leaves it unset for odd i.
  std::optional<std::vector<Datasource>> Datasources;
  std::optional<std::map<std::string, std::string>> Envs;
  std::string K8sUID;
};
// clang-format off
VOKT_RECORD(Job, VOKT_FIELD(JobId, "jobId"), VOKT_FIELD(Name, "name"),
            VOKT_FIELD(ResourcePoolId, "resourcePoolId"), VOKT_FIELD(Queue, "queue"),
            VOKT_FIELD(JobFramework, "jobFramework"), VOKT_FIELD(Status, "status"),
            VOKT_FIELD(Priority, "priority", codec::OmitEmpty), VOKT_FIELD(Command, "command"),
            VOKT_FIELD(Image, "image"), VOKT_FIELD(UserName, "userName"),
            VOKT_FIELD(CreatedAt, "createdAt"), VOKT_FIELD(ScheduledAt, "scheduledAt"),
            VOKT_FIELD(RunningAt, "runningAt"), VOKT_FIELD(FinishedAt, "finishedAt"),
            VOKT_FIELD(Replicas, "replicas"), VOKT_FIELD(RunningTime, "runningTime"),
            VOKT_FIELD(IdleTask, "idleTask"), VOKT_FIELD(FaultTolerance, "faultTolerance"),
            VOKT_FIELD(EnableRDMA, "enableRDMA"),
            VOKT_FIELD(VisibleScope, "visibleScope", codec::WhenSet),
            VOKT_FIELD(Resources, "resources"), VOKT_FIELD(Labels, "labels"),
            VOKT_FIELD(Datasources, "datasources"), VOKT_FIELD(Envs, "envs"),
            VOKT_FIELD(K8sUID, "k8sUID"));
// clang-format on

struct JobPage {
  std::vector<Job> Jobs;
  int64_t Total = 0;
};
VOKT_RECORD(JobPage, VOKT_FIELD(Jobs, "jobs"), VOKT_FIELD(Total, "total"));

struct JobListResponse {
  std::string RequestId;
  JobPage Result;
};
VOKT_RECORD(JobListResponse, VOKT_FIELD(RequestId, "requestId"), VOKT_FIELD(Result, "result"));

// Varied values derive from i alone, with no clock or random source, so two calls with the same n
// give equal lists. BM_CodecEncode depends on this: it encodes a list of its own but counts bytes
// by the size of Text().
JobListResponse MakeList(int n) {
  JobListResponse r;
  r.RequestId = "b6a1e0e4-4c0f-4b7e-9d55-6c7c1f9a2a10";
  r.Result.Total = n;
  for (int i = 0; i < n; ++i) {
    Job j;
    // Starting at 100000 keeps the number at six digits for the 10,000 jobs used here: i = 0 gives
    // job-100000-a1b2c3 and i = 9999 gives job-109999-a1b2c3.
    const std::string id = std::to_string(100000 + i);
    j.JobId = "job-" + id + "-a1b2c3";
    j.Name = "train-resnet50-" + id;
    j.ResourcePoolId = "cce-8n1x0f2k";
    j.Queue = "default";
    j.JobFramework = i % 3 ? "PyTorchJob" : "MPIJob";
    j.Status = i % 5 ? "Running" : "Succeeded";
    j.Priority = i % 2 ? "normal" : "";
    j.Command = "cd /workspace && python train.py --epochs 90 --batch-size 256 --lr 0.1 > log.txt";
    j.Image = "registry.example.net/ai/pytorch:2.1.0-cuda12.1";
    j.UserName = "user" + std::to_string(i % 17);
    j.CreatedAt = "2024-05-01T08:30:00Z";
    j.ScheduledAt = "2024-05-01T08:30:05Z";
    j.RunningAt = "2024-05-01T08:31:12Z";
    // Uses the same i % 5 test as Status, so a finish time appears exactly on the jobs marked
    // Succeeded (i = 0, 5, 10 and so on).
    j.FinishedAt = i % 5 ? "" : "2024-05-02T01:00:00Z";
    j.Replicas = 1 + i % 8;
    j.RunningTime = 3600 + i;
    j.IdleTask = i % 7 == 0;
    j.FaultTolerance = i % 2 == 0;
    j.EnableRDMA = true;
    if (i % 4 == 0) j.VisibleScope = 1;
    // The 96.5 makes the number code handle a fraction beside whole quantities.
    j.Resources = {{"nvidia.com/gpu", 8}, {"cpu", 96.5}, {"memory", 1024}};
    // Copies UserName into a label, so it has to come after UserName is set.
    j.Labels = {{"team", "vision"}, {"project", "resnet"}, {"vokt.io/owner", j.UserName}};
    if (i % 2 == 0) {
      j.Datasources =
          std::vector<Datasource>{{"tzql2", "dataset-" + id, "/data/imagenet", "/mnt/data", true}};
    }
    j.Envs = std::map<std::string, std::string>{{"NCCL_DEBUG", "INFO"}, {"OMP_NUM_THREADS", "8"}};
    j.K8sUID = "4f0c2a4e-1d3b-4c5e-8f6a-" + id + "7b8c9d";
    r.Result.Jobs.push_back(std::move(j));
  }
  return r;
}

// The list benchmarks first call this outside their timed loops, so building and encoding 10,000
// jobs does not count towards their times.
const std::string& Text() {
  static const std::string text = *codec::json::Encode(MakeList(10000));
  return text;
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    // The tree is destroyed at the end of the iteration, so freeing it is timed along with
    // building it.
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_CodecDecode(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    // A new record each turn, so allocating and freeing its strings and vectors is part of the
    // figure, as it is for the tree above.
    JobListResponse r;
    auto st = codec::json::Decode(text, r);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodecDecode)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  // Parsed before the loop, which leaves just the writing to be timed.
  const nlohmann::json dom = nlohmann::json::parse(Text());
  for (auto _ : state) {
    std::string s = dom.dump();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

void BM_CodecEncode(benchmark::State& state) {
  const JobListResponse list = MakeList(10000);
  for (auto _ : state) {
    auto s = codec::json::Encode(list);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_CodecEncode)->Unit(benchmark::kMillisecond);

// The loopback fake's page (bench/fake): about 300 bytes a job.
const std::string& PageText() {
  // Repeats the format of JobPage in the fake, so a change to one needs the same change in the
  // other for the two pages to stay alike.
  static const std::string text = [] {
    static const char* kStatus[] = {"Running", "Pending", "Succeeded", "Failed", "Stopped"};
    static const char* kFramework[] = {"PyTorchJob", "MPIJob", "TFJob"};
    std::string out =
        R"({"requestId":"bench-list","result":{"total":100000,"orderBy":"createdAt","order":"desc","jobs":[)";
    char job[640];
    for (long long i = 0; i < 1000; ++i) {
      // The multiplier spreads the ids: i = 1 gives 2654435761, printed as 9e3779b1. The remainder
      // stays within eight hex digits. Days run from 1 to 28 and minutes from 0 to 59, so the
      // dates are valid.
      const int n = std::snprintf(
          job, sizeof job,
          R"(%s{"jobId":"pytorchjob-%08llx-%05lld","name":"train-resnet50-lr0.01-run%05lld",)"
          R"("resourcePoolId":"vokt-serverless","queue":"q1","status":"%s","jobFramework":"%s",)"
          R"("priority":"normal","replicas":%d,"createdAt":"2026-12-%02lldT10:%02lld:00Z",)"
          R"("idleTask":%s,"enableRDMA":true,"labels":[{"key":"team","value":"vision"}]})",
          i == 0 ? "" : ",", static_cast<unsigned long long>(i * 2654435761u % 0xffffffffu), i, i,
          kStatus[i % 5], kFramework[i % 3], static_cast<int>(1 + i % 4), 1 + i % 28, i % 60,
          i % 7 == 0 ? "true" : "false");
      out.append(job, static_cast<size_t>(n));
    }
    return out + "]}}";
  }();
  return text;
}

namespace v1 = services::vokt::api::v1;

void BM_PageDecodeFull(benchmark::State& state) {
  for (auto _ : state) {
    v1::OpenAPIJobListResponse r;
    // The page holds 1000 jobs, so the vector does not regrow while decoding. This one allocation
    // is still timed, because the record is made inside the loop.
    r.Result.Jobs.reserve(1000);
    auto st = codec::json::Decode(PageText(), r);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageText().size()));
}
BENCHMARK(BM_PageDecodeFull)->Unit(benchmark::kMicrosecond);

// As the pager reads its pages: one answer as the list shows it, read afresh every turn.
void BM_PageDecodeProjection(benchmark::State& state) {
  v1::JobListRowsResponse r;
  r.Result.Jobs.reserve(1000);
  for (auto _ : state) {
    // clear() destroys the rows but keeps the vector's capacity, so the block reserved before the
    // loop serves each turn.
    r.Result.Jobs.clear();
    auto st = codec::json::Decode(PageText(), r);
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageText().size()));
}
BENCHMARK(BM_PageDecodeProjection)->Unit(benchmark::kMicrosecond);

void BM_PageNlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(PageText());
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageText().size()));
}
BENCHMARK(BM_PageNlohmannParse)->Unit(benchmark::kMicrosecond);

}  // namespace bench

// Expands to main, so it must stand outside the namespace.
BENCHMARK_MAIN();
