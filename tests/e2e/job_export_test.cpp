// `job export` as a user meets it: the built binary against a recording platform fake, and the
// file it leaves in the working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codec/json.hpp"
#include "services/vokt/api/v1/job_create.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"
#include "support/values.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::RecordedRequest;
using testsupport::Sandbox;
namespace v1 = services::vokt::api::v1;

// Runs the built binary's export command against a fake platform and checks the JSON file it
// leaves behind. A test gives the fake server a job detail answer, runs the command in the
// sandbox, then inspects exit status, output, file text and file mode. Large answers are paired
// with the exact text expected from them, while smaller ones are assembled in place to vary one
// property. The answer has to be set before the run that should see it, and files from earlier
// runs in the same test stay on disk, which the overwrite and mode checks rely on.
constexpr const char* kProfile =
    "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
    "defaultpool: vokt-pool1\ndefaultqueue: q1\n";

// A PyTorch job in another queue, with a scratch volume, a "lowest" priority and a command
// holding characters that JSON writers escape.
constexpr const char* kPyTorchJob = R"({"requestId":"r1","result":{
  "jobId":"job-1","name":"job.train","resourcePoolId":"vokt-serverless","queue":"other-queue",
  "command":"cd /app && python train.py <cfg>","image":"registry.example/train:1",
  "datasources":[
    {"id":"d1","type":"emptydir","mountPath":"/scratch","name":"tmp","options":{"sizeLimit":10}},
    {"id":"d2","type":"EmptyDir","sourcePath":"/src","mountPath":"/cache","name":"cache",
     "options":{"readOnly":true}}],
  "enableFaultTolerance":true,"customFaultTolerancePattern":["OOM"],
  "labels":[{"key":"team","value":"a"}],"priority":"lowest",
  "resources":[{"name":"nvidia.com/gpu","quantity":8},{"name":"cpu","quantity":0.5}],
  "enableRDMA":true,"hostNetwork":false,"privileged":true,"replicas":2,
  "envs":[{"name":"A","value":"1"}],"jobFramework":"PyTorchJob","enableHvnq":true,
  "faultToleranceArgs":"","preInitCommand":"echo hi","idleTask":false,
  "advancedSettings":{"redisPassword":"not-exported-here"},
  "podList":null,
  "portConfigs":{"portConfig":[{"containerPort":8080,"usage":"metrics"}],"instanceId":"ins-1"}}})";

constexpr const char* kPyTorchExport = R"({
  "name": "traincopy1",
  "queue": "q-new",
  "jobFramework": "PyTorchJob",
  "jobSpec": {
    "command": "cd /app \u0026\u0026 python train.py \u003ccfg\u003e",
    "image": "registry.example/train:1",
    "imageConfig": {
      "username": "",
      "password": ""
    },
    "replicas": 2,
    "resources": [
      {
        "name": "nvidia.com/gpu",
        "quantity": 8
      },
      {
        "name": "cpu",
        "quantity": 0.5
      }
    ],
    "envs": [
      {
        "name": "A",
        "value": "1"
      }
    ],
    "enableRDMA": true,
    "hostNetwork": false,
    "privileged": true
  },
  "faultTolerance": true,
  "labels": [
    {
      "key": "team",
      "value": "a"
    }
  ],
  "datasources": [
    {
      "id": "d2",
      "type": "EmptyDir",
      "sourcePath": "/src",
      "mountPath": "/cache",
      "name": "cache",
      "options": {
        "sizeLimit": 0,
        "medium": "",
        "readOnly": true,
        "nwdInstanceId": "",
        "nwdMountPoint": "",
        "datasetVersion": ""
      }
    }
  ],
  "faultToleranceArgs": "",
  "codeSource": {
    "filePath": "",
    "mountPath": "",
    "id": "",
    "kvqObjectName": "",
    "kvqTemporaryToken": "",
    "kvqEndpoint": "",
    "kvqBucket": ""
  },
  "alertConfig": null,
  "enableHvnq": true,
  "logCollectionFilePatterns": null,
  "requiredNodeAffinity": null,
  "preferredNodeAffinity": null,
  "runningTimeoutStopTimeUnit": "",
  "retentionPeriod": "",
  "portConfigs": {
    "portConfig": [
      {
        "containerPort": 8080,
        "usage": "metrics"
      }
    ],
    "instanceId": "ins-1"
  },
  "idleTask": false
})";

// A Ray job of four replicas with a Redis password, reported under a lower-case framework name.
constexpr const char* kRayJob = R"({"requestId":"r1","result":{
  "jobId":"job-9","name":"raycopy4","queue":"q1","jobFramework":"ray",
  "command":"ray start","image":"ray:2","replicas":4,"privileged":false,"enableRDMA":false,
  "hostNetwork":true,"resources":[{"name":"cpu","quantity":4}],
  "envs":[{"name":"MODE","value":"x"}],"priority":"high",
  "datasources":[{"id":"d1","type":"emptydir","mountPath":"/scratch","name":"tmp","options":{}}],
  "preInitCommand":"pip install -r req.txt","idleTask":true,"enableFaultTolerance":true,
  "enableHvnq":true,"faultToleranceArgs":"--x",
  "advancedSettings":{"runtimeEnv":"{}","redisInstanceId":"redis-1","redisUsername":"u",
                      "redisPassword":"hunter2"},
  "podList":null,"portConfigs":null}})";

// What kRayJob has to turn into. The framework "ray" is written as "RayJob", and the four replicas
// split into one head and three workers with the same command, image and resources. Environment
// variables go to the head, so the worker's list is null. The one volume is a scratch volume,
// which leaves datasources null. Unlike the ordinary export, this one carries the priority, the
// pre-init command and the advanced settings, and has no hostNetwork, portConfigs or
// retentionPeriod.
constexpr const char* kRayExport = R"({
  "name": "raycopy5",
  "queue": "q1",
  "jobFramework": "RayJob",
  "jobSpec": {
    "Head": {
      "command": "ray start",
      "image": "ray:2",
      "imageConfig": {
        "username": "",
        "password": ""
      },
      "replicas": 1,
      "resources": [
        {
          "name": "cpu",
          "quantity": 4
        }
      ],
      "envs": [
        {
          "name": "MODE",
          "value": "x"
        }
      ],
      "enableRDMA": false,
      "privileged": false
    },
    "Worker": {
      "command": "ray start",
      "image": "ray:2",
      "imageConfig": {
        "username": "",
        "password": ""
      },
      "replicas": 3,
      "resources": [
        {
          "name": "cpu",
          "quantity": 4
        }
      ],
      "envs": null,
      "enableRDMA": false,
      "privileged": false
    }
  },
  "advancedSettings": {
    "runtimeEnv": "{}",
    "redisInstanceId": "redis-1",
    "redisUsername": "u",
    "redisPassword": "hunter2"
  },
  "preInitCommand": "pip install -r req.txt",
  "labels": null,
  "priority": "high",
  "datasources": null,
  "codeSource": {
    "filePath": "",
    "mountPath": "",
    "id": "",
    "kvqObjectName": "",
    "kvqTemporaryToken": "",
    "kvqEndpoint": "",
    "kvqBucket": ""
  },
  "alertConfig": null,
  "logCollectionFilePatterns": null,
  "requiredNodeAffinity": null,
  "preferredNodeAffinity": null,
  "runningTimeoutStopTimeUnit": "",
  "idleTask": true
})";

// Gives each test its own server and sandbox, since the framework builds a new fixture object per
// test; request counts and exported files therefore start from nothing.
class JobExport : public ::testing::Test {
 protected:
  // The profile supplies a default pool and queue, which is what lets runs without -p and -q get
  // as far as the platform.
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  }
  // Builds the path without creating anything, so a test can use it to check for absence or to put
  // an obstacle there. An empty name yields the export directory itself.
  std::filesystem::path ExportPath(const std::string& file) const {
    return sb_.work() / "workspace" / "vokt" / file;
  }
  // Masks off the file type bits so the result compares directly with values such as 0644. If stat
  // fails, the expectation records it and the zeroed struct makes the result 0, which matches none
  // of the expected modes.
  static mode_t Mode(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // A job detail answer for a job of this name and framework and nothing else.
  static std::string NamedJob(const std::string& name,
                              const std::string& framework = "PyTorchJob") {
    // The name and framework are pasted in unescaped, so they must not contain quotes or
    // backslashes.
    return R"({"requestId":"r","result":{"jobId":"j","name":")" + name + R"(","jobFramework":")" +
           framework + R"(","replicas":1}})";
  }
  FakeServer server_;
  Sandbox sb_;
};

// Covers the whole path for a job that is not a Ray job: flags, request, file text, modes and the
// way back into a request object.
TEST_F(JobExport, OrdinaryJobBecomesACreateRequestForACopy) {
  server_.SetDefault(FakeResponse::Json(200, kPyTorchJob));
  // The surplus argument "extra" must be ignored, and both flags differ from the profile's
  // defaults so that the checks below can tell which one was used.
  auto r = sb_.Run({"job", "export", "job-1", "extra", "-q", "q-new", "-p", "vokt-abc"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The file is named after the job without its "job." prefix plus "-copy", while the name inside
  // the file is "traincopy1"; the two are built by different rules.
  EXPECT_EQ(r.out, "workspace/vokt/train-copy.json\n");
  EXPECT_EQ(sb_.ReadFile(ExportPath("train-copy.json")), kPyTorchExport);
  EXPECT_EQ(Mode(ExportPath("train-copy.json")), 0644u);
  // The file reads back as a create request, escapes undone.
  v1::OpenAPIJobCreateRequest back;
  // A fatal assertion, because the lines after it read members of the decoded request.
  ASSERT_TRUE(codec::json::DecodeStrict(sb_.ReadFile(ExportPath("train-copy.json")), back));
  ASSERT_TRUE(back.JobSpec.TypeAsSingle());
  EXPECT_EQ(back.JobSpec.Single()->Command, "cd /app && python train.py <cfg>");
  EXPECT_EQ(back.Queue, "q-new");
  EXPECT_EQ(Mode(sb_.work() / "workspace"), 0755u);
  EXPECT_EQ(Mode(sb_.work() / "workspace" / "vokt"), 0755u);
  // Nothing but the export itself is left in the directory.
  size_t entries = 0;
  // Counting entries catches a leftover temporary file, which the checks on the export itself
  // would miss.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(ExportPath(""))) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);

  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/job-1");
  // Compares the full map, so an extra parameter fails too. The pool given as "vokt-abc" has to go
  // out as "vokt-serverless", whereas the queue goes out as typed.
  EXPECT_EQ(req.QueryParams(), (std::map<std::string, std::string>{
                                   {"resourcePoolId", "vokt-serverless"}, {"queueID", "q-new"}}));
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey).Verify(req));
}

// The three exports write to the same path in a fixed order: each mode check depends on the mode
// the previous step left on the file.
TEST_F(JobExport, RayJobBecomesARoleMapAndItsPasswordKeepsTheFilePrivate) {
  server_.SetDefault(FakeResponse::Json(200, kRayJob));
  auto r = sb_.Run({"job", "export", "job-9"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "workspace/vokt/raycopy4-copy.json\n");
  const auto path = ExportPath("raycopy4-copy.json");
  EXPECT_EQ(sb_.ReadFile(path), kRayExport);
  // The ordinary export gets 0644; here the Redis password in the advanced settings calls for
  // 0600.
  EXPECT_EQ(Mode(path), 0600u);
  v1::OpenAPIJobCreateRequest back;
  ASSERT_TRUE(codec::json::DecodeStrict(sb_.ReadFile(path), back));
  ASSERT_TRUE(back.JobSpec.TypeAsRoles());
  // Four replicas less the one that becomes the head.
  EXPECT_EQ(back.JobSpec.Roles()->at("Worker").Replicas, 3);
  ASSERT_TRUE(back.AdvancedSettings.has_value());
  EXPECT_EQ(back.AdvancedSettings->RedisPassword, "hunter2");
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);

  // One replica: the head alone. Without a password the file that is already there keeps the
  // mode it has.
  server_.SetDefault(FakeResponse::Json(
      200, R"({"requestId":"r","result":{"name":"raycopy4","jobFramework":"RayJob",
               "replicas":1,"image":"ray:2"}})"));
  r = sb_.Run({"job", "export", "job-9"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string text = sb_.ReadFile(path);
  EXPECT_NE(text.find("\"Head\": {"), std::string::npos) << text;
  // Searches the whole text, so neither a worker role with zero replicas nor an empty one is
  // accepted.
  EXPECT_EQ(text.find("Worker"), std::string::npos) << text;
  EXPECT_NE(text.find("\"advancedSettings\": null,\n"), std::string::npos) << text;
  // A new file without a password would be 0644, so 0600 here shows that the mode was kept and not
  // set afresh.
  EXPECT_EQ(Mode(path), 0600u);

  // A file that others may read is made private when a password goes into it.
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  server_.SetDefault(FakeResponse::Json(200, kRayJob));
  r = sb_.Run({"job", "export", "job-9"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(sb_.ReadFile(path), kRayExport);
  EXPECT_EQ(Mode(path), 0600u);
}

// A list the platform sent is written as it came: [] stays [], a filled list stays filled, and
// only a list it did not send (or sent as null) becomes null. The scratch-volume filter makes a
// new list, which is null when nothing is left of it.
TEST_F(JobExport, ListsKeepWhetherThePlatformSentThem) {
  // Written in compact form with keys in the order sent, because they serve both as input and as
  // the text the re-encoded output is compared with.
  const std::string kLabel = R"([{"key":"team","value":"a"}])";
  const std::string kEnv = R"([{"name":"A","value":"1"}])";
  const std::string kResource = R"([{"name":"cpu","quantity":2}])";
  // The lists text is spliced in just before "replicas", so a non-empty one must end with a comma.
  // Each wanted path is followed key by key from the root of the exported document.
  struct Case {
    const char* name;
    std::string framework;
    std::string lists;  // the job's list keys, as the platform sends them
    std::vector<std::pair<std::vector<std::string>, std::string>> want;  // path, compact JSON
  };
  const std::vector<std::string> labels{"labels"}, datasources{"datasources"},
      envs{"jobSpec", "envs"}, resources{"jobSpec", "resources"},
      headEnvs{"jobSpec", "Head", "envs"}, headResources{"jobSpec", "Head", "resources"},
      workerEnvs{"jobSpec", "Worker", "envs"}, workerResources{"jobSpec", "Worker", "resources"};
  // The ordinary and Ray rows differ in where envs and resources land. In the Ray rows the
  // worker's resources follow what was sent, but its envs stay null even when the job has some.
  const Case cases[] = {
      {"ordinary, sent empty",
       "PyTorchJob",
       R"("labels":[],"envs":[],"resources":[],"datasources":[],)",
       {{labels, "[]"}, {envs, "[]"}, {resources, "[]"}, {datasources, "null"}}},
      {"ordinary, not sent",
       "PyTorchJob",
       "",
       {{labels, "null"}, {envs, "null"}, {resources, "null"}, {datasources, "null"}}},
      {"ordinary, sent as null",
       "PyTorchJob",
       R"("labels":null,"envs":null,"resources":null,"datasources":null,)",
       {{labels, "null"}, {envs, "null"}, {resources, "null"}, {datasources, "null"}}},
      {"ordinary, filled",
       "PyTorchJob",
       "\"labels\":" + kLabel + ",\"envs\":" + kEnv + ",\"resources\":" + kResource + ",",
       {{labels, kLabel}, {envs, kEnv}, {resources, kResource}}},
      {"ordinary, each list its own way",
       "TFJob",
       "\"labels\":[],\"resources\":" + kResource + ",",
       {{labels, "[]"}, {envs, "null"}, {resources, kResource}}},
      {"ray, sent empty",
       "RayJob",
       R"("labels":[],"envs":[],"resources":[],)",
       {{labels, "[]"},
        {headEnvs, "[]"},
        {headResources, "[]"},
        {workerResources, "[]"},
        {workerEnvs, "null"}}},
      {"ray, not sent",
       "ray",
       "",
       {{labels, "null"},
        {headEnvs, "null"},
        {headResources, "null"},
        {workerResources, "null"},
        {workerEnvs, "null"}}},
      {"ray, filled",
       "RayJob",
       "\"labels\":" + kLabel + ",\"envs\":" + kEnv + ",\"resources\":" + kResource + ",",
       {{labels, kLabel},
        {headEnvs, kEnv},
        {headResources, kResource},
        {workerResources, kResource},
        {workerEnvs, "null"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three replicas make sure the Ray cases have a worker role to look into: one head and two
    // workers.
    server_.SetDefault(FakeResponse::Json(
        200, R"({"requestId":"r","result":{"jobId":"j","name":"job.lists","jobFramework":")" +
                 c.framework + R"(",)" + c.lists + R"("replicas":3}})"));
    auto r = sb_.Run({"job", "export", "j"});
    // Stops the test on failure, since all cases share one file name and a failed run would leave
    // the previous case's file to be read.
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = sb_.ReadFile(ExportPath("lists-copy.json"));
    // Decoded into a generic value and not a create request, so that the paths can be walked by
    // key and null stays distinct from [].
    codec::Value doc;
    ASSERT_TRUE(codec::json::DecodeStrict(text, doc)) << text;
    for (const auto& [path, want] : c.want) {
      const codec::Value* at = &doc;
      for (const auto& key : path) {
        // Catches a missing parent, such as no "Head" under "jobSpec", before it is dereferenced;
        // the assertion after the loop catches a missing last key. A key that is absent therefore
        // fails even where "null" is wanted.
        ASSERT_NE(at, nullptr);
        at = testsupport::Member(*at, key);
      }
      ASSERT_NE(at, nullptr) << path.back() << " missing in " << text;
      // If encoding fails, "?" stands in and shows up as a mismatch, as no wanted text equals it.
      EXPECT_EQ(codec::json::Encode(*at).value_or("?"), want) << path.back() << " in " << text;
    }
  }
}

TEST_F(JobExport, CopiesOfCopiesCountUpAndOverwrite) {
  struct Case {
    std::string jobName, file, copyName;
  };
  // One leading "job." is removed, so "job.job.x" becomes "job.x". A name ending in "copy" and a
  // number has the number raised, giving traincopy2 from traincopy1; other names get "copy1". The
  // file name keeps the old number, and slashes become underscores there but not in the JSON name.
  const Case cases[] = {
      {"job.train", "train-copy.json", "traincopy1"},
      {"traincopy1", "traincopy1-copy.json", "traincopy2"},
      {"job.job.x", "job.x-copy.json", "job.xcopy1"},
      // A name that would leave the export directory stays inside it.
      {"../../evil/name", ".._.._evil_name-copy.json", "../../evil/namecopy1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobName);
    server_.SetDefault(FakeResponse::Json(200, NamedJob(c.jobName)));
    // The second run must succeed over the existing file and report the same path: the number
    // comes from the job's name, not from what is on disk.
    for (int run = 0; run < 2; ++run) {
      auto r = sb_.Run({"job", "export", "j"});
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out, "workspace/vokt/" + c.file + "\n");
    }
    const std::string text = sb_.ReadFile(ExportPath(c.file));
    // Matching through the closing quote and comma pins the whole name, so "traincopy12" would not
    // pass for "traincopy1".
    EXPECT_TRUE(text.starts_with("{\n  \"name\": \"" + c.copyName + "\",\n")) << text;
  }
  // From workspace/vokt, "../../evil/name" would resolve to "evil" in the working directory; the
  // next check covers an escape of one level.
  EXPECT_FALSE(std::filesystem::exists(sb_.work() / "evil"));
  EXPECT_FALSE(std::filesystem::exists(sb_.work() / "workspace" / "evil"));
}

// Goes through the failures in the order the command meets them: arguments, platform answer,
// directory, file.
TEST_F(JobExport, FailuresWriteNothing) {
  // No job id: refused before the profile's missing pool matters.
  sb_.WriteFile(sb_.home() / ".vokt" / "config",
                "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n");
  auto r = sb_.Run({"job", "export"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "job ID is required\n");
  // With a job id and a pool but no queue from flag or profile, the command stops with the hint
  // about queue ids.
  r = sb_.Run({"job", "export", "j1", "-p", "p1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "缺少队列ID参数，托管资源池须使用 \"vokt job list -p vokt-serverless -q 队列ID\"\n");
  // Both refusals happen locally, before any request is sent.
  EXPECT_EQ(server_.RequestCount(), 0u);

  // Restores the default pool and queue, without which the next runs would stop at the same
  // argument check.
  sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  server_.SetDefault(FakeResponse::Json(
      404, R"({"requestId":"rq-9","code":"JobNotFound","message":"no such job"})"));
  r = sb_.Run({"job", "export", "nope"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "failed to get job details: [Code: JobNotFound; Message: no such job; RequestId: "
            "rq-9]\n");
  // The directory must not be created until the job details have been fetched.
  EXPECT_FALSE(std::filesystem::exists(sb_.work() / "workspace"));

  // The export directory's place is taken by a file.
  server_.SetDefault(FakeResponse::Json(200, NamedJob("job.train")));
  // A regular file under this name makes creating the directory fail.
  sb_.WriteFile(sb_.work() / "workspace", "not a directory");
  r = sb_.Run({"job", "export", "j1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to create workspace directory: ")) << r.out;

  // The file's place is taken by a directory: the write fails and the directory stays.
  std::filesystem::remove(sb_.work() / "workspace");
  // The blocking file has to be removed first, or this call would fail as well. It creates a
  // directory with the very name the export wants to write.
  std::filesystem::create_directories(ExportPath("train-copy.json"));
  r = sb_.Run({"job", "export", "j1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to write config file: ")) << r.out;
  // The directory is empty, so code that deleted the target before writing could remove it; this
  // check rules that out.
  EXPECT_TRUE(std::filesystem::is_directory(ExportPath("train-copy.json")));
}

}  // namespace
