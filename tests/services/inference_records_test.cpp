// The inference-service records: exact bytes written (the left-out-when-empty keys, nested
// records that are always written, float32 forms), and what reading accepts and refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/inference/v2/records.hpp"

namespace api = services::vokt::inference::v2;

namespace {

// The check is not fatal: a record that can't be encoded reports the encoder's message here and
// then comes back as "", so the caller's comparison fails too instead of the test stopping.
template <class T>
std::string Json(const T& v) {
  auto out = codec::json::Encode(v);
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return out.value_or("");
}

// Fixes the order of the keys and the forms of emptiness: a nested record such as resourcePool or
// aiGateway is written out with its zero values, a list or map that was not filled is null, and a
// plain value is "", 0 or false.
TEST(InferenceRecordsWrite, EmptyServiceConf) {
  EXPECT_EQ(
      Json(api::ServiceConf{}),
      R"({"name":"","acceleratorType":"","instanceCount":0,"workloadType":"",)"
      R"("resourcePool":{"resourcePoolId":"","resourcePoolName":"","queueName":"","resourcePoolType":""},)"
      R"("storage":{"shmSize":0,"volumns":null},"containers":null,)"
      R"("access":{"publicAccess":false,"eip":"","networkType":"","aiGateway":{"enableAuth":false},)"
      R"("serviceLabels":null,"serviceAnnotations":null},)"
      R"("log":{"persistent":false},"deploy":{"canaryStrategy":null,"schedule":{"priority":""}},)"
      R"("misc":{"podLabels":null,"gracePeriodSec":0,"fedPodsPerIns":0,"enableRDMA":false},)"
      R"("hpa":{"timeBased":null,"metricBased":null}})");
}

TEST(InferenceRecordsWrite, LeftOutWhenEmpty) {
  struct Case {
    const char* name;
    // Encoded while the table is being built, so an encoding failure is reported before the loop
    // and without the case's name; the name goes with the comparisons.
    std::string got;
    const char* want;
  };

  // Of the sources not set here, tzq is still written as null, while nwd, dataset, jmr and kvq
  // disappear; so does dynamic, which is false.
  api::VolumnConf hostOnly;
  hostOnly.VolumeType = "hostpath";
  hostOnly.VolumnName = "v1";
  hostOnly.Hostpath = api::HostPathConfig{"/mnt"};

  // Records that are present are written even if they hold nothing. nwd and dataset shrink to {}
  // because their keys are left out when empty, jmr shows its four keys with zero values, and kvq
  // keeps its secret but drops an empty sourcePath.
  api::VolumnConf everything;
  everything.VolumeType = "kvq";
  everything.VolumnName = "v2";
  everything.Dynamic = true;
  everything.Nwd = api::NWDConfig{};  // present, all of its keys empty
  everything.Dataset = api::DataSetConfig{};
  everything.Jmr = api::JMRConfig{};
  everything.Kvq = api::KVQConfig{};

  api::ContainerConf plain;
  plain.Name = "c";

  api::ContainerConf withHooks;
  // A default handler is enough to bring out the postStart key, with null actions and sleepSec 0;
  // in the plain container above, where no handler is set, the key is missing.
  withHooks.PostStart = api::LifecycleHandlerConf{};
  withHooks.PreStop.emplace().TcpSocket = api::TCPSocketAction{80};
  withHooks.IsInitContainer = true;
  withHooks.Command.emplace();  // filled but empty: always written, as []

  api::Misc misc;
  misc.PodLabels.emplace();       // {} (always written)
  misc.PodAnnotations.emplace();  // empty map: left out

  api::Misc miscFilled;
  // "b" goes in before "a", while the expected text has "a" first: the keys must come out sorted
  // and not in the order of insertion.
  miscFilled.PodAnnotations.emplace()["b"] = "2";
  (*miscFilled.PodAnnotations)["a"] = "1";

  api::PortConf port;
  port.Name = "http";
  port.Port = 80;
  // Filled by position, so the order here is that of the record's members: protocol, name, port,
  // prefix, rewrite. Four of the five are strings, so a swap would compile and show up in the
  // comparison alone.
  api::PortConf portFull{"TCP", "http", 80, "/v1", "/"};

  api::ServiceBriefStat stat;
  stat.Status = 3;
  api::InsInfo ins;
  ins.Hazard = true;

  // Two rows hold differences that are easily missed. The probe handler writes its socket action
  // as tcpSocketAction, while the lifecycle handlers use tcpSocket. The update result is
  // initialised with the code, message and request id first, yet serviceId has to lead the JSON.
  const Case cases[] = {
      {"volume with a host path only", Json(hostOnly),
       R"({"volumeType":"hostpath","volumnName":"v1","tzq":null,"hostpath":{"sourcePath":"/mnt"}})"},
      {"volume with every source", Json(everything),
       R"({"volumeType":"kvq","volumnName":"v2","dynamic":true,"tzq":null,"hostpath":null,)"
       R"("nwd":{},"dataset":{},"jmr":{"instanceId":"","storageType":"","capacity":0,"sourcePath":""},)"
       R"("kvq":{"secret":{"name":"","namespace":""}}})"},
      {"kvq with a path", Json(api::KVQConfig{{"s", "ns"}, "bucket/dir"}),
       R"({"secret":{"name":"s","namespace":"ns"},"sourcePath":"bucket/dir"})"},
      {"container without lifecycle actions", Json(plain),
       R"({"name":"c","cpus":0,"memory":0,"acceleratorCount":0,"command":null,"runArgs":null,)"
       R"("ports":null,"envs":null,"image":{"imageType":0,"imageUrl":"","username":"","password":""},)"
       R"("volumeMounts":null,"startupsProbe":null,"readinessProbe":null,"livenessProbe":null})"},
      {"container with lifecycle actions", Json(withHooks),
       R"({"name":"","cpus":0,"memory":0,"acceleratorCount":0,"command":[],"runArgs":null,)"
       R"("ports":null,"envs":null,"image":{"imageType":0,"imageUrl":"","username":"","password":""},)"
       R"("volumeMounts":null,"startupsProbe":null,"readinessProbe":null,"livenessProbe":null,)"
       R"("postStart":{"exec":null,"httpGet":null,"tcpSocket":null,"sleepSec":0},)"
       R"("preStop":{"exec":null,"httpGet":null,"tcpSocket":{"port":80},"sleepSec":0},)"
       R"("isInitContainer":true})"},
      {"misc with empty maps", Json(misc),
       R"({"podLabels":{},"gracePeriodSec":0,"fedPodsPerIns":0,"enableRDMA":false})"},
      {"misc with annotations", Json(miscFilled),
       R"({"podLabels":null,"podAnnotations":{"a":"1","b":"2"},"gracePeriodSec":0,"fedPodsPerIns":0,"enableRDMA":false})"},
      {"port, bare", Json(port), R"({"name":"http","port":80})"},
      {"port, full", Json(portFull),
       R"({"protocol":"TCP","name":"http","port":80,"prefix":"/v1","rewrite":"/"})"},
      {"brief status without hazard", Json(stat),
       R"({"status":3,"availableIns":0,"totalIns":0,"reason":""})"},
      {"instance with hazard", Json(ins),
       R"({"instanceId":"","containers":null,"status":{"blocked":false,"status":"","createdAt":0,)"
       R"("availableContainers":0,"totalContainers":0,"podIP":"","nodeIP":"","reason":""},"hazard":true})"},
      {"probe handler",
       Json(api::ProbeHandlerConf{std::nullopt, std::nullopt, api::TCPSocketAction{22}}),
       R"({"exec":null,"httpGet":null,"tcpSocketAction":{"port":22}})"},
      {"result keys come last", Json(api::UpdateServiceResult{{"C", "m", "r"}, "svc-1"}),
       R"({"serviceId":"svc-1","code":"C","message":"m","requestId":"r"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(InferenceRecordsWrite, Float32Targets) {
  struct Case {
    float value;
    const char* want;
  };
  // The digits are the shortest that read back as the same float32: widened to double, 0.1f would
  // print as 0.10000000149011612. The neighbours 1e-6 and 1e-7, and 1.5e20 and 1e21, fix where
  // plain notation gives way to an exponent.
  const Case cases[] = {
      {0.1f, "0.1"},
      {80.0f, "80"},
      {-2.5f, "-2.5"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e20f, "150000000000000000000"},
      {1e21f, "1e+21"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    api::ScaleIndicators si;
    si.CustomIndicators.emplace()["qps"] = c.value;
    EXPECT_EQ(Json(si), std::string(R"({"defaultIndicators":null,"customIndicators":{"qps":)") +
                            c.want + "}}")
        << c.want;
  }
  // JSON has no form for NaN or the infinities, so encoding must fail for the whole document, even
  // with the value deep inside the service record.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    api::ServiceConf conf;
    auto& metric = conf.Hpa.MetricBased.emplace();
    metric.ScaleIndicators.CustomIndicators.emplace()["x"] = bad;
    EXPECT_FALSE(codec::json::Encode(conf).has_value()) << bad;
  }
}

TEST(InferenceRecordsRead, ListsWithNullElements) {
  api::ListServiceResult r;
  // NAME fills the name field, so keys match without regard to case. 4294967295 is the largest
  // uint32, and the unknown key has to be skipped along with its nested value. totalCount says 1
  // although two elements arrive, so the list's size comes from the array.
  auto st = codec::json::Decode(
      R"({"services":[null,{"id":"s1","NAME":"one","createdAt":4294967295,"networkType":"wuq",)"
      R"("hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"q":0.25}}}}}],)"
      R"("totalCount":1,"code":"","requestId":"r-2","unknown":[{}]})",
      r);
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_TRUE(r.Services.has_value());
  ASSERT_EQ(r.Services->size(), 2u);
  EXPECT_EQ((*r.Services)[0].Id, "");  // a null element reads as an empty record
  EXPECT_EQ((*r.Services)[1].Id, "s1");
  EXPECT_EQ((*r.Services)[1].Name, "one");
  EXPECT_EQ((*r.Services)[1].CreatedAt, 4294967295u);
  EXPECT_EQ((*r.Services)[1].NetType, "wuq");
  ASSERT_TRUE((*r.Services)[1].Hpa.MetricBased.has_value());
  EXPECT_EQ((*r.Services)[1].Hpa.MetricBased->ScaleIndicators.CustomIndicators->at("q"), 0.25f);
  EXPECT_EQ(r.RequestId, "r-2");
}

TEST(InferenceRecordsRead, ValuesThatDoNotFitFail) {
  // One value per body is wrong, and nothing is converted to make it fit: 1.5 isn't cut to an
  // integer, the string "80" isn't read as a number, and the number 1 isn't taken as an
  // environment string.
  const char* const bodies[] = {
      R"({"createdAt":-1})",                                // uint32 below range
      R"({"createdAt":4294967296})",                        // uint32 above range
      R"({"status":{"briefStat":{"status":2147483648}}})",  // int32 above range
      R"({"instances":[{"status":{"createdAt":-5}}]})",
      R"({"service":{"instanceCount":1.5}})",
      R"({"service":{"hpa":{"metricBased":{"scaleIndicators":{"defaultIndicators":{"cpu":"80"}}}}}})",
      R"({"service":{"containers":[{"envs":{"A":1}}]}})",
  };
  for (const char* body : bodies) {
    api::ServiceDetailsResult r;
    auto st = codec::json::Decode(body, r);
    ASSERT_FALSE(st) << body;
    const auto* detail = st.error().As<codec::json::DecodeError>();
    ASSERT_NE(detail, nullptr) << body;
    EXPECT_EQ(detail->kind, codec::json::DecodeError::Kind::Type) << body;
  }
}

TEST(InferenceRecordsRead, ServiceDocumentFromYaml) {
  api::ServiceConf conf;
  // The text starts at the left margin because indentation carries the nesting in YAML, and spaces
  // added to line it up with the code would become part of the raw string.
  auto st = codec::yamlOrJSONUnmarshal(R"(name: svc
instanceCount: 2
storage:
  volumns:
    - volumeType: tzq
      volumnName: data
containers:
  - name: main
    startupsProbe:
      periodSeconds: 5
    volumeMounts:
      - volumnName: data
        mountPath: /data
hpa:
  metricBased:
    scaleIndicators:
      customIndicators:
        qps: 0.1
)",
                                       conf);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(conf.InstanceCount, 2);
  ASSERT_TRUE(conf.Storage.Volumns && conf.Containers);
  EXPECT_EQ((*conf.Storage.Volumns)[0].VolumnName, "data");
  ASSERT_TRUE((*conf.Containers)[0].StartupsProbe.has_value());
  EXPECT_EQ((*conf.Containers)[0].StartupsProbe->PeriodSeconds, 5);
  EXPECT_EQ((*(*conf.Containers)[0].VolumeMounts)[0].MountPath, "/data");
  EXPECT_EQ(conf.Hpa.MetricBased->ScaleIndicators.CustomIndicators->at("qps"), 0.1f);
  // And it is written back with the float32 in its short form.
  EXPECT_NE(Json(conf).find(R"("customIndicators":{"qps":0.1})"), std::string::npos);
}

}  // namespace
