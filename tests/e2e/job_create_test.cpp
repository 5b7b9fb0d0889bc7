// `vokt job create` with the built binary against a recording platform fake (and an object
// storage fake for --local-code): flags, description files, overrides and batches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "e2e/code_upload_support.hpp"
#include "support/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::RecordedRequest;
using testsupport::Sandbox;

// Drives the built binary as a child process in a sandboxed home and judges it by its exit status,
// its printed text and the HTTP requests that two fakes recorded. A test writes its description
// files, Run starts the binary, the platform fake hands out upload credentials and answers
// creates, and the storage fake takes the archive. Creates then picks the job requests out of the
// platform's record, and Body parses them. Recorded requests pile up for the whole test, so loops
// that expect one create per case clear the platform first. The job id is the one value that a
// test and the server's threads share, under a lock.
constexpr const char* kImageConfig = R"("imageConfig":{"username":"","password":""})";
// A code source with each key present and empty. Requests without code still carry the whole
// object, so tests compare against this rather than against a missing key or null.
constexpr const char* kEmptyCode =
    R"({"filePath":"","mountPath":"","id":"","kvqObjectName":"","kvqTemporaryToken":"","kvqEndpoint":"","kvqBucket":""})";

// Each test gets a fresh fixture, so files, recorded requests and the job id do not leak from one
// test to the next.
class JobCreate : public ::testing::Test {
 protected:
  // The profile written here supplies what the flags leave out: queue q1, user profuser and a
  // default pool. Expected queries throughout the tests rest on these values, so changing one here
  // changes many expectations.
  void SetUp() override {
    sb_.PointEverythingAt(platform_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\nvoktusername: profuser\n");
    // Credentials go out before the lock is taken, since they do not use the job id; they name the
    // storage fake's address, which is how an upload ends up there. Any other path gets the create
    // answer. The id is pasted into the JSON as it stands, so a test must not choose one that
    // needs escaping, such as one with a quote.
    platform_.SetHandler([this](const RecordedRequest& req) {
      if (req.rawPath == "/api/v1/aijobs/cluster/ai/uploadCode") {
        return FakeResponse::Json(200, e2e_code::CredentialsBody(storage_.HostPort()));
      }
      std::lock_guard<std::mutex> lock(mu_);
      return FakeResponse::Json(
          200, R"({"requestId":"r1","result":{"jobId":")" + jobID_ + R"(","jobName":"n"}})");
    });
    // The ETag value carries its own double quotes, as HTTP writes entity tags.
    storage_.SetDefault(FakeResponse::Status(200).WithHeader("ETag", "\"e\""));
    storage_.ActAsStorage();
    // The directory has to exist before the first run, which uses it for temporary files. Tests
    // that upload code later check that it is empty again.
    fs::create_directories(tmp_);
  }
  // Gives the program a temporary directory of its own inside the sandbox, so that an archive left
  // behind shows up there and is not lost among the machine's other temporary files.
  testsupport::RunResult Run(std::vector<std::string> args) {
    return e2e_code::RunWithTmpDir(sb_, tmp_, std::move(args));
  }
  // Matches method and exact path, so credential requests, which go to a longer path under the
  // same prefix, are left out. The order is that of the record; tests that run the program twice
  // rely on it to tell the two creates apart.
  std::vector<RecordedRequest> Creates() const {
    std::vector<RecordedRequest> out;
    for (auto& r : platform_.Requests()) {
      if (r.method == "POST" && r.rawPath == "/api/v1/aijobs") out.push_back(r);
    }
    return out;
  }
  // Parsing drops key order and spacing, so comparisons through this check content only. A body
  // that is not JSON throws, which fails the test.
  static json Body(const RecordedRequest& r) { return json::parse(r.body); }
  // The job id the platform answers with, read by the handler on a connection's thread. The lock
  // orders the test's write before that read, which otherwise only the program run in between
  // orders, out of this process's sight.
  void AnswerJobID(std::string id) {
    std::lock_guard<std::mutex> lock(mu_);
    jobID_ = std::move(id);
  }

  // Guards jobID_ alone. Both are declared before platform_, so they are destroyed after it and
  // outlast the server whose handler uses them.
  std::mutex mu_;
  std::string jobID_ = "job-1";
  FakeServer platform_;
  FakeServer storage_;
  Sandbox sb_;
  // Initialised from sb_, so it must stay declared after it: members are set up in the order of
  // their declaration.
  fs::path tmp_ = sb_.root() / "tmp";
};

// The one test that compares a whole body as text. It pins what a parsed comparison would let
// through: key order, spacing and the way numbers are written.
TEST_F(JobCreate, FlagsGiveTheExactRequest) {
  // The platform's id comes wrapped, with another word before the real one. The expected output
  // names only `job-1`, so the wrapping has to be gone before printing.
  AnswerJobID("&{abc job-1}");
  // Several flags carry an edge case. `A=1=x,noequals` splits at the comma, then at the first `=`:
  // A gets `1=x`, and `noequals` is dropped. B was given first, yet A leads in the request, so
  // envs come out sorted by name. The label `team` is given twice and the later value, cv, wins.
  // The trailing positional argument is ignored.
  auto r = Run({"job",
                "create",
                "--name",
                "j1",
                "--command",
                "python train.py",
                "--image",
                "img:1",
                "--gpu",
                "a100=2",
                "--env",
                "B=2",
                "--env",
                "A=1=x,noequals",
                "--label",
                "team=ml",
                "--label",
                "team=cv",
                "--replicas",
                "3",
                "--ds-type",
                "dataset",
                "--ds-id",
                "d1",
                "--ds-mountpath",
                "/data",
                "--metrics-port",
                "9000",
                "--code-url",
                "vokt/tempfile/1/1.zip",
                "--retention-period",
                "1d",
                "-u",
                "bob",
                "extra-positional"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "job.PyTorchJob job-1 created\n");
  auto creates = Creates();
  ASSERT_EQ(creates.size(), 1u);
  const auto& req = creates[0];
  // The whole map is compared, so an extra parameter fails too. The queue comes from the profile,
  // while `-u bob` takes precedence over the profile's user.
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{
                {"resourcePoolId", "vokt-serverless"}, {"queueID", "q1"}, {"username", "bob"}}));
  // kImageConfig is spliced in as text, so its own key order counts here. Values no flag gave are
  // expected as well: mount path `/workspace`, metrics path `/metrics`, priority normal and
  // visibleScope 1. Unset alert and affinity settings go out as null, not as missing keys.
  EXPECT_EQ(
      req.body,
      std::string(R"({"name":"j1","queue":"q1","jobFramework":"PyTorchJob","jobSpec":{)") +
          R"("command":"python train.py","image":"img:1",)" + kImageConfig +
          R"(,"replicas":3,"resources":[{"name":"a100","quantity":2}],)"
          R"("envs":[{"name":"A","value":"1=x"},{"name":"B","value":"2"}],)"
          R"("enableRDMA":false,"hostNetwork":false,"privileged":false},)"
          R"("visibleScope":1,"faultTolerance":false,"labels":[{"key":"team","value":"cv"}],)"
          R"("priority":"normal","datasources":[{"id":"d1","type":"dataset","mountPath":"/data",)"
          R"("name":"","options":{"sizeLimit":0,"medium":"","readOnly":false,)"
          R"("nwdInstanceId":"","nwdMountPoint":"","datasetVersion":""}}],)"
          R"("faultToleranceArgs":"","codeSource":{"filePath":"vokt/tempfile/1/1.zip",)"
          R"("mountPath":"/workspace","id":"","kvqObjectName":"","kvqTemporaryToken":"",)"
          R"("kvqEndpoint":"","kvqBucket":""},"alertConfig":null,"enableHvnq":false,)"
          R"("logCollectionFilePatterns":null,"requiredNodeAffinity":null,)"
          R"("preferredNodeAffinity":null,"runningTimeoutStopTimeUnit":"",)"
          R"("retentionPeriod":"1d","portConfigs":{"portConfig":[{"containerPort":9000,)"
          R"("usage":"Metrics","path":"/metrics"}]},"idleTask":false})");
  // A right body is not enough: the same request must also carry a signature that holds for the
  // test key pair.
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey).Verify(req));
}

// Worker lists pair up by position: worker-a gets 2 replicas and a100=1, Worker-b gets 3 replicas
// and the empty entry after the comma, hence no resources. That trailing comma matters, because
// lists of different lengths are refused. Names keep their case, and `--gpu` reaches the head
// only.
TEST_F(JobCreate, RayFromFlagsBuildsTheRoleMap) {
  auto r = Run({"job",
                "create",
                "--framework",
                "ray",
                "--name",
                "r1",
                "--command",
                "run",
                "--image",
                "ray:2",
                "--gpu",
                "h=1",
                "--worker-name",
                "worker-a,Worker-b",
                "--worker-replicas",
                "2,3",
                "--worker-gpu",
                "a100=1,",
                "--runtime-env",
                R"({"pip":["x"]})",
                "--host-network=false",
                "--privileged"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "job.RayJob job-1 created\n");
  auto creates = Creates();
  ASSERT_EQ(creates.size(), 1u);
  const json body = Body(creates[0]);
  EXPECT_EQ(body["jobFramework"], "RayJob");
  // The runtime environment travels as a string that contains JSON, not as a nested object, so its
  // inner quotes are escaped once more.
  EXPECT_EQ(body["advancedSettings"], json::parse(R"({"runtimeEnv":"{\"pip\":[\"x\"]}"})"));
  // Comparing the whole map catches an extra role as well as a wrong one. Command, image and
  // `--privileged` reach all three roles, while `--host-network=false` leaves no hostNetwork key
  // in any of them.
  const json want = json::parse(std::string(R"({
    "Head": {"command":"run","image":"ray:2",)") +
                                kImageConfig + R"(,"replicas":1,
             "resources":[{"name":"h","quantity":1}],"envs":[],"enableRDMA":false,"privileged":true},
    "Worker-b": {"command":"run","image":"ray:2",)" +
                                kImageConfig + R"(,"replicas":3,
             "resources":[],"envs":[],"enableRDMA":false,"privileged":true},
    "worker-a": {"command":"run","image":"ray:2",)" +
                                kImageConfig + R"(,"replicas":2,
             "resources":[{"name":"a100","quantity":1}],"envs":[],"enableRDMA":false,"privileged":true}})");
  EXPECT_EQ(body["jobSpec"], want);
  // Without a code URL the code source stays empty, and the ordinary road's keys stay unset.
  EXPECT_EQ(body["codeSource"], json::parse(kEmptyCode));
  EXPECT_FALSE(body.contains("faultToleranceArgs"));
  EXPECT_FALSE(body.contains("portConfigs"));
  // The creator comes from the profile when --username is empty.
  EXPECT_EQ(creates[0].QueryParams()["username"], "profuser");
}

// One table covers an ordinary YAML file, a Ray YAML file and a JSON request, because each fills
// in and drops different keys. Bodies are compared whole, so a key that leaks through from the
// file fails the case just as a missing one does.
TEST_F(JobCreate, DescriptionFilesBecomeRequests) {
  // Some keys change on the way: `pytorch` becomes PyTorchJob, `rdma` becomes enableRDMA, an
  // option `path` becomes hostPath, and an alert item shrinks to its expression. `unknownKey` and
  // `tzqPath` do not reach the request. The file's code path gives way to `--code-url`, but its
  // mount path `/code` stays.
  sb_.WriteFile("job.yaml", R"(name: y1
jobFramework: pytorch
queue: fileq
priority: high
jobSpec:
  command: python a.py
  image: img
  replicas: 2
  envs: [{name: E, value: "1"}]
  resources: [{name: gpu, quantity: 8}]
  rdma: true
  unknownKey: 1
labels: [{key: k, value: v}]
datasources:
  - type: hostpath
    name: ds
    mountPath: /m
    options: {path: /host, tzqPath: /t, nwdInstanceId: n1}
faultToleranceConfig: {enabledHangDetection: true, faultToleranceLimit: 3}
alertConfig: {plixoInstanceId: pi, alertItems: [{expr: up == 0}], severity: P1}
codeSource: {filePath: ignored, mountPath: /code}
portConfigs: {portConfig: [{containerPort: 8080}]}
visibleScope: 0
username: alice
retentionPeriod: 2h
)");
  // The top-level command is handed to each role and beats the one written under `master`, which
  // is why that one reads `ignored`. The role `master` is sent as Head, while worker-a keeps its
  // name.
  sb_.WriteFile("ray.yaml", R"(name: ray1
jobFramework: Ray
command: python main.py
jobSpec:
  master: {image: "ray:1", replicas: 1, command: ignored}
  worker-a: {image: "ray:1", replicas: 2, resources: [{name: a100, quantity: 1}]}
advancedSettings: {runtimeEnv: '{"a":1}', submitterBackoffLimit: 2}
username: rayuser
)");
  // `JOBFRAMEWORK` tests that keys match whatever their case. The unknown keys sit at two depths,
  // `unknownTop` and `extra`, and both must be dropped without an error.
  sb_.WriteFile("job.json", R"({"name":"js","JOBFRAMEWORK":"pytorch",
    "jobSpec":{"command":"c","image":"i","replicas":1,"extra":1},
    "codeSource":{"filePath":"f","mountPath":"/m","id":"cid","kvqBucket":"b"},
    "portConfigs":{"portConfig":[{"containerPort":1}]},"unknownTop":true})");

  // The stretch that the three Ray roles have in common; it ends without a comma, so the text that
  // follows each use supplies one.
  const std::string spec = std::string(R"("command":"python main.py",)") + kImageConfig;
  // The query is held as a full map so that absence can be checked: the p9 case lists no queueID,
  // and a request that sent one would fail.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;
    std::map<std::string, std::string> query;
  };
  // Unset lists are null here, where the flag road sends empty arrays. In the Ray case,
  // `--worker-replicas 3` does not touch worker-a, which keeps its 2; it makes a separate role
  // named Worker, with the shared command and the overriding image but no hostNetwork key. A
  // partly written faultToleranceConfig comes out completed, with a timeout of 0 and one empty
  // pattern.
  const Case cases[] = {
      {"ordinary yaml with a code URL; the file's queue wins over -q",
       {"job", "create", "-f", "job.yaml", "--code-url", "vokt/x.zip", "-q", "q2"},
       std::string(R"({"name":"y1","queue":"fileq","jobFramework":"PyTorchJob",
        "jobSpec":{"command":"python a.py","image":"img",)") +
           kImageConfig + R"(,"replicas":2,
          "resources":[{"name":"gpu","quantity":8}],"envs":[{"name":"E","value":"1"}],
          "enableRDMA":true,"hostNetwork":false},
        "visibleScope":0,"faultTolerance":false,"labels":[{"key":"k","value":"v"}],"priority":"high",
        "datasources":[{"id":"","type":"hostpath","mountPath":"/m","name":"ds","options":{
          "sizeLimit":0,"medium":"","hostPath":"/host","readOnly":false,"nwdInstanceId":"n1",
          "nwdMountPoint":"","datasetVersion":""}}],
        "faultToleranceConfig":{"enabledHangDetection":true,"hangDetectionTimeoutMinutes":0,
          "faultToleranceLimit":3,"customFaultTolerancePattern":[""]},
        "codeSource":{"filePath":"vokt/x.zip","mountPath":"/code","id":"","kvqObjectName":"",
          "kvqTemporaryToken":"","kvqEndpoint":"","kvqBucket":""},
        "alertConfig":{"alertIds":null,"instanceId":"pi","alertName":"","alertItems":["up == 0"],
          "for":"","description":"","notifyRuleId":"","severity":"P1"},
        "enableHvnq":false,"logCollectionFilePatterns":null,"requiredNodeAffinity":null,
        "preferredNodeAffinity":null,"runningTimeoutStopTimeUnit":"","retentionPeriod":"2h",
        "portConfigs":{"portConfig":[{"containerPort":8080,"usage":"","path":"/metrics"}]},
        "idleTask":false})",
       {{"resourcePoolId", "vokt-serverless"}, {"queueID", "fileq"}, {"username", "alice"}}},
      {"ray yaml with overrides: the image reaches every role, a Worker role is made",
       {"job", "create", "-f", "ray.yaml", "--worker-replicas", "3", "--image", "ray:2"},
       std::string(R"({"name":"ray1","queue":"q1","jobFramework":"RayJob","jobSpec":{
          "Head":{)") +
           spec + R"(,"image":"ray:2","replicas":1,"resources":null,"envs":null,
                  "enableRDMA":false,"hostNetwork":false},
          "Worker":{)" +
           spec + R"(,"image":"ray:2","replicas":3,"resources":null,"envs":null,
                  "enableRDMA":false},
          "worker-a":{)" +
           spec + R"(,"image":"ray:2","replicas":2,
                  "resources":[{"name":"a100","quantity":1}],"envs":null,"enableRDMA":false,
                  "hostNetwork":false}},
        "advancedSettings":{"runtimeEnv":"{\"a\":1}","submitterBackoffLimit":2},
        "faultTolerance":false,"labels":null,"datasources":null,"codeSource":)" +
           kEmptyCode + R"(,
        "alertConfig":null,"enableHvnq":false,"logCollectionFilePatterns":null,
        "requiredNodeAffinity":null,"preferredNodeAffinity":null,"runningTimeoutStopTimeUnit":"",
        "retentionPeriod":"","idleTask":false})",
       {{"resourcePoolId", "vokt-serverless"}, {"queueID", "q1"}, {"username", "rayuser"}}},
      {"json request: keys in any case, the code source kept whole",
       {"job", "create", "-f", "job.json", "-p", "p9", "-u", ""},
       std::string(R"({"name":"js","queue":"q1","jobFramework":"PyTorchJob",
        "jobSpec":{"command":"c","image":"i",)") +
           kImageConfig + R"(,"replicas":1,
          "resources":null,"envs":null,"enableRDMA":false},
        "faultTolerance":false,"labels":null,"datasources":null,
        "codeSource":{"filePath":"f","mountPath":"/m","id":"cid","kvqObjectName":"",
          "kvqTemporaryToken":"","kvqEndpoint":"","kvqBucket":"b"},
        "alertConfig":null,"enableHvnq":false,"logCollectionFilePatterns":null,
        "requiredNodeAffinity":null,"preferredNodeAffinity":null,"runningTimeoutStopTimeUnit":"",
        "retentionPeriod":"","portConfigs":{"portConfig":[{"containerPort":1,"usage":"","path":"/metrics"}]},
        "idleTask":false})",
       // A written empty --username falls back to the profile; p9 is no special pool.
       {{"resourcePoolId", "p9"}, {"username", "profuser"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the earlier cases' requests, or the check for exactly one create would fail from the
    // second case on. SetUp's handler has to keep answering after this.
    platform_.Clear();
    auto r = Run(c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Successfully created job job-1\n");
    auto creates = Creates();
    // Asserted rather than expected, since the next lines index the first element.
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(Body(creates[0]), json::parse(c.body));
    EXPECT_EQ(creates[0].QueryParams(), c.query);
  }
}

// Keys written in a mapping must win over merged ones wherever the `<<` stands. The head merges
// first and then sets replicas to 1 over the anchor's 9; the worker sets 2 before its merge and
// must still keep it.
TEST_F(JobCreate, DescriptionFilesMergeAnchoredMappings) {
  // One spec shared by the roles of a Ray file, and the envs of an ordinary one.
  sb_.WriteFile("ray.yaml", R"(name: merged
jobFramework: Ray
x-role: &role
  image: "ray:1"
  command: python main.py
  resources: [{name: a100, quantity: 1}]
  replicas: 9
jobSpec:
  head:
    <<: *role
    replicas: 1
  worker:
    replicas: 2
    <<: *role
    image: "ray:worker"
)");
  // Covers the other forms of merging: from a mapping written in place, and inside a list, where
  // the first env is the plain alias and the second takes its name from the anchor but replaces
  // the value.
  sb_.WriteFile("job.yaml", R"(x-env: &env {name: E, value: "1"}
name: y
jobSpec:
  <<: {image: img, command: run}
  replicas: 2
  envs: [*env, {<<: *env, value: "2"}]
)");
  auto ray = Run({"job", "create", "-f", "ray.yaml"});
  ASSERT_EQ(ray.status, 0) << ray.out;
  auto job = Run({"job", "create", "-f", "job.yaml"});
  ASSERT_EQ(job.status, 0) << job.out;
  auto creates = Creates();
  // Nothing is cleared between the two runs, and the first has ended before the second starts, so
  // index 0 is the Ray job and index 1 the ordinary one.
  ASSERT_EQ(creates.size(), 2u);
  const json roles = Body(creates[0])["jobSpec"];
  EXPECT_EQ(roles["Head"]["image"], "ray:1");
  EXPECT_EQ(roles["Head"]["replicas"], 1);
  EXPECT_EQ(roles["Head"]["command"], "python main.py");
  // The worker role keeps its lower-case spelling, while `head` has become Head.
  EXPECT_EQ(roles["worker"]["image"], "ray:worker");
  EXPECT_EQ(roles["worker"]["replicas"], 2);
  EXPECT_EQ(roles["worker"]["resources"], json::parse(R"([{"name":"a100","quantity":1}])"));
  // The merge key itself must leave no trace in how the spec is read: image and command come from
  // the merged mapping, replicas from the spec's own line.
  const json spec = Body(creates[1])["jobSpec"];
  EXPECT_EQ(spec["image"], "img");
  EXPECT_EQ(spec["command"], "run");
  EXPECT_EQ(spec["replicas"], 2);
  EXPECT_EQ(spec["envs"], json::parse(R"([{"name":"E","value":"1"},{"name":"E","value":"2"}])"));
}

// Separates a flag that was written from one that merely has a default. Replicas and privileged
// have no flag here and must keep the file's 4 and true, while a written flag wins even when its
// value equals the default.
TEST_F(JobCreate, OverridesActOnlyWhenWritten) {
  // Each value differs from what the flags below give or from what an unset flag would leave, so
  // an override that acts without being written shows up.
  sb_.WriteFile("job.yaml",
                "name: y1\npriority: high\njobFramework: tensorflow\njobSpec:\n"
                "  command: a\n  image: img\n  replicas: 4\n  resources: [{name: g, quantity: 2}]\n"
                "  privileged: true\nidleTask: true\n");
  sb_.WriteFile("script.sh", "echo hi\n");
  auto r = Run({"job", "create", "-f", "job.yaml", "--priority", "normal", "--gpu", "g=abc",
                "--script-file", "script.sh", "--idle-task=false", "--metrics-path", "/m",
                "--metrics-port", "2333", "--local-code", "."});
  ASSERT_EQ(r.status, 0) << r.out;
  // The code is uploaded first (queue from the profile, the pool resolved), then the job made.
  ASSERT_EQ(storage_.RequestCount(), 1u);
  // Cutting the bucket prefix off the upload's path leaves the archive key. The same key is then
  // expected in the printed line and in the job's code source, which ties the upload to the job.
  const std::string key =
      storage_.LastRequest().rawPath.substr(std::string("/code-bucket/").size());
  EXPECT_TRUE(e2e_code::IsArchiveKey(key)) << key;
  EXPECT_EQ(r.out, "Code uploaded successfully: " + key + "\nSuccessfully created job job-1\n");
  auto creates = Creates();
  ASSERT_EQ(creates.size(), 1u);
  const json b = Body(creates[0]);
  EXPECT_EQ(b["priority"], "normal");  // written, although it is the default
  EXPECT_EQ(b["jobFramework"], "TensorFlowJob");
  // The script's text replaces the file's command `a` unchanged, with its final newline.
  EXPECT_EQ(b["jobSpec"]["command"], "echo hi\n");
  EXPECT_EQ(b["jobSpec"]["replicas"], 4);
  EXPECT_EQ(b["jobSpec"]["privileged"], true);
  // A GPU list that does not parse leaves the file's resources alone.
  EXPECT_EQ(b["jobSpec"]["resources"], json::parse(R"([{"name":"g","quantity":2}])"));
  EXPECT_EQ(b["idleTask"], false);
  EXPECT_EQ(
      b["portConfigs"],
      json::parse(R"({"portConfig":[{"containerPort":2333,"usage":"Metrics","path":"/m"}]})"));
  // The file has no code source at all, so the flag supplies the path and the mount path falls
  // back to its default.
  EXPECT_EQ(b["codeSource"]["filePath"], key);
  EXPECT_EQ(b["codeSource"]["mountPath"], "/workspace");
  // The archive built for the upload must be gone once the program has ended.
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// Many cases break more than one rule, and the message shows which check comes first. The order is
// part of what is tested, so moving a check in the program can fail a case although each rule
// still holds.
TEST_F(JobCreate, RefusalsBeforeAnyJobIsSent) {
  sb_.WriteFile("nocmd.yaml", "name: a\njobSpec:\n  image: i\n");
  sb_.WriteFile("plain.yaml", "name: a\njobSpec:\n  image: i\n  command: c\n");
  // A mount path without a file path still counts as no code source, which this file needs to get
  // past the command check and reach that message.
  sb_.WriteFile("mount.yaml",
                "name: a\njobSpec:\n  image: i\n  command: c\ncodeSource:\n  mountPath: /c\n");
  // Only a worker is described, so the head's replicas stay 0 and the rule that they must be 1 is
  // what refuses the file, even with a command given by flag.
  sb_.WriteFile("nohead.yaml", "name: a\njobFramework: RayJob\njobSpec:\n  worker: {image: i}\n");
  sb_.WriteFile("badtype.yaml", "name: a\njobSpec:\n  replicas: many\n");
  sb_.WriteFile("twice.yaml", "name: a\njobSpec:\n  image: i\n  command: c\n  image: j\n");
  sb_.WriteFile("twiceray.yaml", "jobFramework: Ray\nname: a\nname: b\n");
  sb_.WriteFile("open.yaml", "jobSpec:\n  image: i\n  command: \"c\nname: a\n");
  // The length is given because a plain C string would end at the zero byte. It counts 10 bytes
  // for the first line and 32 for the second, and must be changed along with the text.
  sb_.WriteFile("nul.yaml", std::string("name: a\0b\njobSpec: {image: i, command: c}\n", 42));
  {
    // Thousands of copies of a large anchor.
    std::string bomb = "x: &s " + std::string(100000, 'x') + "\nrequiredNodeAffinity: [";
    for (int i = 0; i < 3000; ++i) bomb += i ? ", *s" : "*s";
    sb_.WriteFile("aliases.yaml", bomb + "]\njobSpec: {image: i, command: c}\n");
  }
  // The three flags that an ordinary job needs, so a case built on them is refused for what it
  // adds and not for something missing.
  const std::vector<std::string> base = {"job",       "create", "--name",  "j",
                                         "--command", "c",      "--image", "i"};
  // Works on a copy, so one case's extra flags do not reach the next.
  auto with = [&](std::vector<std::string> more) {
    auto v = base;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // On the ordinary flag road the clash of code flags is reported before the bad count `2x`; on
  // the Ray road the count comes first. For a single file the command check comes before the
  // clash. The worker lists also show how values split: `,` makes two empty entries, enough for
  // two workers, while an empty string makes none and gives the mismatch 1 vs 0.
  const Case cases[] = {
      {{"job", "create"}, "job name is required\n"},
      {{"job", "create", "--name", "j", "--image", "i"},
       "必须且只能指定 --command/-c 或 --script-file 其中之一\n"},
      {{"job", "create", "--name", "j", "--command", "c"}, "image is required\n"},
      {with({"--code-url", "u", "--local-code", "d"}),
       "cannot specify both --code-url and --local-code\n"},
      {with({"--gpu", "a=2x"}), "invalid gpu count: 2x\n"},
      // Both code flags are refused on every road, each at its own point among the other checks.
      {{"job", "create", "--name", "j", "--code-url", "u", "--local-code", "d", "--gpu", "a=2x"},
       "cannot specify both --code-url and --local-code\n"},
      {with({"--code-url", "u", "--local-code", "d", "--framework", "ray"}),
       "cannot specify both --code-url and --local-code\n"},
      {{"job", "create", "--name", "j", "--image", "i", "--code-url", "u", "--local-code", "d",
        "--framework", "Ray"},
       "必须且只能指定 --command/-c 或 --script-file 其中之一\n"},
      {with({"--code-url", "u", "--local-code", "d", "--gpu", "a=2x", "--framework", "RayJob"}),
       "invalid gpu count: 2x\n"},
      {{"job", "create", "--code-url", "u", "--local-code", "d", "-f", "plain.yaml"},
       "cannot specify both --code-url and --local-code\n"},
      {{"job", "create", "--code-url", "u", "--local-code", "d", "-f", "nocmd.yaml"},
       "command is required\n"},
      {{"job", "create", "--code-url", "u", "--local-code", "d", "-f", "plain.yaml", "-f",
        "mount.yaml"},
       "cannot specify both --code-url and --local-code\n"},
      {with({"--metrics-path", "/x"}),
       "--metrics-path 需与 --metrics-port 一起使用，或在配置文件中提供 portConfigs\n"},
      {with({"--pre-init-command", "p"}),
       "--pre-init-command 仅在 JobFramework 为 RayJob 时可用，当前框架为 PyTorchJob\n"},
      {with({"--local-code", "nowhere"}), "local code path does not exist: nowhere\n"},
      {with({"--framework", "Ray", "--host-network"}), "RayJob 不支持 --host-network\n"},
      {with({"--framework", "ray", "--worker-name", "w1,w2", "--worker-replicas", "1"}),
       "--worker-name 与 --worker-replicas 数量不一致（2 vs 1）\n"},
      {with({"--framework", "ray", "--worker-name", "worker-a,worker-a", "--worker-replicas", "1,1",
             "--worker-gpu", ","}),
       "worker 角色名重复：\"worker-a\"\n"},
      {with({"--framework", "ray", "--worker-name", "head", "--worker-replicas", "1",
             "--worker-gpu", ""}),
       "--worker-name 与 --worker-gpu 数量不一致（1 vs 0）\n"},
      {with({"--framework", "ray", "--runtime-env", "{"}),
       "--runtime-env 必须为合法 JSON 字符串: "},
      {with({"--framework", "ray", "--redis-instance-id", "r"}),
       "配置 redisInstanceId 时 redisPassword 必填\n"},
      {{"job", "create", "-f", "nocmd.yaml"}, "command is required\n"},
      {{"job", "create", "-f", "mount.yaml"},
       "code source not specified and mount path is empty, please specify --local-code or "
       "--code-url\n"},
      {{"job", "create", "-f", "nohead.yaml", "--command", "c"},
       "RayJob Head 角色的 replicas 必须为 1，当前为 0\n"},
      {{"job", "create", "-f", "badtype.yaml"}, "failed to parse yaml: "},
      {{"job", "create", "-f", "twice.yaml"},
       "failed to parse yaml: yaml: line 5: mapping key \"image\" already defined at line 3\n"},
      {{"job", "create", "-f", "twiceray.yaml"},
       "failed to parse yaml: yaml: line 3: mapping key \"name\" already defined at line 2\n"},
      {{"job", "create", "-f", "open.yaml"},
       "failed to parse yaml: yaml: line 3: found unexpected end of stream\n"},
      {{"job", "create", "-f", "nul.yaml"},
       "failed to parse yaml: yaml: line 1: control characters are not allowed\n"},
      {{"job", "create", "-f", "aliases.yaml"},
       "failed to parse yaml: yaml: line 2: document too large (aliases expand too far)\n"},
      {{"job", "create", "-f", "missing.yaml"}, "failed to read job file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    // An expected text that ends in a newline is the whole output. One that does not is only a
    // prefix, for messages whose tail is left open, such as the parser's or the system's own
    // wording.
    if (c.out.ends_with("\n")) {
      EXPECT_EQ(r.out, c.out);
    } else {
      EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    }
  }
  // Checked once after the loop, which works because nothing is cleared in between: a create or an
  // upload from any case would still be on record.
  EXPECT_TRUE(Creates().empty());
  EXPECT_EQ(storage_.RequestCount(), 0u);
}

// An integer below 64 bits is refused by a 64-bit field of either kind of file, whatever its
// float rounds to; a number beyond every float's range where no field takes it is skipped.
TEST_F(JobCreate, NumbersAtTheEdgesOfSixtyFourBits) {
  const std::string spec = "name: a\njobSpec:\n  image: i\n  command: c\n";
  struct Case {
    std::string file, text, out;
  };
  // -9223372036854775809 is one below the smallest 64-bit integer, and the nearest double is
  // exactly that smallest integer, so a check made on the float would let it in.
  // -9223372036854776832 lies halfway to the next double and also rounds back into range.
  // 9223372036854775808 is one above the largest value. In the last case the exponent is so large
  // that the number overflows a double even though a known field would take it.
  const Case refused[] = {
      {"q.yaml", spec + "  resources: [{name: gpu, quantity: -9223372036854775809}]\n",
       "failed to parse yaml: yaml: line 5: cannot unmarshal !!float `-9223372036854775809` into "
       "int64\n"},
      {"q2.yaml", spec + "  resources: [{name: gpu, quantity: -9223372036854776832}]\n",
       "failed to parse yaml: yaml: line 5: cannot unmarshal !!float `-9223372036854776832` into "
       "int64\n"},
      {"q3.yaml", spec + "  resources: [{name: gpu, quantity: 9223372036854775808}]\n",
       "failed to parse yaml: yaml: line 5: cannot unmarshal !!int `9223372036854775808` into "
       "int64\n"},
      {"ft.yaml", spec + "faultToleranceConfig: {faultToleranceLimit: -9223372036854775809}\n",
       "failed to parse yaml: yaml: line 5: cannot unmarshal !!float `-9223372036854775809` into "
       "int64\n"},
      {"ft.json",
       R"({"name":"a","jobSpec":{"image":"i","command":"c"},)"
       R"("faultToleranceConfig":{"faultToleranceLimit":-9223372036854775809}})",
       "failed to parse json file: json: cannot unmarshal number -9223372036854775809 into field "
       "OpenAPIJobFaultToleranceConfig.faultToleranceLimit of type int64\n"},
      {"ft2.json",
       R"({"name":"a","jobSpec":{"image":"i","command":"c"},)"
       R"("faultToleranceConfig":{"faultToleranceLimit":1e9223372036854775807}})",
       "failed to parse json file: invalid JSON: number overflow parsing "
       "'1e9223372036854775807'\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    sb_.WriteFile(c.file, c.text);
    auto r = Run({"job", "create", "-f", c.file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
  }
  // Must stay before the second table, whose cases do create jobs.
  EXPECT_TRUE(Creates().empty());

  // The smallest 64-bit integer is accepted, but the two fields write it differently: quantity
  // comes out with a float's shortest digits, ending in 6000, while faultToleranceLimit keeps its
  // exact digits. In `unknown.json`, 1e400 is beyond a double's range of about 1.8e308, yet it
  // sits under keys no field takes, at the top and nested in a list, so the job is still made.
  const Case taken[] = {
      {"low.yaml", spec + "  resources: [{name: gpu, quantity: -9223372036854775808}]\n",
       R"("quantity":-9223372036854776000)"},
      {"whole.yaml",
       spec + "faultToleranceConfig: {faultToleranceLimit: -9.223372036854775808e18}\n",
       R"("faultToleranceLimit":-9223372036854775808)"},
      {"unknown.json",
       R"({"name":"a","x":1e400,"jobSpec":{"image":"i","command":"c"},)"
       R"("faultToleranceConfig":{"y":[-1e9223372036854775807]}})",
       R"("name":"a")"},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.file);
    sb_.WriteFile(c.file, c.text);
    platform_.Clear();
    auto r = Run({"job", "create", "-f", c.file});
    EXPECT_EQ(r.status, 0) << r.out;
    auto creates = Creates();
    ASSERT_EQ(creates.size(), 1u);
    // Searches the raw text because the digits themselves are under test; parsing would reduce
    // them to a number first.
    EXPECT_NE(creates[0].body.find(c.out), std::string::npos) << creates[0].body;
  }
}

// An integer field takes a number written with a point or an exponent when its exact value is
// whole and in range, and sends it as written, in either kind of file; a fraction is refused,
// however close to a whole number.
TEST_F(JobCreate, WholeNumbersWithAPointAreTakenExactly) {
  auto yaml = [](const std::string& n) {
    return "name: a\njobSpec:\n  image: i\n  command: c\n"
           "datasources:\n  - {type: emptydir, mountPath: /m, options: {sizeLimit: " +
           n + "}}\n";
  };
  // Within this test the name hides the JSON type alias, so bodies are searched as text here and
  // not parsed.
  auto json = [](const std::string& n) {
    return R"({"name":"a","jobSpec":{"image":"i","command":"c"},)"
           R"("datasources":[{"type":"emptydir","mountPath":"/m","options":{"sizeLimit":)" +
           n + "}}]}";
  };
  struct Case {
    std::string number, sent;
  };
  // Each number is one that a double would spoil. 9007199254740993 is 2^53 + 1 and would become
  // ...992; -9223372036854775805 would become ...808; and 9223372036854775807 would round up to
  // 2^63, out of range. Only exact decimal reading gets all five through.
  const Case taken[] = {
      {"9007199254740993.0", "9007199254740993"},
      {"9.007199254740993e15", "9007199254740993"},
      {"-9223372036854775805.0", "-9223372036854775805"},
      {"9223372036854775807.0", "9223372036854775807"},
      {"9.223372036854775807e18", "9223372036854775807"},
  };
  for (const auto& c : taken) {
    for (const std::string file : {"n.yaml", "n.json"}) {
      SCOPED_TRACE(file + " " + c.number);
      sb_.WriteFile(file, file.ends_with(".yaml") ? yaml(c.number) : json(c.number));
      platform_.Clear();
      auto r = Run({"job", "create", "-f", file});
      EXPECT_EQ(r.status, 0) << r.out;
      auto creates = Creates();
      ASSERT_EQ(creates.size(), 1u);
      // The comma closes the match, so a value with further digits or a trailing `.0` would not
      // pass. It relies on another option following sizeLimit in the body.
      EXPECT_NE(creates[0].body.find(R"("sizeLimit":)" + c.sent + ","), std::string::npos)
          << creates[0].body;
    }
  }
  // Drops the last accepted create, so the check for no creates at the end speaks of the fraction
  // alone.
  platform_.Clear();
  // Just under 2^53 doubles are 1 apart, so this value would round to the whole number
  // 9007199254740990. A check on the float would take it for an integer.
  const std::string fraction = "9007199254740990.5";
  sb_.WriteFile("f.yaml", yaml(fraction));
  sb_.WriteFile("f.json", json(fraction));
  auto r = Run({"job", "create", "-f", "f.yaml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "failed to parse yaml: yaml: line 6: cannot unmarshal !!float `" + fraction +
                       "` into int64\n");
  r = Run({"job", "create", "-f", "f.json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "failed to parse json file: json: cannot unmarshal number " + fraction +
                       " into field AIJobDatasourceOptions.sizeLimit of type int64\n");
  EXPECT_TRUE(Creates().empty());
}

// Several files follow other rules than one file does: flags that describe the job are not
// applied, the resolved queue replaces the file's own, and the file's username is passed over. One
// bad file does not stop the others but still makes the exit status 2.
TEST_F(JobCreate, BatchReportsEveryFileAndFailsWhenOneFails) {
  // Has no command, which a single file would be refused for; the batch road sends it all the
  // same.
  sb_.WriteFile("good.yaml", "name: g\nqueue: fileq\nusername: alice\njobSpec:\n  image: i\n");
  sb_.WriteFile("bad.yaml", "name: [\n");
  auto r = Run({"job", "create", "-f", "good.yaml,bad.yaml", "-q", "q2", "--code-url", "vokt/k.zip",
                "--name", "ignored"});
  EXPECT_EQ(r.status, 2);
  const std::string ok = "Successfully created job job-1 from good.yaml\n";
  const std::string failPrefix = "Failed to create job from bad.yaml: failed to parse yaml: ";
  // Each line is looked for on its own, so the test does not depend on which file is reported
  // first. Only the summary has a fixed place, at the end.
  EXPECT_NE(r.out.find(ok), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(failPrefix), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("some jobs failed to create\n")) << r.out;
  // One line for each of the two files and one for the summary, so the parser's message must fit
  // on a single line too.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);

  auto creates = Creates();
  ASSERT_EQ(creates.size(), 1u);
  const json b = Body(creates[0]);
  EXPECT_EQ(b["name"], "g");    // no overrides on this road
  EXPECT_EQ(b["queue"], "q2");  // the resolved queue replaces the file's
  EXPECT_EQ(b["codeSource"], json::parse(R"({"filePath":"vokt/k.zip","mountPath":"/workspace",
      "id":"","kvqObjectName":"","kvqTemporaryToken":"","kvqEndpoint":"","kvqBucket":""})"));
  EXPECT_EQ(creates[0].QueryParams()["username"], "profuser");  // the file's name is not used
}

// The same file is named twice and must give two jobs, not one, while both share a single uploaded
// archive.
TEST_F(JobCreate, BatchUploadsTheCodeOnceForEveryFile) {
  sb_.WriteFile("a.yaml", "name: a\njobSpec:\n  image: i\n");
  sb_.WriteFile("code/main.py", "print(1)\n");
  auto r = Run({"job", "create", "-f", "a.yaml", "-f", "a.yaml", "--local-code", "code",
                "--code-dir", "/src", "-u", "bob"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Two creates but one upload: packing the code once per file would show here as 2.
  ASSERT_EQ(storage_.RequestCount(), 1u);
  const std::string key =
      storage_.LastRequest().rawPath.substr(std::string("/code-bucket/").size());
  EXPECT_TRUE(r.out.starts_with("Code uploaded successfully: " + key + "\n")) << r.out;
  // Everything after the upload line. The two report lines are identical, so their order cannot
  // matter.
  EXPECT_EQ(
      r.out.substr(r.out.find('\n') + 1),
      "Successfully created job job-1 from a.yaml\nSuccessfully created job job-1 from a.yaml\n");
  // The one entry is `main.py` and not `code/main.py`: paths in the archive start inside the
  // directory given to `--local-code`.
  auto listing = e2e_code::CheckStoredArchive(storage_.LastRequest(), key, sb_.root());
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "main.py");

  auto creates = Creates();
  ASSERT_EQ(creates.size(), 2u);
  for (const auto& c : creates) {
    const json b = Body(c);
    EXPECT_EQ(b["codeSource"]["filePath"], key);
    EXPECT_EQ(b["codeSource"]["mountPath"], "/src");
    EXPECT_EQ(c.QueryParams()["username"], "bob");
  }
  // The credentials were asked for with the resolved pool and queue.
  for (const auto& q : platform_.Requests()) {
    // Creates are POSTs, so skipping everything but GET leaves the credential requests. Their
    // query names pool and queue but not the user, although `-u` was given.
    if (q.method != "GET") continue;
    EXPECT_EQ(q.QueryParams(), (std::map<std::string, std::string>{
                                   {"resourcePoolId", "vokt-serverless"}, {"queueID", "q1"}}));
  }
  EXPECT_TRUE(fs::is_empty(tmp_));
}

}  // namespace

namespace {

// Shows that an interrupt cuts short a request already waiting for its answer, and that the
// program then ends by itself with a message and status 2 and is not killed by the signal.
TEST_F(JobCreate, AnInterruptEndsABatchWaitingOnThePlatform) {
  sb_.WriteFile("a.yaml", "name: a\njobSpec:\n  image: i\n");
  // Both the shell's command line and the handler use this path; the handler keeps its own copy.
  const fs::path pidFile = sb_.root() / "pid";
  // The create requests never get an answer in time; the first one interrupts the command.
  // One interrupt only: a second one would end the process outright. The command ends without
  // waiting for its other create, so the handler may still be asked after this test has
  // returned: it owns what it uses.
  auto sent = std::make_shared<std::atomic<bool>>(false);
  // Replaces SetUp's handler and captures nothing of the fixture.
  platform_.SetHandler([pidFile, sent](const RecordedRequest&) {
    std::ifstream in(pidFile);
    int pid = 0;
    in >> pid;
    // A pid file that cannot be read leaves pid at 0, and kill with 0 would signal the test's own
    // process group, hence the guard. The exchange returns the old value, so when both creates
    // arrive at once on different threads, exactly one of them sends the signal.
    if (pid > 0 && !sent->exchange(true)) ::kill(pid, SIGINT);
    FakeResponse slow = FakeResponse::Json(200, R"({"result":{"jobId":"late"}})");
    // Long enough that the command cannot finish by getting its answers; only the interrupt can
    // produce the expected ending.
    slow.delay = std::chrono::seconds(60);
    return slow;
  });
  // Built by hand because the program is started through a shell. With `-c`, the first argument
  // after the script becomes `$0`, here the pid file, and the rest become `$@`, the real command.
  // `exec` replaces the shell without changing the pid, so the signal reaches the program itself.
  testsupport::RunOptions o;
  // The shell notes its own pid and becomes vokt, so the pid is known before vokt runs.
  o.args = {"-c",
            "echo $$ > \"$0\"; exec \"$@\"",
            pidFile.string(),
            VOKT_BINARY,
            "job",
            "create",
            "-f",
            "a.yaml",
            "-f",
            "a.yaml"};
  o.cwd = sb_.work();
  // The shell passes these on to the program, which needs them to find the sandbox's profile, its
  // settings and the temporary directory.
  o.env = {{"HOME", sb_.home().string()},
           {"VOKT_SETTINGS", sb_.settings_path().string()},
           {"TMPDIR", tmp_.string()}};
  auto r = testsupport::RunProgram("/bin/sh", o, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.ends_with("context canceled\n")) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

// In a completion request the last word is the one being typed. `--priority x` still lists all
// three values, so the typed text does not filter them, and an unknown word gives no values but
// still the closing `:1` line.
TEST_F(JobCreate, ValueCompletionsAreFixedListsWithoutFileNames) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--framework", ""}, "PyTorch\nTensorFlow\nMXNet\nZembaZemba\nMindSpore\nRay\n:1\n"},
      {{"--priority", "x"}, "low\nnormal\nhigh\n:1\n"},
      {{"--pool", ""}, "default-pool\ntraining-pool\ninference-pool\n:1\n"},
      {{"-q", ""}, "default\ntraining\ninference\n:1\n"},
      {{"some", ""}, ":1\n"},
  };
  for (const auto& [words, want] : cases) {
    // Built afresh for each case, as the words are appended to it.
    std::vector<std::string> args = {"__complete", "job", "create"};
    args.insert(args.end(), words.begin(), words.end());
    auto r = Run(args);
    EXPECT_EQ(r.status, 0) << words[0];
    EXPECT_EQ(r.out, want) << words[0];
  }
}

}  // namespace

namespace {

// Pins an order with a visible effect: on the flag road the upload comes before the command check,
// so a refused job can still leave an archive in storage.
TEST_F(JobCreate, FlagRoadUploadsBeforeItChecksTheCommand) {
  // `s.sh` is never written. The refusal is about giving both flags, so the script does not have
  // to exist.
  sb_.WriteFile("code/run.py", "print(2)\n");
  // Both --command and --script-file: refused, but only after the code went up.
  auto r = Run({"job", "create", "--name", "j", "--command", "c", "--script-file", "s.sh",
                "--image", "i", "--local-code", "code"});
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(storage_.RequestCount(), 1u);
  const std::string key =
      storage_.LastRequest().rawPath.substr(std::string("/code-bucket/").size());
  EXPECT_EQ(r.out, "Code uploaded successfully: " + key +
                       "\n必须且只能指定 --command/-c 或 --script-file 其中之一\n");
  // The flag roads ask for credentials with the pool alone.
  auto cred = platform_.LastRequest();
  // Since no create followed, the platform's last request is the one for credentials. Unlike the
  // file roads, it names no queue.
  EXPECT_EQ(cred.QueryParams(),
            (std::map<std::string, std::string>{{"resourcePoolId", "vokt-serverless"}}));
  EXPECT_TRUE(Creates().empty());

  // The Ray road names the uploaded archive with its mount path.
  r = Run({"job", "create", "--framework", "RayJob", "--name", "j", "--command", "c", "--image",
           "i", "--local-code", "code", "--code-dir", "/app"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Storage now holds two uploads; the last one belongs to the Ray run.
  const std::string key2 =
      storage_.LastRequest().rawPath.substr(std::string("/code-bucket/").size());
  auto creates = Creates();
  // One create in total although the program ran twice, since the refused run sent none; that is
  // why nothing is cleared between them.
  ASSERT_EQ(creates.size(), 1u);
  const json b = Body(creates[0]);
  EXPECT_EQ(b["codeSource"]["filePath"], key2);
  EXPECT_EQ(b["codeSource"]["mountPath"], "/app");
  // Covers both runs: the temporary archive must be removed after a refusal as well as after
  // success.
  EXPECT_TRUE(fs::is_empty(tmp_));
}

}  // namespace
