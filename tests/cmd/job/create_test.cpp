// Job description files and the builders of the create roads.
#include "cmd/job/create.hpp"
#include "support/helpers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cmd/job/jobfile.hpp"

namespace vokt::cmd::job {
namespace {

namespace fs = std::filesystem;

// Writes each description to a real file and parses it by path, because the file name takes part
// in choosing the reader.
class JobFiles : public ::testing::Test {
 protected:
  util::Result<ParsedJobFile> Parse(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is parsed. Opening truncates, so one test can use the same file name for many
    // texts.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return parseJobFile((dir_ / name).string());
  }
  testsupport::TempDir tmp_{"vokt-jobfile"};
  // Must stay below tmp_: members are initialised in the order of their declaration, and this one
  // reads tmp_.
  const fs::path dir_ = tmp_.path();
};

TEST_F(JobFiles, TheNameAndTheFrameworkChooseTheShape) {
  // One file and the shape it must parse into. The framework is the name after normalising, not
  // the one written in the text.
  struct Case {
    const char* file;
    const char* text;
    bool roles;  // jobSpec is a role map
    const char* framework;
    const char* codeFilePath;  // what survives of codeSource.filePath
  };
  const char* json = R"({"name":"n","jobFramework":"pytorch","jobSpec":{"command":"c"},)"
                     R"("codeSource":{"filePath":"f","mountPath":"/m"}})";
  // The spelling of the framework decides more than its name. "rayJob" is taken as Ray and gives a
  // role map, while "rayjob" is not: it gets "Job" appended and keeps the ordinary spec. An empty
  // file has an empty framework, which becomes just "Job". A Ray file has a role map even when its
  // jobSpec is null or left out.
  const Case cases[] = {
      {"a.json", json, false, "PyTorchJob", "f"},
      // An upper-case ending is YAML; JSON text is YAML, and the YAML shape drops the path.
      {"a.JSON", json, false, "PyTorchJob", ""},
      {"a.yaml", "jobFramework: rayJob\njobSpec: {head: {image: i}}\n", true, "RayJob", ""},
      {"a.yaml", "jobFramework: rayjob\njobSpec: {image: i}\n", false, "rayjobJob", ""},
      // A key that the ordinary shape cannot take does not keep a Ray file from its own shape.
      {"a.yaml", "jobFramework: Ray\nfaultToleranceConfig: 5\njobSpec: {head: {image: i}}\n", true,
       "RayJob", ""},
      {"a.yaml", "", false, "Job", ""},
      {"a.json", R"({"name":"r","jobFramework":"RayJobJob"})", true, "RayJob", ""},
      {"a.json", R"({"name":"r","jobFramework":"RayJob","jobSpec":null})", true, "RayJob", ""},
  };
  for (const auto& c : cases) {
    // File names repeat between the cases, so the text is needed to tell which one failed.
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    auto p = Parse(c.file, c.text);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->request.JobSpec.Roles() != nullptr, c.roles);
    // Without roles the spec must be the single typed one, not the generic JSON value that a
    // misfit jobSpec falls back to.
    if (!c.roles) {
      EXPECT_NE(p->request.JobSpec.Single(), nullptr);
    }
    EXPECT_EQ(p->request.JobFramework, c.framework);
    EXPECT_EQ(p->request.CodeSource.FilePath, c.codeFilePath);
  }
}

TEST_F(JobFiles, EmptyYamlGivesAnEmptySpecThatStillCarriesHostNetwork) {
  auto p = Parse("e.yaml", "");
  ASSERT_TRUE(p);
  const auto* spec = p->request.JobSpec.Single();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->Replicas, 0);
  // The YAML reader writes an explicit false here, while privileged stays unset. The JSON reader
  // leaves both out when the file does, so the two formats do not give the same request.
  EXPECT_EQ(spec->HostNetwork, std::optional<bool>(false));
  EXPECT_EQ(spec->Privileged, std::nullopt);
  EXPECT_EQ(p->request.Name, "");
}

TEST_F(JobFiles, RayRolesAndTheSharedCommand) {
  // The top-level command replaces the commands "a" and "b" of the roles and also reaches the role
  // that has none. The key HEAD is normalised to "Head", while the worker names keep their
  // spelling.
  auto p = Parse("r.yaml",
                 "jobFramework: ray\ncommand: go\nusername: u1\n"
                 "jobSpec:\n  HEAD: {command: a, image: i, privileged: false}\n"
                 "  worker1: {command: b}\n  Worker: {}\n");
  ASSERT_TRUE(p);
  const auto* roles = p->request.JobSpec.Roles();
  ASSERT_NE(roles, nullptr);
  std::vector<std::string> names;
  for (const auto& [n, s] : *roles) {
    names.push_back(n);
    EXPECT_EQ(s.Command, "go") << n;
  }
  // The roles come out in byte order, not in file order: capitals sort before small letters, so
  // "Worker" precedes "worker1".
  EXPECT_EQ(names, (std::vector<std::string>{"Head", "Worker", "worker1"}));
  // A written false stays a set value and is not confused with a field that was left out.
  EXPECT_EQ(roles->at("Head").Privileged, std::optional<bool>(false));
  EXPECT_EQ(p->config.Username, "u1");
  EXPECT_EQ(p->config.Name, "");  // a Ray file fills only the user name of the ordinary shape

  // The head role may also be called master; each of these spellings must end up under the one key
  // "Head".
  for (const char* key : {"head", "Master", "master"}) {
    auto q =
        Parse("h.yaml", std::string("jobFramework: Ray\njobSpec:\n  ") + key + ": {image: i}\n");
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->request.JobSpec.Roles()->contains("Head")) << key;
  }
}

// A jobSpec that is no object is kept as the raw JSON value instead of failing the parse. The
// framework "mpi" only gets its suffix, without a change of case.
TEST_F(JobFiles, JsonKeepsWhatFitsNoTypedSpecAndLeavesHostNetworkOut) {
  auto p = Parse("g.json", R"({"name":"g","jobFramework":"mpi","jobSpec":"not a spec"})");
  ASSERT_TRUE(p);
  ASSERT_NE(p->request.JobSpec.Generic(), nullptr);
  EXPECT_TRUE(p->request.JobSpec.Generic()->is_string());
  EXPECT_EQ(p->request.JobFramework, "mpiJob");

  p = Parse("s.json",
            R"({"jobSpec":{"image":"i"},"portConfigs":{"portConfig":[{"path":"/p"},{}]}})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->request.JobSpec.Single()->HostNetwork, std::nullopt);
  const auto& ports = *p->request.PortConfigs->PortConfig;
  EXPECT_EQ(ports[0].Path, "/p");
  // The second port has no path and gets the default, while the first keeps the one it was given.
  EXPECT_EQ(ports[1].Path, "/metrics");
}

TEST_F(JobFiles, ReaderFailuresCarryTheirPrefix) {
  // Each case drives a different reader: JSON, ordinary YAML and Ray YAML. The prefixes below are
  // matched by index, so both arrays must keep the same order.
  const std::pair<const char*, const char*> cases[] = {
      {"a.json", "{"},
      {"a.yaml", "jobSpec:\n  replicas: many\n"},
      {"a.yaml", "jobFramework: ray\njobSpec: [1]\n"},
  };
  const char* prefixes[] = {
      "failed to parse json file: ", "failed to parse yaml: ", "failed to parse rayjob yaml: "};
  for (size_t i = 0; i < 3; ++i) {
    auto p = Parse(cases[i].first, cases[i].second);
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().message().starts_with(prefixes[i])) << p.error().message();
  }
  // Calls the parser directly, since Parse would create the file first.
  auto missing = parseJobFile((dir_ / "none.yaml").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("failed to read job file: "));
}

TEST(JobCreateBuilders, ResultLineJobId) {
  // Outer blanks, "&" and braces are taken off, then the text is split at each single blank. The
  // second piece is the ID, or the only piece if there is just one. In "&{a  b}" the two blanks
  // enclose an empty second piece, so the result is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"&{abc job-1}", "job-1"}, {"job-1", "job-1"}, {"  {job-2}  ", "job-2"},
      {"&{a  b}", ""},           {"a b c", "b"},     {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanJobID(in), want) << in;
}

TEST(JobCreateBuilders, WorkerNamesAndGpuEntries) {
  // An empty message means the name is accepted. The exact name "Head" has a message of its own,
  // while "head" fails the ordinary prefix rule. "gpu-worker" contains the word but does not start
  // with it.
  const std::pair<const char*, const char*> names[] = {
      {"worker", ""},
      {"Worker-a", ""},
      {"WORKER2", ""},
      {"", "worker 角色名不能为空"},
      {"Head", "worker 角色名不能为 \"Head\"（保留给 Head 角色）"},
      {"head", "worker 角色名 \"head\" 必须以 \"worker\" 前缀（大小写不敏感）"},
      {"gpu-worker", "worker 角色名 \"gpu-worker\" 必须以 \"worker\" 前缀（大小写不敏感）"},
  };
  for (const auto& [name, err] : names) {
    auto st = validateWorkerRoleName(name);
    EXPECT_EQ(st ? "" : st.error().message(), err) << name;
  }
  // Entries are split at commas, trimmed, and skipped when blank, so the middle one vanishes.
  // Negative counts pass, as the parser checks only the form of the number.
  auto two = parseWorkerGpuEntry(" a100=1 , ,h20=-2 ");
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::map<std::string, int64_t>{{"a100", 1}, {"h20", -2}}));
  EXPECT_TRUE(parseWorkerGpuEntry("  ")->empty());
  // A count is a decimal integer with at most one sign, and it must fit int64_t. Blanks right
  // after the equals sign are not trimmed, and the message repeats the refused text as it was
  // written.
  for (const char* count : {"1x", "+-1", " 1", "", "0x10", "99999999999999999999"}) {
    auto bad = parseWorkerGpuEntry(std::string("a=") + count);
    ASSERT_FALSE(bad) << count;
    EXPECT_EQ(bad.error().message(), std::string("invalid gpu count: ") + count);
  }
  // Both "c= 1" and "d=" are wrong; the message names the first.
  auto signs = parseGpuMapSlice({"a=+3", "b=-4", "c= 1", "d="});
  ASSERT_FALSE(signs);
  EXPECT_EQ(signs.error().message(), "invalid gpu count:  1");
  // An entry without an equals sign is passed over here, not refused.
  EXPECT_EQ(*parseGpuMapSlice({"a=+3", "b=-4", "skipped"}),
            (std::map<std::string, int64_t>{{"a", 3}, {"b", -4}}));

  v1::OpenAPIAIJobSpec head;
  head.Image = "img";
  head.Privileged = true;
  // The three lists are matched by index: worker-a gets 2 replicas and "a=1", worker-b gets 0
  // replicas and an empty entry. The image and privileged come from the head spec, and hostNetwork
  // stays unset because the head does not set it.
  auto roles = buildWorkerRoles({"worker-a", "worker-b"}, {2, 0}, {"a=1", ""}, head);
  ASSERT_TRUE(roles);
  EXPECT_EQ(roles->at("worker-a").Replicas, 2);
  EXPECT_EQ(roles->at("worker-a").Image, "img");
  // An empty GPU entry gives a resource list that is present but empty. The dereference relies on
  // that.
  EXPECT_EQ(roles->at("worker-b").Resources->size(), 0u);
  EXPECT_EQ(roles->at("worker-b").Privileged, std::optional<bool>(true));
  EXPECT_EQ(roles->at("worker-b").HostNetwork, std::nullopt);
  // The index in the message is the position in the GPU list, so the user can tell which of
  // several entries is wrong.
  auto badEntry = buildWorkerRoles({"worker-a"}, {1}, {"a=z"}, head);
  ASSERT_FALSE(badEntry);
  EXPECT_EQ(badEntry.error().message(), "解析 --worker-gpu[0] 失败: invalid gpu count: z");
}

TEST(JobCreateBuilders, RayRequestRulesInTheirOrder) {
  // Builds a new request on each call, so a change made by one case cannot leak into the next.
  auto base = [] {
    v1::OpenAPIJobCreateRequest r;
    r.Name = "n";
    v1::OpenAPIAIJobSpec head;
    head.Image = "i";
    head.Command = "c";
    head.Replicas = 1;
    r.JobSpec = v1::jobSpec(v1::jobSpec::RoleMap{{"Head", head}});
    return r;
  };
  // The unchanged request must pass; only then can an error below be put down to the case's
  // change.
  EXPECT_TRUE(validateRayJobRequest(base()));
  struct Case {
    std::function<void(v1::OpenAPIJobCreateRequest&)> change;
    std::string err;
  };
  // An empty message means the change is accepted. The runtime environment has to be valid JSON
  // but need not be an object: "42" passes, while the cut-off object fails.
  const Case cases[] = {
      {[](auto& r) { r.JobSpec.Roles()->at("Head").Replicas = 2; },
       "RayJob Head 角色的 replicas 必须为 1，当前为 2"},
      {[](auto& r) { (*r.JobSpec.Roles())["gpu"] = r.JobSpec.Roles()->at("Head"); },
       "RayJob 非 Head 角色名 \"gpu\" 必须以 \"worker\" 前缀（大小写不敏感）"},
      {[](auto& r) { r.JobSpec.Roles()->at("Head").HostNetwork = true; },
       "RayJob 不支持 hostNetwork=true（角色 Head）"},
      {[](auto& r) { r.JobSpec.Roles()->at("Head").Command.clear(); },
       "RayJob 需要 command 作为入口命令"},
      {[](auto& r) { r.FaultToleranceArgs = ""; }, ""},
      {[](auto& r) { r.RetentionPeriod = "1d"; }, "RayJob 不支持 retentionPeriod"},
      {[](auto& r) { r.AdvancedSettings.emplace().RuntimeEnv = "42"; }, ""},
      {[](auto& r) { r.AdvancedSettings.emplace().RuntimeEnv = "{\"a\":"; },
       "--runtime-env 必须为合法 JSON 字符串: "},
      {[](auto& r) { r.AdvancedSettings.emplace().RedisUsername = "u"; }, ""},
  };
  for (const auto& c : cases) {
    auto r = base();
    c.change(r);
    auto st = validateRayJobRequest(r);
    const std::string got = st ? "" : st.error().message();
    // A message ending in a colon and a blank is followed by the JSON parser's own detail, so only
    // its beginning is compared.
    if (c.err.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(c.err)) << got;
    } else {
      EXPECT_EQ(got, c.err);
    }
  }
}

TEST(JobCreateBuilders, PortConfigsFromAFileAreAdjustedByTheFlags) {
  // The list stands for the ports of the job file, and nullopt for a file without any. The checks
  // inside use EXPECT because the ASSERT macros need a function that returns void.
  auto run = [](std::optional<std::vector<v1::PortConfig>> file,
                std::vector<std::pair<const char*, const char*>> flags) {
    cli::Command cmd("create");
    addCreateCommandFlags(cmd);
    // Flags are set through the command, not in the options struct, because the code under test
    // must see which ones were written and not only their values.
    for (const auto& [name, value] : flags) EXPECT_TRUE(cmd.FindFlag(name)->Set(value));
    v1::OpenAPIJobCreateRequest req;
    if (file)
      req.PortConfigs = v1::PortConfigs{.PortConfig = *file, .InstanceID = "", .AgentID = ""};
    auto st = applyPortConfigsFromFlags(cmd.Options<CreateOptions>(), &req);
    EXPECT_TRUE(st);
    return req.PortConfigs;
  };
  // An empty list gets one Metrics entry with the default path.
  auto a = run(std::vector<v1::PortConfig>{}, {});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->PortConfig->size(), 1u);
  EXPECT_EQ(a->PortConfig->front().Usage, "Metrics");
  EXPECT_EQ(a->PortConfig->front().Path, "/metrics");
  // A written port replaces the first entry's and fills an empty usage; a written empty path
  // ends up as the default too; later entries keep theirs.
  auto b = run(std::vector<v1::PortConfig>{{1, "", "/a"}, {2, "x", ""}},
               {{"metrics-port", "9"}, {"metrics-path", ""}});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PortConfig->at(0).ContainerPort, 9);
  EXPECT_EQ(b->PortConfig->at(0).Usage, "Metrics");
  EXPECT_EQ(b->PortConfig->at(0).Path, "/metrics");
  EXPECT_EQ(b->PortConfig->at(1).Path, "/metrics");
  EXPECT_EQ(b->PortConfig->at(1).Usage, "x");
  // No file configuration and no written port: nothing.
  EXPECT_FALSE(run(std::nullopt, {}));
  // The default value written explicitly still counts as written.
  auto d = run(std::nullopt, {{"metrics-port", "2333"}});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->PortConfig->front().ContainerPort, 2333);
}

// The options of one command line of `job create`, read through its flags.
CreateOptions OptionsOf(const std::vector<std::pair<const char*, const char*>>& flags) {
  cli::Command cmd("create");
  addCreateCommandFlags(cmd);
  // A misspelled flag or refused value is reported under the flag's name.
  for (const auto& [name, value] : flags) EXPECT_TRUE(cmd.FindFlag(name)->Set(value)) << name;
  return cmd.Options<CreateOptions>();
}

// On both roads of a file, a flag written on the command line overrides the file even when it is
// written to its default, and a flag not written leaves the file's value alone.
TEST(JobCreateOverrides, AFlagWrittenToItsDefaultStillOverridesTheFile) {
  // The file's values differ from the ones written by the flags, 3 replicas against 1 for
  // instance. An override that was wrongly skipped would therefore show.
  v1::OpenAPIAIJobSpec fileSpec;
  fileSpec.Command = "c";
  fileSpec.Image = "img";
  fileSpec.Replicas = 3;
  fileSpec.Privileged = true;
  fileSpec.HostNetwork = true;
  const auto ordinary = [&] {
    v1::OpenAPIJobCreateRequest r;
    r.Priority = "high";
    r.VisibleScope = 0;
    r.JobSpec = v1::jobSpec(fileSpec);
    return r;
  };
  const auto ray = [&] {
    v1::OpenAPIJobCreateRequest r;
    // Both roles start from the same spec, so the checks can tell whether an override reaches the
    // worker as well as the head.
    r.JobSpec = v1::jobSpec(v1::jobSpec::RoleMap{{"Head", fileSpec}, {"worker1", fileSpec}});
    r.AdvancedSettings.emplace();
    r.AdvancedSettings->RuntimeEnv = "{}";
    r.AdvancedSettings->SubmitterBackoffLimit = 5;
    return r;
  };
  // One list serves both roads, although some flags matter to only one of them: replicas to the
  // ordinary spec and the backoff limit to the Ray settings.
  const std::vector<std::pair<const char*, const char*>> defaults = {
      {"replicas", "1"},      {"privileged", "false"}, {"image", ""},
      {"priority", "normal"}, {"visible-scope", "1"},  {"submitter-backoff-limit", "0"}};

  auto req = ordinary();
  ASSERT_TRUE(applyFlagOverrides(OptionsOf(defaults), req));
  const auto* spec = req.JobSpec.Single();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->Replicas, 1);
  EXPECT_EQ(spec->Privileged, std::optional<bool>(false));
  EXPECT_EQ(spec->Image, "");
  EXPECT_EQ(spec->HostNetwork, std::optional<bool>(true));  // not written
  EXPECT_EQ(req.Priority, "normal");
  EXPECT_EQ(req.VisibleScope, std::optional<int64_t>(1));

  // The Ray road applies image and privileged to each role and takes the backoff limit from 5 to
  // 0.
  req = ray();
  ASSERT_TRUE(applyFlagOverrides(OptionsOf(defaults), req));
  for (const char* role : {"Head", "worker1"}) {
    const auto& r = req.JobSpec.Roles()->at(role);
    EXPECT_EQ(r.Privileged, std::optional<bool>(false)) << role;
    EXPECT_EQ(r.Image, "") << role;
    EXPECT_EQ(r.Replicas, 3) << role;  // the Ray road has no --replicas
  }
  EXPECT_EQ(req.AdvancedSettings->SubmitterBackoffLimit, 0);
  EXPECT_EQ(req.AdvancedSettings->RuntimeEnv, "{}");  // not written

  // Nothing written: both files stay as they were.
  for (auto file : {ordinary(), ray()}) {
    // The overrides work in place, so a copy is changed and the original kept for comparison.
    auto kept = file;
    ASSERT_TRUE(applyFlagOverrides(OptionsOf({}), kept));
    // Comparing the encoded requests covers the fields together, without a check for each of them.
    EXPECT_EQ(v1::EncodeJobCreateRequest(kept, false).value(),
              v1::EncodeJobCreateRequest(file, false).value());
  }
}

}  // namespace
}  // namespace vokt::cmd::job
