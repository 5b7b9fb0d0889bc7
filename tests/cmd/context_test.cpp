// The command context: where the profile comes from (bound by the frame and read once, or read
// afresh where a command asks), how clients are built and kept, and commands run in-process
// against a recording fake of the platform facade.
#include "cmd/context.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cmd/fake_platform.hpp"
#include "cmd/job/job.hpp"
#include "cmd/pool/pool.hpp"
#include "cmd/queue/queue.hpp"
#include "cmd/root.hpp"
#include "services/iam/client.hpp"
#include "services/kvq/client.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/v2/interface.hpp"
#include "support/helpers.hpp"

namespace vokt::cmd {
namespace {

namespace fs = std::filesystem;
namespace v1 = services::vokt::api::v1;
namespace v2api = services::vokt::v2::api;
using testsupport::RecordingPlatform;

// Builds a complete profile in which only the access key and the default queue vary; the fixed
// pool-p, SK and me are what later tests expect whenever a flag is left out. The arguments go into
// the YAML unquoted, so they must be plain words.
std::string ProfileText(const std::string& ak, const std::string& queue) {
  return "region: cn-bj\ncredentials:\n    accesskey: " + ak +
         "\n    secretkey: SK\ndefaultpool: pool-p\ndefaultqueue: " + queue +
         "\nvoktusername: me\n";
}

// A temporary HOME and working directory, the default profile under HOME, and streams.
class ContextTest : public ::testing::Test {
 protected:
  // The path of the config file is set through a free function, so it outlives a fixture object
  // and each test sets it again before building a context. The directory must exist first, since
  // opening a stream for writing does not create one.
  void SetUp() override {
    fs::create_directories(dirs_.home() / ".vokt");
    common::SetGlobalConfigFile("");
    profile_ = (dirs_.home() / ".vokt" / "config").string();
    settings_ = common::DefaultSettings();
    // A distinct host name for each service lets a test tell from the text alone which setting
    // reached a builder.
    settings_.platformGlobalEndpoint = "global.test";
    settings_.platformBeijingEndpoint = "beijing.test";
    settings_.identityEndpoint = "iam.test";
    settings_.kvqDefaultEndpoint = "kvq.test";
    settings_.consoleBaseUrl = "https://console.test";
  }
  // Opening truncates, so a rewrite replaces the whole profile, and the temporary stream closes at
  // the end of the statement, so the text is on disk before the next read.
  void WriteProfile(const std::string& text) { std::ofstream(profile_) << text; }
  // Parses the file as it stands at the moment of the call and returns it by value; a later
  // WriteProfile does not change a configuration already taken.
  common::VoktCliConfig Loaded() {
    auto cfg = common::LoadVoktConf(profile_);
    EXPECT_TRUE(cfg) << cfg.error().message();
    return *cfg;
  }

  // Declared first because root_ refers into it; being first, it is also destroyed after the other
  // members.
  testsupport::InHomeAndWork dirs_{"vokt-context"};
  const fs::path& root_ = dirs_.root();
  std::string profile_;
  common::Settings settings_;
  std::istringstream in_;
  std::ostringstream out_, err_;
  // Streams cannot be copied, so this refers to the three above and must follow them. What a
  // command prints collects in out_ until a test empties it.
  cli::Io io_{in_, out_, err_};
};

// Binds a profile holding AK1 and q1, then rewrites the file with AK2 and q2, so each answer below
// shows whether it came from memory or from disk.
TEST_F(ContextTest, ABoundProfileStaysTheRunsWhileAfreshReadsSeeTheFile) {
  WriteProfile(ProfileText("AK1", "q1"));
  Context ctx(io_, settings_);
  // Loaded() runs here, before the rewrite, which is what fixes q1 as the profile of the run.
  ctx.UseProfile(profile_, Loaded());
  WriteProfile(ProfileText("AK2", "q2"));

  EXPECT_EQ(ctx.ProfilePath(), profile_);
  auto once = ctx.Profile();
  ASSERT_TRUE(once);
  EXPECT_EQ(once->DefaultQueue, "q1");
  EXPECT_EQ(ctx.Keys().AccessKeyID, "AK1");
  auto afresh = ctx.ReadProfileAfresh();
  ASSERT_TRUE(afresh);
  EXPECT_EQ(afresh->DefaultQueue, "q2");
  // Reading afresh does not replace the run's profile.
  EXPECT_EQ(ctx.Profile()->DefaultQueue, "q1");

  // With the file gone the bound profile still answers, while a fresh read fails and names the
  // path it tried.
  fs::remove(profile_);
  EXPECT_EQ(ctx.Profile()->DefaultQueue, "q1");
  EXPECT_EQ(ctx.ReadProfileAfresh().error().message(), "config file not exist.path:" + profile_);
}

// Without UseProfile the context finds the file itself. The first Profile() call comes before the
// rewrite, so q1 must persist after the file says q2.
TEST_F(ContextTest, WithoutABoundProfileItIsReadOnceFromThePathInForce) {
  WriteProfile(ProfileText("AK1", "q1"));
  // Seed keys that differ from those in the file, so that reading the profile can be seen not to
  // replace them.
  Context ctx(io_, settings_, {.AccessKeyID = "SEED", .SecretAccessKey = "S", .Endpoint = "e"});
  EXPECT_EQ(ctx.ProfilePath(), profile_);
  EXPECT_EQ(ctx.Profile()->DefaultQueue, "q1");
  WriteProfile(ProfileText("AK2", "q2"));
  EXPECT_EQ(ctx.Profile()->DefaultQueue, "q1");
  // Keys come from a profile only when one is bound.
  EXPECT_EQ(ctx.Keys().AccessKeyID, "SEED");

  // A profile that cannot be read stays unread for the run.
  fs::remove(profile_);
  // A second context is needed because the first already holds q1. Its first read fails, and that
  // failure is kept: Profile() still fails once the file is back, although ReadProfileAfresh()
  // succeeds.
  Context missing(io_, settings_);
  EXPECT_EQ(missing.Profile().error().message(), "config file not exist.path:" + profile_);
  WriteProfile(ProfileText("AK3", "q3"));
  EXPECT_FALSE(missing.Profile());
  EXPECT_TRUE(missing.ReadProfileAfresh());
}

// Follows one context through two sets of keys, the seed keys and then those of a bound profile,
// and counts how often the builders run.
TEST_F(ContextTest, FacadesAreBuiltOnceFromTheKeysAndAgainForANewProfile) {
  Context ctx(io_, settings_, {.AccessKeyID = "AK0", .SecretAccessKey = "SK0", .Endpoint = "e0"});
  std::vector<std::string> built;
  auto fake = std::make_shared<RecordingPlatform>();
  ctx.builders.platform = [&](const PlatformKeys& k, const services::vokt::Endpoints& fixed) {
    // A builder may use the context it builds for.
    EXPECT_EQ(ctx.Keys().AccessKeyID, k.AccessKeyID);
    // Joins everything the builder was given into one string, so a single comparison covers the
    // keys, their endpoint and both fixed endpoints from the settings.
    built.push_back("v1 " + k.AccessKeyID + " " + k.SecretAccessKey + " " + k.Endpoint + " " +
                    fixed.Global + " " + fixed.Beijing);
    return util::Result<std::shared_ptr<services::vokt::Interface>>(fake);
  };
  // Counts attempts, since a builder that fails leaves no facade to compare.
  int v2Builds = 0;
  ctx.builders.platformV2 = [&](const PlatformKeys&, const services::vokt::Endpoints&)
      -> util::Result<std::shared_ptr<services::vokt::v2::Interface>> {
    ++v2Builds;
    return util::Fail("no v2 here");
  };

  ASSERT_TRUE(ctx.Platform());
  ASSERT_TRUE(ctx.Platform());
  // The builder hands out the same fake each time, so equal pointers alone would not prove that
  // the facade is kept; the single entry in built after three calls does.
  EXPECT_EQ(ctx.Platform()->get(), fake.get());
  EXPECT_EQ(built, std::vector<std::string>{"v1 AK0 SK0 e0 global.test beijing.test"});
  // A failure is not kept: the next use tries again.
  EXPECT_EQ(ctx.PlatformV2().error().message(), "no v2 here");
  EXPECT_FALSE(ctx.PlatformV2());
  // Two calls to PlatformV2() ran the builder twice, where three successful calls to Platform()
  // ran theirs once.
  EXPECT_EQ(v2Builds, 2);

  // Binding a profile makes the context drop the kept facade. The next Platform() call builds
  // again with AK1 and SK, and nothing of AK0, SK0 or e0 remains.
  WriteProfile(ProfileText("AK1", "q1"));
  auto loaded = Loaded();
  ctx.UseProfile(profile_, loaded);
  ASSERT_TRUE(ctx.Platform());
  ASSERT_EQ(built.size(), 2u);
  // The profile text sets no endpoint, so the expected value is taken from the loaded
  // configuration instead of being spelled out.
  EXPECT_EQ(built[1], "v1 AK1 SK " + loaded.Endpoint + " global.test beijing.test");
}

// Unlike the platform facade, these two clients take their keys from the file at the time of the
// call. The test changes the file in steps and checks both the keys passed and the wording of each
// failure.
TEST_F(ContextTest, DevAndInferenceClientsReadTheProfileAfresh) {
  WriteProfile(ProfileText("AK1", "q1"));
  Context ctx(io_, settings_);
  ctx.UseProfile(profile_, Loaded());
  std::vector<std::string> keys;
  bool fail = false;
  // Both stubs fail on purpose, so no real client is needed: the recorded key shows which profile
  // was read, and the returned text shows what the context puts in front of a builder's error.
  ctx.builders.dev =
      [&](const PlatformKeys& k,
          const services::vokt::Endpoints&) -> util::Result<services::vokt::dev::Client> {
    keys.push_back("dev " + k.AccessKeyID);
    return util::Fail(fail ? "endpoint can not be empty" : "built");
  };
  ctx.builders.inference =
      [&](const PlatformKeys& k,
          const services::vokt::Endpoints&) -> util::Result<services::vokt::inference::v2::Client> {
    keys.push_back("inference " + k.AccessKeyID);
    return util::Fail(fail ? "endpoint can not be empty" : "built");
  };
  // These read the error straight from the result, which works because each call in this test is
  // expected to fail.
  auto devError = [&] { return ctx.Dev().error().message(); };
  auto inferenceError = [&] { return ctx.Inference().error().message(); };

  // The file as it is now, not as the frame loaded it.
  WriteProfile(ProfileText("AK2", "q1"));
  EXPECT_EQ(devError(), "failed to initialize dev SDK client: built");
  EXPECT_EQ(inferenceError(), "failed to initialize inference SDK client: built");
  EXPECT_EQ(keys, (std::vector<std::string>{"dev AK2", "inference AK2"}));

  fail = true;
  EXPECT_EQ(devError(), "failed to initialize dev SDK client: endpoint can not be empty");
  EXPECT_EQ(inferenceError(),
            "failed to initialize inference SDK client: endpoint can not be empty");

  // A profile without credentials is refused before a builder runs. The two clients word it
  // differently: the dev client gives the bare message, the inference client adds its prefix.
  WriteProfile("region: cn-bj\n");
  EXPECT_EQ(devError(), "configuration or credentials are nil");
  EXPECT_EQ(inferenceError(),
            "failed to initialize inference SDK client: configuration or credentials are nil");
  fs::remove(profile_);
  EXPECT_EQ(devError(), "config file not exist.path:" + profile_);
  EXPECT_EQ(inferenceError(), "config file not exist.path:" + profile_);
  // Two rounds reached the two builders, giving four entries; the rounds without credentials and
  // without a file added none.
  EXPECT_EQ(keys.size(), 4u);
}

// The stubs fail after noting their input, so seen holds what the latest builder received.
TEST_F(ContextTest, IdentityAndStorageUseTheDeploymentsEndpoints) {
  Context ctx(io_, settings_);
  std::string seen;
  ctx.builders.identity = [&](const PlatformKeys& k) -> util::Result<services::iam::Client> {
    seen = k.AccessKeyID + " " + k.SecretAccessKey + " " + k.Endpoint;
    return util::Fail("identity");
  };
  ctx.builders.storage = [&](const PlatformKeys& k, const services::kvq::api::ServiceSettings& s)
      -> util::Result<std::shared_ptr<services::kvq::Client>> {
    seen = k.AccessKeyID + " " + k.Endpoint + " " + s.DefaultEndpoint;
    return util::Fail("storage");
  };
  // The caller gives no endpoint; iam.test is filled in from the settings.
  EXPECT_FALSE(ctx.Identity({.AccessKeyID = "AK", .SecretAccessKey = "SK"}));
  EXPECT_EQ(seen, "AK SK iam.test");
  // Here the caller's own endpoint is kept, and the configured kvq.test travels beside it in the
  // service settings.
  EXPECT_FALSE(ctx.Storage({.AccessKeyID = "TMP", .SecretAccessKey = "S", .Endpoint = "bj.kvq"}));
  EXPECT_EQ(seen, "TMP bj.kvq kvq.test");
}

// The job group run in-process against the recording fake, with the profile bound as the frame
// binds it.
class JobInProcess : public ContextTest {
 protected:
  // The order matters: the base creates the directory and the settings, the profile must be on
  // disk before Loaded() reads it, and the context must exist before the command group is built on
  // it.
  void SetUp() override {
    ContextTest::SetUp();
    WriteProfile(ProfileText("AK1", "queue-p"));
    ctx_ = std::make_unique<Context>(io_, settings_);
    ctx_->UseProfile(profile_, Loaded());
    // Replaces the builder before a command runs, so the commands reach the fake and no network
    // client.
    ctx_->builders.platform = [this](const PlatformKeys&, const services::vokt::Endpoints&) {
      return util::Result<std::shared_ptr<services::vokt::Interface>>(fake_);
    };
    // The first template argument is the response type and the rest are the parameter types; the
    // same parameter types are later given to Last to get the recorded arguments back. The one job
    // returned here is behind the "Page 1 of 1 (Total items: 1)" heading.
    fake_->On<v1::OpenAPIJobListResponse, v1::OpenAPIJobListRequest>(
        "ListJobs", [](const v1::OpenAPIJobListRequest&) {
          v1::OpenAPIJobListResponse r;
          r.Result.Total = 1;
          r.Result.Jobs.push_back({});
          r.Result.Jobs.back().Name = "train";
          return util::Result<v1::OpenAPIJobListResponse>(r);
        });
    // Empty answers are enough for get, stop and delete, because their test looks mainly at the
    // request that was sent.
    fake_->On<v1::OpenAPIGetJobResponse, v1::GetAIJobOptions>(
        "GetJob", [](const v1::GetAIJobOptions&) {
          return util::Result<v1::OpenAPIGetJobResponse>(v1::OpenAPIGetJobResponse{});
        });
    fake_->On<v1::OpenAPIJobStopResponse, v1::StopAIJobOptions>(
        "StopJob", [](const v1::StopAIJobOptions&) {
          return util::Result<v1::OpenAPIJobStopResponse>(v1::OpenAPIJobStopResponse{});
        });
    fake_->On<v1::OpenAPIJobDeleteResponse, v1::DeleteAIJobOptions>(
        "DeleteJob", [](const v1::DeleteAIJobOptions&) {
          return util::Result<v1::OpenAPIJobDeleteResponse>(v1::OpenAPIJobDeleteResponse{});
        });
    // This call takes two parameters, the body and the options, so both types are listed and Last
    // returns a pair of values to unpack.
    fake_->On<v1::OpenAPIJobCreateResponse, v1::OpenAPIJobCreateRequest, v1::CreateAIJobOptions>(
        "CreateJob", [](const v1::OpenAPIJobCreateRequest&, const v1::CreateAIJobOptions&) {
          v1::OpenAPIJobCreateResponse r;
          r.Result.JobID = "job-1";
          return util::Result<v1::OpenAPIJobCreateResponse>(r);
        });
    // One command tree serves all the runs of a test, so a flag value left over from one run would
    // show up in the next.
    job_ = job::jobCmd(*ctx_);
  }

  // Empties the output first, so that checks see only what the latest run printed.
  util::Status Run(const std::vector<std::string>& args) {
    out_.str("");
    return job_->Execute(args, io_);
  }

  // Set here so that it exists before SetUp registers its answers. The order of the members below
  // also matters: job_ is destroyed before the context it was built on.
  std::shared_ptr<RecordingPlatform> fake_ = std::make_shared<RecordingPlatform>();
  std::unique_ptr<Context> ctx_;
  std::unique_ptr<cli::Command> job_;
};

TEST_F(JobInProcess, EachCommandAddressesThePoolAndQueueOfItsFlagsOrTheProfile) {
  struct Case {
    std::vector<std::string> args;
    std::string call;
    std::string job, pool, queue;
  };
  // A missing flag falls back to pool-p or queue-p of the profile. The second row shows a pool
  // that is not sent as typed: vokt-abc becomes vokt-serverless. The third puts -q before the
  // subcommand, the fourth uses the long spelling --pool.
  const Case cases[] = {
      {{"get", "j1"}, "GetJob", "j1", "pool-p", "queue-p"},
      {{"get", "j1", "-p", "vokt-abc", "-q", "q9"}, "GetJob", "j1", "vokt-serverless", "q9"},
      {{"-q", "q8", "stop", "j2"}, "StopJob", "j2", "pool-p", "q8"},
      {{"delete", "j3", "--pool", "own"}, "DeleteJob", "j3", "own", "queue-p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    auto st = Run(c.args);
    ASSERT_TRUE(st) << st.error().message();
    // Confirms which call came last before its arguments are read, since the type asked of Last
    // depends on the name of the call.
    ASSERT_EQ(fake_->Names().back(), c.call);
    // The three calls use different option types with the same three values; copying them into one
    // type lets a single set of checks serve each row.
    v1::GetAIJobOptions got;
    if (c.call == "GetJob") {
      got = std::get<0>(fake_->Last<v1::GetAIJobOptions>("GetJob"));
    } else if (c.call == "StopJob") {
      auto [o] = fake_->Last<v1::StopAIJobOptions>("StopJob");
      // The braces fill the fields by position: job, then pool, then queue.
      got = {o.JobID, o.ResourcePoolID, o.QueueID};
    } else {
      auto [o] = fake_->Last<v1::DeleteAIJobOptions>("DeleteJob");
      got = {o.JobID, o.ResourcePoolID, o.QueueID};
    }
    EXPECT_EQ(got.JobID, c.job);
    EXPECT_EQ(got.ResourcePoolID, c.pool);
    EXPECT_EQ(got.QueueID, c.queue);
  }
  // The console address comes from the context's settings.
  ASSERT_TRUE(Run({"get", "j1"}));
  // Checks the end of the output, so the address must be the last thing printed; it carries the
  // job from the argument and the pool from the profile.
  EXPECT_TRUE(out_.str().ends_with(
      "\nJob Details URL: https://console.test/vokt/#/job/detail/j1?poolId=pool-p\n"))
      << out_.str();
}

// Runs list twice on one command tree, first with paging flags and then without them.
TEST_F(JobInProcess, ListSendsItsPagingFlagsAndPrintsThePage) {
  ASSERT_TRUE(Run({"list", "--size", "20", "--order", "asc"}));
  auto [req] = fake_->Last<v1::OpenAPIJobListRequest>("ListJobs");
  EXPECT_EQ(req.ResourcePoolID, "pool-p");
  EXPECT_EQ(req.Queue, "queue-p");
  // The page number and the sort field were not given on the command line, so these are their
  // defaults, next to the 20 and asc that were.
  EXPECT_EQ(req.PageNo, 1);
  EXPECT_EQ(req.PageSize, 20);
  EXPECT_EQ(req.Order, "asc");
  EXPECT_EQ(req.OrderBy, "createdAt");
  EXPECT_TRUE(out_.str().starts_with("Page 1 of 1 (Total items: 1)\n\n")) << out_.str();
  EXPECT_NE(out_.str().find("train"), std::string::npos);

  // The next run starts from the defaults again.
  ASSERT_TRUE(Run({"ls", "-q", "other"}));
  auto [again] = fake_->Last<v1::OpenAPIJobListRequest>("ListJobs");
  // The earlier --size 20 and --order asc are gone: the size is back at 100 and the order at desc,
  // also when the command is reached by its alias ls.
  EXPECT_EQ(again.PageSize, 100);
  EXPECT_EQ(again.Order, "desc");
  EXPECT_EQ(again.Queue, "other");
}

// The first run sets many optional flags and the second leaves them out, so a value that survived
// would appear in the second request.
TEST_F(JobInProcess, CreateBuildsTheRequestFromItsFlagsAndNothingOfOneRunReachesTheNext) {
  auto st = Run({"create", "--name", "n", "--command", "python a.py", "--image", "img", "--gpu",
                 "a100=2", "--label", "k=v", "--replicas", "3", "--metrics-port", "9000"});
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(out_.str(), "job.PyTorchJob job-1 created\n");
  {
    auto [req, opts] =
        fake_->Last<v1::OpenAPIJobCreateRequest, v1::CreateAIJobOptions>("CreateJob");
    EXPECT_EQ(req.Name, "n");
    EXPECT_EQ(req.Queue, "queue-p");
    EXPECT_EQ(req.JobFramework, "PyTorchJob");
    EXPECT_EQ(req.Priority, "normal");
    // Single() gives a pointer, checked before use so that a request without a single spec ends
    // the test instead of crashing it.
    const auto* spec = req.JobSpec.Single();
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->Image, "img");
    EXPECT_EQ(spec->Command, "python a.py");
    EXPECT_EQ(spec->Replicas, 3);
    ASSERT_TRUE(spec->Resources);
    ASSERT_EQ(spec->Resources->size(), 1u);
    // The part of "a100=2" before the equals sign becomes the name of the resource; the label k=v
    // is split the same way, giving the key k below.
    EXPECT_EQ(spec->Resources->front().Name, "a100");
    ASSERT_TRUE(req.Labels);
    ASSERT_EQ(req.Labels->size(), 1u);
    EXPECT_EQ(req.Labels->front().Key, "k");
    ASSERT_TRUE(req.PortConfigs);
    EXPECT_EQ(req.PortConfigs->PortConfig->front().ContainerPort, 9000);
    EXPECT_EQ(opts.ResourcePoolID, "pool-p");
    // No -u was given in this run, so the user name comes from the profile.
    EXPECT_EQ(opts.Username, "me");
  }

  ASSERT_TRUE(Run({"create", "--name", "m", "--command", "c", "--image", "i2", "-p", "own", "-u",
                   "someone", "-q", "q2"}));
  auto [req, opts] = fake_->Last<v1::OpenAPIJobCreateRequest, v1::CreateAIJobOptions>("CreateJob");
  EXPECT_EQ(req.Name, "m");
  EXPECT_EQ(req.Queue, "q2");
  // Three replicas were asked for in the first run; without the flag the count returns to 1.
  EXPECT_EQ(req.JobSpec.Single()->Replicas, 1);
  // Resources and labels are present but empty when no flag names one, whereas the port
  // configuration is absent altogether.
  EXPECT_TRUE(req.JobSpec.Single()->Resources->empty());
  EXPECT_TRUE(req.Labels->empty());
  EXPECT_FALSE(req.PortConfigs);
  EXPECT_EQ(opts.ResourcePoolID, "own");
  EXPECT_EQ(opts.Username, "someone");

  // Nothing reaches the platform when a rule refuses the flags.
  const size_t calls = fake_->Names().size();
  // Neither --command nor --script-file is given, so the run fails; the unchanged number of calls
  // shows that it stopped before CreateJob.
  EXPECT_EQ(Run({"create", "--name", "x", "--image", "i"}).error().message(),
            "必须且只能指定 --command/-c 或 --script-file 其中之一");
  EXPECT_EQ(fake_->Names().size(), calls);
}

// The version-2 facade, recording the pools and queues asked for.
class FakePoolsV2 final : public services::vokt::v2::Interface {
 public:
  // The interface declares its methods const, which is why the records they write are mutable
  // members.
  util::Result<v2api::DescribeResourcePoolResponse> DescribeResourcePool(
      const std::string& poolID) const override {
    calls.push_back("pool " + poolID);
    v2api::DescribeResourcePoolResponse r;
    r.ResourcePool.ResourcePoolID = poolID;
    return r;
  }
  util::Result<v2api::DescribeResourcePoolOverviewResponse> DescribeResourcePoolOverview()
      const override {
    // A command that strays to a method the test does not expect fails with this text instead of
    // receiving an empty answer.
    return util::Fail("not faked");
  }
  util::Result<v2api::DescribeResourcePoolsResponse> DescribeResourcePools(
      v2api::DescribeResourcePoolsRequest) const override {
    return util::Fail("not faked");
  }
  util::Result<v2api::DescribeResourceQueueResponse> DescribeResourceQueue(
      const std::string&) const override {
    return util::Fail("not faked");
  }
  util::Result<v2api::DescribeResourceQueuesResponse> DescribeResourceQueues(
      v2api::DescribeResourceQueuesRequest& request) const override {
    calls.push_back("queues " + request.ResourcePoolID);
    // The request arrives by reference, so a copy is stored and later changes by the caller do not
    // alter the record.
    queues.push_back(request);
    v2api::DescribeResourceQueuesResponse r;
    r.Queues.push_back({});
    r.Queues.back().QueueName = "main-queue";
    r.Queues.back().QueueID = "q-1";
    return r;
  }

  // Holds pool and queue calls in one list, so their order across both command groups can be
  // checked.
  mutable std::vector<std::string> calls;
  mutable std::vector<v2api::DescribeResourceQueuesRequest> queues;
};

// Runs both command groups on one context and one fake, with the pool taken from the profile in
// one run and from -p in the other.
TEST_F(ContextTest, PoolAndQueueCommandsRunAgainstAFakeOfTheVersion2Facade) {
  WriteProfile(ProfileText("AK1", "queue-p"));
  Context ctx(io_, settings_);
  ctx.UseProfile(profile_, Loaded());
  auto fake = std::make_shared<FakePoolsV2>();
  ctx.builders.platformV2 = [&](const PlatformKeys&, const services::vokt::Endpoints&) {
    return util::Result<std::shared_ptr<services::vokt::v2::Interface>>(fake);
  };
  auto queue = queue::queueCmd(ctx);
  ASSERT_TRUE(queue->Execute({"list", "-k", "main", "-s", "7"}, io_));
  ASSERT_TRUE(queue->Execute({"list", "-p", "own"}, io_));
  ASSERT_EQ(fake->queues.size(), 2u);
  EXPECT_EQ(fake->queues[0].ResourcePoolID, "pool-p");
  EXPECT_EQ(fake->queues[0].Keyword, "main");
  EXPECT_EQ(fake->queues[0].PageSize, 7);
  EXPECT_EQ(fake->queues[0].PageNumber, 3);
  EXPECT_EQ(fake->queues[0].OrderBy, "dec");
  EXPECT_EQ(fake->queues[1].ResourcePoolID, "own");
  // Nothing of the first run's "-k main -s 7" carries over: the keyword is empty and the page size
  // is back at 100.
  EXPECT_EQ(fake->queues[1].Keyword, "");
  EXPECT_EQ(fake->queues[1].PageSize, 100);
  EXPECT_NE(out_.str().find("main-queue"), std::string::npos) << out_.str();

  auto pool = pool::poolCmd(ctx);
  ASSERT_TRUE(pool->Execute({"get"}, io_));
  ASSERT_TRUE(pool->Execute({"get", "-p", "p2"}, io_));
  // Each command made exactly one call, in the order run; get without -p asks for the profile's
  // pool-p.
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"queues pool-p", "queues own", "pool pool-p", "pool p2"}));
}

// The frame binds the profile it loads from --config: a command that resolves pool and queue
// after its client was built still sees that profile, whatever happened to the file since.
TEST_F(ContextTest, TheFrameLoadsTheProfileOnceForTheRun) {
  // The default profile and the one named by -C differ in key and queue, so the checks below can
  // tell which was used. The pool is pool-p in both and does not distinguish them.
  WriteProfile(ProfileText("AK1", "queue-loaded"));
  const std::string other = (root_ / "other.yaml").string();
  std::ofstream(other) << ProfileText("AK9", "queue-other");

  // The frame is initialised before commands are added, and the builder is replaced before
  // Execute, which is when it gets called.
  auto frame = NewCli({"job", "list", "-C", other});
  ASSERT_TRUE(frame->Init());
  frame->AddCommands({job::jobCmd});
  auto fake = std::make_shared<RecordingPlatform>();
  fake->On<v1::OpenAPIJobListResponse, v1::OpenAPIJobListRequest>(
      "ListJobs", [](const v1::OpenAPIJobListRequest&) {
        return util::Result<v1::OpenAPIJobListResponse>(v1::OpenAPIJobListResponse{});
      });
  std::string keys;
  // Runs in the middle of Execute and rewrites the profile there. The key recorded is AK9, and the
  // request must still carry queue-other, as loaded, although the file by then says
  // queue-rewritten.
  frame->context().builders.platform = [&](const PlatformKeys& k,
                                           const services::vokt::Endpoints&) {
    keys = k.AccessKeyID;
    // The queue is resolved after this: the file changing now must not matter.
    std::ofstream(other) << ProfileText("AK9", "queue-rewritten");
    return util::Result<std::shared_ptr<services::vokt::Interface>>(fake);
  };
  ASSERT_TRUE(frame->Execute(io_));
  EXPECT_EQ(keys, "AK9");
  EXPECT_EQ(frame->context().ProfilePath(), other);
  auto [req] = fake->Last<v1::OpenAPIJobListRequest>("ListJobs");
  EXPECT_EQ(req.ResourcePoolID, "pool-p");
  EXPECT_EQ(req.Queue, "queue-other");
  // Shows that the rewrite did reach the file, so the queue-other in the request can only have
  // come from the profile held in memory.
  EXPECT_EQ(frame->context().ReadProfileAfresh()->DefaultQueue, "queue-rewritten");
}

}  // namespace
}  // namespace vokt::cmd
