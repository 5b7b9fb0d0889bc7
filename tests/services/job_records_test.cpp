// Job wire records: the create request and the job detail against golden files, the writing
// rules that the platform and job files depend on, and the three forms of "jobSpec".
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/api/v1/job.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "services/vokt/api/v1/job_runtime.hpp"

namespace v1 = services::vokt::api::v1;

namespace {

// Reads in binary so that the comparison with encoder output is byte for byte, with no line-end
// translation. A file that can't be opened is reported through EXPECT, which doesn't stop the
// test: the function then returns an empty text and the caller's comparison fails too.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VOKT_SOURCE_DIR) + "/tests/services/fixtures/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // At most one newline goes, so a text ending in "\n\n" keeps the first. The empty check has to
  // come first, since back() on an empty string is undefined.
  if (!text.empty() && text.back() == '\n') text.pop_back();  // editors add one
  return text;
}

// Builds the request that the golden file job_create_request.json describes, so a change to a
// value here needs the same change there. Several fields are set on purpose to values that look
// unset (0, false, empty text, empty list), so that the file also pins down when such values are
// written.
v1::OpenAPIJobCreateRequest FullCreateRequest() {
  v1::OpenAPIJobCreateRequest r;
  r.Name = "train-llm";
  r.Queue = "q-default";
  r.JobFramework = "PyTorchJob";
  v1::OpenAPIAIJobSpec spec;
  spec.Command = "cd /code && python train.py --lr 3e-4";
  spec.Image = "registry.example/ai/pytorch:2.1";
  spec.ImageConfig = {"robot", "pw-123"};
  spec.Replicas = 2;
  spec.Resources = std::vector<v1::OpenAPIResource>{{"gpu.a800", 8}, {"cpu", 0.5}};
  spec.Envs = std::vector<v1::OpenAPIEnv>{{"NCCL_DEBUG", "INFO"}};
  spec.EnableRDMA = true;
  // Set to false while Privileged stays unset. The read-back in the golden test checks that these
  // two states remain different.
  spec.HostNetwork = false;
  r.JobSpec = spec;
  r.VisibleScope = 0;
  r.FaultTolerance = true;
  // The angle brackets, like the && in the command, bring markup characters into the golden file,
  // so it also settles how the encoder writes them inside a string.
  r.Labels = std::vector<v1::OpenAPILabel>{{"team", "<nlp>"}};
  r.Priority = "high";
  v1::OpenAPIDatasource fs;
  fs.ID = "fs-1";
  fs.Type = "tzq";
  fs.SourcePath = "/data";
  fs.MountPath = "/mnt/data";
  fs.Name = "corpus";
  fs.Options.ReadOnly = true;
  fs.Options.TzqL2MountTargetID = {"mt-1"};
  v1::OpenAPIDatasource shm;
  shm.Type = "emptydir";
  shm.MountPath = "/dev/shm";
  shm.Name = "shm";
  shm.Options.SizeLimit = 64;
  shm.Options.Medium = "Memory";
  r.Datasources = {fs, shm};
  // Aggregate initialization goes by position, so these values depend on the order in which the
  // struct declares its members.
  r.FaultToleranceConfig =
      v1::OpenAPIJobFaultToleranceConfig{true, 30, 3, std::vector<std::string>{}};
  r.FaultToleranceArgs = "";
  r.CodeSource.FilePath = "vokt/tempfile/123/123.zip";
  r.CodeSource.MountPath = "/code";
  // emplace() without arguments gives a list that is present but empty. Left alone, the field
  // would be written as null, as the shared tail text in WritingRules shows.
  r.LogCollectionFilePatterns.emplace();
  r.RunningTimeoutStopTimeUnit = "24h";
  r.RetentionPeriod = "7d";
  // The outer value has to exist before the next line reaches through it with ->.
  r.PortConfigs.emplace();
  r.PortConfigs->PortConfig = std::vector<v1::PortConfig>{{9100, "metrics", "/metrics"}};
  return r;
}

}  // namespace

// Ties three things to one file: the indented writer, the compact writer followed by indentation,
// and a decode followed by a second write. If the first comparison fails, look at the fields or
// their order; if just a later one fails, look at the indenter or the reader.
TEST(JobCreateRequestTest, GoldenFileWrittenAndReadBack) {
  const std::string golden = Fixture("job_create_request.json");
  const auto request = FullCreateRequest();

  auto indented = codec::json::EncodeIndented(request);
  // ASSERT rather than EXPECT, because the next line dereferences the result and must not run when
  // there is no value.
  ASSERT_TRUE(indented) << indented.error().message();
  EXPECT_EQ(*indented, golden);

  // The wire form is the same document without blanks.
  auto compact = codec::json::Encode(request);
  ASSERT_TRUE(compact);
  std::ostringstream reindented;
  ASSERT_TRUE(codec::json::IndentTo(reindented, *compact));
  EXPECT_EQ(reindented.str(), golden);

  // Read back: "jobSpec" arrives generic; typed again it writes the same file.
  v1::OpenAPIJobCreateRequest back;
  ASSERT_TRUE(codec::json::Decode(golden, back));
  EXPECT_NE(back.JobSpec.Generic(), nullptr);
  // Retyping is what restores the spec's own field order. A generic object is written with its
  // keys in byte order, which would put enableRDMA ahead of image and no longer match the file.
  // The step must also come before Single(), which gives null while the spec is generic.
  ASSERT_TRUE(back.JobSpec.TypeAsSingle());
  ASSERT_NE(back.JobSpec.Single(), nullptr);
  EXPECT_EQ(back.JobSpec.Single()->Command, "cd /code && python train.py --lr 3e-4");
  // The key was in the file with the value false, so the optional holds false. The next check
  // covers the key that was absent, which has to stay nullopt rather than turn into false.
  EXPECT_EQ(back.JobSpec.Single()->HostNetwork, std::optional<bool>(false));
  EXPECT_EQ(back.JobSpec.Single()->Privileged, std::nullopt);
  auto again = codec::json::EncodeIndented(back);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, golden);
}

// Each case changes a few fields of a request named "n" and gives the full compact text expected
// for it. The texts are glued together from the shared pieces below, so a new key in the request
// usually means changing a piece, plus those cases that spell out that stretch themselves.
TEST(JobCreateRequestTest, WritingRules) {
  // The cases copy this spec before changing it. They capture it by reference, so a change made
  // directly to it would leak into the cases that run later.
  v1::OpenAPIAIJobSpec bare;
  bare.Image = "img";

  struct Case {
    const char* name;
    std::function<void(v1::OpenAPIJobCreateRequest&)> fill;
    std::string want;
  };
  // The code source has no null or absent form here: its seven texts are written even when all are
  // empty. It is a separate piece because some cases put other keys directly before it.
  const std::string emptyCode =
      R"("codeSource":{"filePath":"","mountPath":"","id":"","kvqObjectName":"",)"
      R"("kvqTemporaryToken":"","kvqEndpoint":"","kvqBucket":""})";
  // Starts with a comma and ends with the brace that closes the whole request. A key that belongs
  // inside this stretch, such as portConfigs between retentionPeriod and idleTask, can't be added
  // by gluing, so that case writes the stretch out in full.
  const std::string tail =
      R"(,"enableHvnq":false,"logCollectionFilePatterns":null,)"
      R"("requiredNodeAffinity":null,"preferredNodeAffinity":null,)"
      R"("runningTimeoutStopTimeUnit":"","retentionPeriod":"","idleTask":false})";
  // Opens the object and stops just before "jobSpec", without a trailing comma; each following
  // piece brings its own.
  const std::string head = R"({"name":"n","queue":"","jobFramework":"")";
  // Covers faultTolerance through alertConfig with nothing set. The visibleScope case can't use
  // it, because visibleScope comes before faultTolerance and faultToleranceArgs comes between
  // datasources and codeSource.
  const std::string middle = R"(,"faultTolerance":false,"labels":null,"datasources":null,)" +
                             emptyCode + R"(,"alertConfig":null)";
  const Case cases[] = {
      {"nothing filled: nulls, seven empty code texts, no optional keys", [](auto&) {},
       head + R"(,"jobSpec":null)" + middle + tail},
      {"visibleScope 0 and empty faultToleranceArgs are written once set",
       [](auto& r) {
         // Presence decides here, not the value: 0 and "" are written because they were assigned,
         // while the first case, which assigns neither, has no such keys.
         r.VisibleScope = 0;
         r.FaultToleranceArgs = "";
       },
       head +
           R"(,"jobSpec":null,"visibleScope":0,"faultTolerance":false,"labels":null,)"
           R"("datasources":null,"faultToleranceArgs":"",)" +
           emptyCode + R"(,"alertConfig":null)" + tail},
      {"filled but empty lists are [], not null",
       [](auto& r) {
         // The platform text tells the two states apart: a list that exists with no elements gives
         // [], one that was not set gives null as in the first case.
         r.Labels.emplace();
         r.Datasources.emplace();
       },
       head + R"(,"jobSpec":null,"faultTolerance":false,"labels":[],"datasources":[],)" +
           emptyCode + R"(,"alertConfig":null)" + tail},
      {"hostNetwork and privileged false are written, unset they are left out",
       [&](auto& r) {
         // Sets privileged alone, so the expected spec has no hostNetwork key. The next case is
         // the mirror image; together they show that each flag is written by its own presence,
         // independent of the other.
         auto s = bare;
         s.Privileged = false;
         r.JobSpec = s;
       },
       head +
           R"(,"jobSpec":{"command":"","image":"img","imageConfig":{"username":"",)"
           R"("password":""},"replicas":0,"resources":null,"envs":null,"enableRDMA":false,)"
           R"("privileged":false})" +
           middle + tail},
      {"hostNetwork set to false is written, beside an unset privileged",
       [&](auto& r) {
         auto s = bare;
         s.HostNetwork = false;
         r.JobSpec = s;
       },
       head +
           R"(,"jobSpec":{"command":"","image":"img","imageConfig":{"username":"",)"
           R"("password":""},"replicas":0,"resources":null,"envs":null,"enableRDMA":false,)"
           R"("hostNetwork":false})" +
           middle + tail},
      {"a port without a path leaves the key out, one with a path keeps it",
       [](auto& r) {
         // Path is a plain text, so here emptiness decides: port 9100 with "" loses the key, port
         // 8080 with "/m" keeps it.
         r.PortConfigs.emplace();
         r.PortConfigs->PortConfig =
             std::vector<v1::PortConfig>{{9100, "metrics", ""}, {8080, "http", "/m"}};
       },
       head + R"(,"jobSpec":null)" + middle +
           R"(,"enableHvnq":false,"logCollectionFilePatterns":null,)"
           R"("requiredNodeAffinity":null,"preferredNodeAffinity":null,)"
           R"("runningTimeoutStopTimeUnit":"","retentionPeriod":"","portConfigs":{"portConfig":)"
           R"([{"containerPort":9100,"usage":"metrics"},)"
           R"({"containerPort":8080,"usage":"http","path":"/m"}]},"idleTask":false})"},
      {"Ray roles in byte order, each in field order",
       [&](auto& r) {
         // The roles are given as worker, Head, Worker and expected as Head, Worker, worker: byte
         // order puts capitals before small letters. Head alone has one replica, which shows that
         // each spec stays with its own name. Inside a role the keys follow the spec's field
         // order, not byte order.
         auto headRole = bare;
         headRole.Replicas = 1;
         r.JobSpec = v1::jobSpec::RoleMap{{"worker", bare}, {"Head", headRole}, {"Worker", bare}};
       },
       head +
           R"(,"jobSpec":{"Head":{"command":"","image":"img","imageConfig":{"username":"",)"
           R"("password":""},"replicas":1,"resources":null,"envs":null,"enableRDMA":false},)"
           R"("Worker":{"command":"","image":"img","imageConfig":{"username":"",)"
           R"("password":""},"replicas":0,"resources":null,"envs":null,"enableRDMA":false},)"
           R"("worker":{"command":"","image":"img","imageConfig":{"username":"",)"
           R"("password":""},"replicas":0,"resources":null,"envs":null,"enableRDMA":false}})" +
           middle + tail},
      {"a generic jobSpec is written as it was read",
       [](auto& r) {
         // The null under "a" has to survive as a key with null, not be dropped. The keys were
         // given as z, a and come out as a, z, since a generic object has no field order to
         // follow.
         const codec::Value generic(codec::Value::Object{{"z", 1}, {"a", codec::Value()}});
         r.JobSpec = generic;
       },
       head + R"(,"jobSpec":{"a":null,"z":1})" + middle + tail},
      {"Ray settings: only the non-empty keys; preInitCommand when non-empty",
       [](auto& r) {
         r.AdvancedSettings = v1::AdvancedSettings{};
         r.AdvancedSettings->SubmitterBackoffLimit = 2;
         r.PreInitCommand = "pip install -r req.txt && echo ok";
       },
       head +
           R"(,"jobSpec":null,"advancedSettings":{"submitterBackoffLimit":2},)"
           R"("preInitCommand":"pip install -r req.txt \u0026\u0026 echo ok")" +
           middle + tail},
      {"alert rule: severity only when non-empty, lists null until filled",
       [](auto& r) { r.AlertConfig = v1::AlertRuleReq{}; },
       head + R"(,"jobSpec":null,"faultTolerance":false,"labels":null,"datasources":null,)" +
           emptyCode +
           R"(,"alertConfig":{"alertIds":null,"instanceId":"","alertName":"","alertItems":null,)"
           R"("for":"","description":"","notifyRuleId":""})" +
           tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new request for each case, so that nothing set by an earlier fill can show up in a later
    // text.
    v1::OpenAPIJobCreateRequest r;
    r.Name = "n";
    c.fill(r);
    auto text = codec::json::Encode(r);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.want);
    // Whatever was written reads back into a request that writes the same text once its
    // "jobSpec" is typed the way it was written.
    v1::OpenAPIJobCreateRequest back;
    ASSERT_TRUE(codec::json::Decode(*text, back));
    // Decoding leaves "jobSpec" generic, so the form has to be chosen again from the request that
    // was written. Without it a typed spec would come back with sorted keys and miss the expected
    // text. For a null or generic spec neither branch runs and the value is written as it stands.
    if (r.JobSpec.Single() != nullptr) {
      ASSERT_TRUE(back.JobSpec.TypeAsSingle());
    }
    if (r.JobSpec.Roles() != nullptr) {
      ASSERT_TRUE(back.JobSpec.TypeAsRoles());
    }
    // The fallback "?" turns a failed write into an ordinary mismatch, where dereferencing the
    // empty result would be undefined.
    EXPECT_EQ(codec::json::Encode(back).value_or("?"), c.want);
  }
}

TEST(JobCreateRequestTest, NestedRequestFallsBackToGenericJobSpec) {
  // A request inside another container is written by the tables alone: the typed spec then
  // appears with its keys in byte order, the same content.
  std::vector<v1::OpenAPIJobCreateRequest> list(1);
  // Fills two fields and leaves the flags unset. The expected text ends right after resources, so
  // unset hostNetwork and privileged are left out on this path as well.
  v1::OpenAPIAIJobSpec spec;
  spec.Image = "img";
  spec.Replicas = 3;
  list[0].JobSpec = spec;
  auto text = codec::json::Encode(list);
  ASSERT_TRUE(text);
  // Searches for the spec alone, so the test doesn't depend on the rest of the request. Here
  // enableRDMA comes before image and password before username, the reverse of what the direct
  // write gives.
  EXPECT_NE(text->find(R"("jobSpec":{"command":"","enableRDMA":false,"envs":null,"image":"img",)"
                       R"("imageConfig":{"password":"","username":""},"replicas":3,)"
                       R"("resources":null})"),
            std::string::npos)
      << *text;
}

// Decoding can't know whether an object is one spec or a map of role names to specs, so it keeps a
// generic value and the caller asks for a form. This test fixes which documents accept which form,
// and what is held after a refusal.
TEST(JobSpecTest, FormsAndRetyping) {
  struct Case {
    const char* json;
    bool single_ok;
    bool roles_ok;
  };
  // The second case fits both forms: unknown keys are skipped, so as a single spec Head and Worker
  // are ignored and the fields stay at their defaults. A successful TypeAsSingle() is therefore no
  // proof that the document held a single spec. The first case fails as roles because "command"
  // would be a role whose spec is the text "run". Null is accepted by both.
  const Case cases[] = {
      {R"({"command":"run","replicas":2,"unknown":1})", true, false},
      {R"({"Head":{"command":"run"},"Worker":{"replicas":3}})", true, true},
      {R"(null)", true, true},
      {R"("text")", false, false},
      {R"([1,2])", false, false},
      {R"(7)", false, false},
      {R"(true)", false, false},
      {R"({"replicas":"two"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    v1::OpenAPIJobCreateRequest r;
    // A typed spec held before is replaced by what the document says.
    r.JobSpec = v1::OpenAPIAIJobSpec{};
    ASSERT_TRUE(codec::json::Decode(std::string(R"({"jobSpec":)") + c.json + "}", r));
    ASSERT_NE(r.JobSpec.Generic(), nullptr);

    // Retyped, or left generic as it was.
    v1::jobSpec single = r.JobSpec;
    // Each form is tried on its own copy, because a success replaces the generic value and a
    // second attempt would start from a different state.
    EXPECT_EQ(single.TypeAsSingle().has_value(), c.single_ok);
    EXPECT_EQ(single.Single() != nullptr, c.single_ok);
    // Exactly one of the two pointers is set: success moves from Generic() to Single(), failure
    // keeps the generic value so that it can still be written or tried as roles.
    EXPECT_EQ(single.Generic() != nullptr, !c.single_ok);

    v1::jobSpec roles = r.JobSpec;
    EXPECT_EQ(roles.TypeAsRoles().has_value(), c.roles_ok);
    EXPECT_EQ(roles.Roles() != nullptr, c.roles_ok);
    EXPECT_EQ(roles.Generic() != nullptr, !c.roles_ok);
  }

  v1::jobSpec spec(v1::OpenAPIAIJobSpec{});
  // Single() points at the held spec itself, so a write through it changes what the jobSpec
  // contains.
  spec.Single()->Command = "a";
  EXPECT_FALSE(spec.TypeAsRoles());        // a spec is no role map
  EXPECT_EQ(spec.Single()->Command, "a");  // and it stays as it was

  // Built directly as a value, without any JSON text, to show that retyping works on the tree and
  // doesn't need the decoder to have run before.
  v1::jobSpec roles = codec::Value(
      codec::Value::Object{{"Head", codec::Value::Object{{"command", "h"}, {"replicas", 1}}}});
  // Has to stop the test on failure, since Roles() is null for a value that was not retyped and
  // the next lines dereference it.
  ASSERT_TRUE(roles.TypeAsRoles());
  ASSERT_EQ(roles.Roles()->size(), 1u);
  EXPECT_EQ(roles.Roles()->at("Head").Command, "h");
  EXPECT_EQ(roles.Roles()->at("Head").Replicas, 1);

  // Key case does not matter on reading; null clears what was held.
  v1::OpenAPIJobCreateRequest r;
  // Two matches happen here at different times: JOBSPEC is found while decoding, Command not until
  // the generic value is retyped below.
  ASSERT_TRUE(codec::json::Decode(R"({"JOBSPEC":{"Command":"x"}})", r));
  ASSERT_TRUE(r.JobSpec.TypeAsSingle());
  EXPECT_EQ(r.JobSpec.Single()->Command, "x");
  ASSERT_TRUE(codec::json::Decode(R"({"jobSpec":null})", r));
  EXPECT_TRUE(r.JobSpec.IsNull());
}

// JSON has no notation for infinity, so the write must report an error instead of producing a text
// that no reader accepts.
TEST(JobCreateRequestTest, UnwritableQuantityFails) {
  v1::OpenAPIJobCreateRequest r;
  v1::OpenAPIAIJobSpec spec;
  spec.Resources =
      std::vector<v1::OpenAPIResource>{{"gpu", std::numeric_limits<double>::infinity()}};
  r.JobSpec = spec;
  EXPECT_FALSE(codec::json::Encode(r));
  // Inside a vector the request is written by the other path, the one
  // NestedRequestFallsBackToGenericJobSpec covers. The error has to come up through that one as
  // well.
  EXPECT_FALSE(codec::json::Encode(std::vector<v1::OpenAPIJobCreateRequest>{r}));
}

// The platform's answer to GetJob: keys in its own order and case, keys we do not know, lists
// and optional values left out.
constexpr const char* kJobDetailAnswer = R"({
  "requestID": "req-1", "success": true,
  "result": {
    "jobId": "pytorchjob-7f3a", "name": "train-llm", "resourcePoolId": "cce-pool1",
    "command": "python train.py && sleep 1",
    "createdAt": "2024-05-01T08:30:00Z", "runningAt": "yesterday",
    "scheduledAt": "2024-05-01T08:30:05.5+08:00", "finishedAt": "",
    "datasources": [{"id": "fs-1", "type": "tzq", "sourcePath": "/data",
                     "mountPath": "/mnt/data", "name": "corpus",
                     "options": {"sizeLimit": 0, "readOnly": false, "fsType": "x"}}],
    "enableFaultTolerance": true, "customFaultTolerancePattern": ["CUDA error"],
    "labels": [{"key": "team", "value": "nlp"}], "priority": "normal", "queue": "q-default",
    "status": "Running", "image": "registry.example/ai/pytorch:2.1",
    "resources": [{"name": "gpu.a800", "quantity": 8.0}], "enableRDMA": true,
    "privileged": null, "replicas": 2, "jobFramework": "PyTorchJob", "queueingSequence": 4,
    "K8SUID": "3b0c9a1e-1111-4c2d-9e0f-2a2b2c2d2e2f", "k8sNamespace": "default",
    "faultToleranceArgs": "--max-restarts=3",
    "advancedSettings": {"redisInstanceId": "zqv-1", "redisPassword": "redis-pw"},
    "idleTask": false, "tasks": [{"x": 1}],
    "podList": {"listMeta": {"totalItems": 1}, "pods": [{
      "podIP": "10.0.3.17", "nodeName": "node-a",
      "objectMeta": {"creationTimestamp": "2024-05-01T08:30:06Z", "annotations": null,
                     "labels": {"replica-type": "master", "replica-index": "0"},
                     "name": "pytorchjob-7f3a-master-0", "namespace": "default",
                     "ownerReferences": [{"apiVersion": "training.example/v1",
                                          "kind": "PyTorchJob", "name": "pytorchjob-7f3a",
                                          "uid": "3b0c9a1e-1111-4c2d-9e0f-2a2b2c2d2e2f",
                                          "controller": true}]},
      "podStatus": {"podPhase": "Running", "status": "Running"},
      "replicaType": "master", "restartCount": 0, "finishedAt": "", "reason": ""}]},
    "portConfigs": null
  }
})";

// Decodes the platform's own ordering, writes it in the record's ordering and compares with the
// file. Decoding that file and writing it again must give the same text, so nothing the record
// writes is lost on a second pass.
TEST(JobDetailTest, GoldenFileWrittenAndReadBack) {
  const std::string golden = Fixture("job_detail.json");

  v1::OpenAPIGetJobResponse answer;
  ASSERT_TRUE(codec::json::Decode(kJobDetailAnswer, answer));
  // The job's fields sit in a nested member here, although in the JSON they stand beside podList
  // directly under "result". The reference points into answer, which must outlive it.
  const auto& job = answer.Result.OpenAPIGetJobResponseResult;
  // The answer spells this key requestID and the next one K8SUID; both land in their fields
  // because key case is ignored on reading.
  EXPECT_EQ(answer.RequestId, "req-1");
  EXPECT_EQ(job.K8sUID, "3b0c9a1e-1111-4c2d-9e0f-2a2b2c2d2e2f");
  EXPECT_EQ(job.RunningAt, "yesterday");  // times are texts: passed on, never judged
  ASSERT_TRUE(answer.Result.PodList.has_value());
  EXPECT_EQ(answer.Result.PodList->Pods.at(0).PodIP, "10.0.3.17");
  // The answer does send portConfigs, but as null, and that reads as not set.
  EXPECT_FALSE(answer.Result.PortConfigs.has_value());

  auto written = codec::json::EncodeIndented(answer);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, golden);

  v1::OpenAPIGetJobResponse back;
  ASSERT_TRUE(codec::json::Decode(golden, back));
  EXPECT_EQ(codec::json::EncodeIndented(back).value_or("?"), golden);
}

// YAML differs from JSON in two ways that a reader of the output depends on: names are in small
// letters throughout, and the nested job member gets a level of its own instead of being merged
// into the result.
TEST(JobDetailTest, YamlNestsTheJobUnderItsTypeName) {
  v1::OpenAPIGetJobResponse answer;
  ASSERT_TRUE(codec::json::Decode(kJobDetailAnswer, answer));
  auto yaml = codec::yaml::Encode(answer.Result);
  ASSERT_TRUE(yaml);
  // rfind with start position 0 can match just at the beginning, so this checks that the text
  // starts with the job and its id.
  EXPECT_EQ(yaml->rfind("openapigetjobresponseresult:\n    jobid: pytorchjob-7f3a\n", 0), 0u)
      << *yaml;
  EXPECT_NE(yaml->find("\n        - podip: "), std::string::npos) << *yaml;
  // The four spaces place the key inside the job. In the next check the name directly follows the
  // newline, which places portconfigs beside the job rather than in it.
  EXPECT_NE(yaml->find("\n    k8suid: 3b0c9a1e"), std::string::npos);
  EXPECT_NE(yaml->find("\nportconfigs: null\n"), std::string::npos);

  // A record that was never filled shows how the unset kinds differ in YAML: a list prints as [],
  // while the pod list structure prints as null.
  v1::OpenAPIGetJobDetailResponseResult empty;
  auto bare = codec::yaml::Encode(empty);
  ASSERT_TRUE(bare);
  EXPECT_NE(bare->find("\n    envs: []\n"), std::string::npos) << *bare;
  EXPECT_NE(bare->find("\npodlist: null\n"), std::string::npos) << *bare;
}

// The job's lists that a copy of the job sends again keep apart a list the platform sent
// empty from one it did not send. Printed as YAML, both are the empty list.
TEST(JobDetailTest, ListsTellSentEmptyFromNotSent) {
  v1::OpenAPIGetJobResponseResult job;
  // Covers three states at once: sent empty, sent as null, and sent with an element that lacks a
  // field.
  ASSERT_TRUE(
      codec::json::Decode(R"({"labels":[],"envs":null,"resources":[{"name":"cpu"}]})", job));
  ASSERT_TRUE(job.Labels.has_value());
  EXPECT_TRUE(job.Labels->empty());
  EXPECT_FALSE(job.Envs.has_value());
  ASSERT_TRUE(job.Resources.has_value());
  EXPECT_EQ(job.Resources->at(0).Name, "cpu");
  const auto json = codec::json::Encode(job);
  ASSERT_TRUE(json);
  EXPECT_NE(json->find(R"("labels":[],)"), std::string::npos) << *json;
  EXPECT_NE(json->find(R"("envs":null,)"), std::string::npos) << *json;
  // The element arrived without a quantity; it is written with the default 0, so the key appears
  // although it was not sent.
  EXPECT_NE(json->find(R"("resources":[{"name":"cpu","quantity":0}],)"), std::string::npos);

  // A later null clears what an earlier key filled; a missing key leaves it.
  ASSERT_TRUE(codec::json::Decode(R"({"resources":null})", job));
  // Decoding into a record that already holds data merges: resources was named and is cleared,
  // labels was not named and keeps its empty list. Code that wants no leftovers must start from a
  // new record.
  EXPECT_FALSE(job.Resources.has_value());
  EXPECT_TRUE(job.Labels.has_value());

  const auto yaml = codec::yaml::Encode(job);
  ASSERT_TRUE(yaml);
  // By now labels is present but empty while resources and envs are unset, yet all three print
  // alike. The difference can't be recovered from YAML, so it has to be taken from the record or
  // its JSON. The names start at the line's beginning because the job is encoded on its own here.
  for (const char* line : {"\nlabels: []\n", "\nresources: []\n", "\nenvs: []\n"}) {
    EXPECT_NE(yaml->find(line), std::string::npos) << line << *yaml;
  }
}

TEST(JobAnswersTest, Decoding) {
  // Each answer is read into a fresh record; want is the record written back compactly, or
  // the reading error's kind.
  using Kind = codec::json::DecodeError::Kind;
  struct Case {
    const char* name;
    // Hides the record type behind one signature, so that answers of many different types fit in a
    // single table.
    std::function<util::Result<std::string>(std::string_view)> read;
    const char* answer;
    std::string want;
    // When set, the read must fail with this kind and want is ignored; when empty, the read must
    // succeed and give want.
    std::optional<Kind> error;
  };
  // Makes a reader that owns a copy of the given record. The lambda is mutable because decoding
  // writes into that copy. Each reader is called once; a second call would merge into what the
  // first one left.
  auto as = [](auto record) {
    return [record](std::string_view text) mutable -> util::Result<std::string> {
      if (auto st = codec::json::Decode(text, record); !st) {
        // Hands the decoding error on unchanged, so that the loop can still find the DecodeError
        // and its kind in it.
        return std::unexpected(st.error());
      }
      return codec::json::Encode(record);
    };
  };
  // The expected texts follow the record's field order, not the answer's: the upload credentials
  // arrive with ak first and are written with filePath first. Missing and null results both give a
  // result with empty texts. Among the failures, 4294967296 is 2 to the power of 32, one more than
  // the largest unsigned 32-bit number, and 1.5 is refused rather than cut to 1. An empty body and
  // a body that is not JSON have kinds of their own.
  const Case cases[] = {
      {"missing result",
       as(v1::OpenAPIJobCreateResponse{}),
       R"({"requestId":"r1"})",
       R"({"requestId":"r1","result":{"jobId":"","jobName":""}})",
       {}},
      {"null result",
       as(v1::OpenAPIJobDeleteResponse{}),
       R"({"requestId":"r1","result":null})",
       R"({"requestId":"r1","result":{"jobId":"","jobName":""}})",
       {}},
      {"keys in any case",
       as(v1::OpenAPIJobStopResponse{}),
       R"({"RequestID":"r2","RESULT":{"JobId":"j2"}})",
       R"({"requestId":"r2","result":{"jobId":"j2"}})",
       {}},
      {"unknown keys skipped",
       as(v1::OpenAPIJobUpdateResponse{}),
       R"({"code":0,"result":{"jobId":"j3","extra":{"a":[1,2]}},"requestId":"r3"})",
       R"({"requestId":"r3","result":{"jobId":"j3"}})",
       {}},
      {"web terminal key with capital W",
       as(v1::GetWebShellURLResponse{}),
       R"({"requestId":"r4","result":{"WebTerminalUrl":"wss://t.example/ws?token=x"}})",
       R"({"requestId":"r4","result":{"WebTerminalUrl":"wss://t.example/ws?token=x"}})",
       {}},
      {"metric samples kept as sent",
       as(v1::GetTaskMetricsResponse{}),
       R"({"result":{"jobId":"j","podMetrics":[{"podName":"p","metrics":[{"time":1714552200,)"
       R"("value":"0.75"},{"time":"t","value":null}]}]}})",
       R"({"requestId":"","result":{"jobId":"j","podMetrics":[{"podName":"p","metrics":[)"
       R"({"time":1714552200,"value":"0.75"},{"time":"t","value":null}]}]}})",
       {}},
      {"events without request id",
       as(v1::GetJobEventsResponse{}),
       R"({"events":[{"reason":"Scheduled","message":"ok","firstTimestamp":"not a time",)"
       R"("count":2,"type":"Normal"}],"total":1})",
       R"({"events":[{"reason":"Scheduled","message":"ok","firstTimestamp":"not a time",)"
       R"("lastTimestamp":"","count":2,"type":"Normal"}],"total":1})",
       {}},
      {"node names under nodeName",
       as(v1::JobNodesListResponse{}),
       R"({"requestId":"r","result":{"jobId":"j","nodeName":["n1","n2"]}})",
       R"({"requestId":"r","result":{"jobId":"j","nodeName":["n1","n2"]}})",
       {}},
      {"upload credentials",
       as(v1::FileUploaderResponse{}),
       R"({"requestId":"r","result":{"ak":"QUs=","sk":"U0s=","bucket":"Yg==","endpoint":"ZQ==",)"
       R"("fileID":"f","token":"t","filePath":"p"}})",
       R"({"requestId":"r","result":{"filePath":"p","token":"t","fileID":"f","ak":"QUs=",)"
       R"("sk":"U0s=","bucket":"Yg==","endpoint":"ZQ=="}})",
       {}},
      {"pod log page",
       as(v1::GetPodLogResponse{}),
       R"({"requestId":"r","result":{"jobId":"j","podName":"p","logs":["a","b"],"nextMarker":"m"}})",
       R"({"requestId":"r","result":{"jobId":"j","podName":"p","logs":["a","b"],"nextMarker":"m"}})",
       {}},
      {"a time that is not text", as(v1::OpenAPIGetJobResponse{}),
       R"({"result":{"createdAt":1714552200}})", "", Kind::Type},
      {"replicas out of 32-bit range", as(v1::OpenAPIJobListResponse{}),
       R"({"result":{"jobs":[{"replicas":4294967296}]}})", "", Kind::Type},
      {"fractional count", as(v1::GetPodEventsResponse{}), R"({"events":[{"count":1.5}]})", "",
       Kind::Type},
      {"empty body", as(v1::OpenAPIJobListResponse{}), "", "", Kind::EndOfInput},
      {"not JSON", as(v1::OpenAPIJobListResponse{}), "<html>", "", Kind::Syntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.read(c.answer);
    if (c.error) {
      ASSERT_FALSE(got);
      // As() gives null when the error is of another type, so it is checked before the kind is
      // read.
      const auto* detail = got.error().As<codec::json::DecodeError>();
      ASSERT_NE(detail, nullptr) << got.error().message();
      EXPECT_EQ(detail->kind, *c.error) << got.error().message();
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    }
  }

  // A wrong kind fails the reading, but the other fields are still filled.
  v1::OpenAPIJobListResponse list;
  // "total" is sent as the text "3" where a number is expected. The keys after it, jobs and
  // pageNo, are still read, so the reader notes the mismatch and goes on.
  auto st = codec::json::Decode(
      R"({"requestId":"r","result":{"total":"3","jobs":[{"jobId":"a"}],"pageNo":2}})", list);
  // The status is the one sign of trouble, as the record looks well filled afterwards. Callers
  // have to test it before using the fields.
  EXPECT_FALSE(st);
  EXPECT_EQ(list.RequestId, "r");
  // Stops the test if the list is empty, since indexing its first element would then be undefined.
  ASSERT_EQ(list.Result.Jobs.size(), 1u);
  EXPECT_EQ(list.Result.Jobs[0].JobID, "a");
  EXPECT_EQ(list.Result.PageNo, 2);
}
