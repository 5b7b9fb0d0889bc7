// The development-instance and service documents as users write them: a YAML document reads
// into the record as the same document written in JSON does (keys of a mapping taken in byte
// order, as the generic YAML form writes them), and fails with the same messages.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/dev/records.hpp"
#include "services/vokt/inference/v2/records.hpp"

namespace {

namespace dev = services::vokt::dev;
namespace svc = services::vokt::inference::v2;

// What a document gives: the record written as JSON, or the error.
template <class T>
std::string Read(const std::string& doc) {
  T record;
  auto st = codec::yamlOrJSONUnmarshal(doc, record);
  if (!st) return "error: " + st.error().message();
  return *codec::json::Encode(record);
}

struct Case {
  const char* yaml;
  const char* json;  // the same document in JSON, or null when it fails
  const char* error = "";
};

// clang-format off
const Case kServiceCases[] = {
    // Valid documents, nested records, lists and maps.
    {"name: svc\ninstanceCount: 2\nworkloadType: ''\n"
     "containers:\n  - name: main\n    cpus: 4\n    command: [python, app.py]\n"
     "    envs: {A: '1', B: x}\n    ports: [{name: http, port: 80}]\n"
     "    startupsProbe: {periodSeconds: 5, handler: {httpGet: {path: /h, port: 8080}}}\n"
     "access:\n  publicAccess: true\n  serviceLabels: {team: a}\n"
     "hpa:\n  metricBased:\n    enable: true\n"
     "    scaleIndicators: {defaultIndicators: {cpu: 80}, customIndicators: {qps: 0.1, lat: 2}}\n",
     R"({"name":"svc","instanceCount":2,"workloadType":"",)"
     R"("containers":[{"name":"main","cpus":4,"command":["python","app.py"],)"
     R"("envs":{"A":"1","B":"x"},"ports":[{"name":"http","port":80}],)"
     R"("startupsProbe":{"periodSeconds":5,"handler":{"httpGet":{"path":"/h","port":8080}}}}],)"
     R"("access":{"publicAccess":true,"serviceLabels":{"team":"a"}},)"
     R"("hpa":{"metricBased":{"enable":true,)"
     R"("scaleIndicators":{"defaultIndicators":{"cpu":80},"customIndicators":{"lat":2,"qps":0.1}}}}})"},
    // Numbers in other notations, quoted and tagged scalars.
    {"instanceCount: 2.5e+01\nname: '12'\nacceleratorType: !!str 7\n"
     "misc: {gracePeriodSec: 0x10, fedPodsPerIns: !!float 3}\n",
     R"({"instanceCount":25,"name":"12","acceleratorType":"7",)"
     R"("misc":{"gracePeriodSec":16,"fedPodsPerIns":3}})"},
    {"instanceCount: 0x7fffffff\n", R"({"instanceCount":2147483647})"},
    {"instanceCount: -0.0\nhpa: {metricBased: {minInstances: -0}}\n",
     R"({"instanceCount":-0,"hpa":{"metricBased":{"minInstances":0}}})"},
    // A number too small for a float is a zero of its sign (it read as infinity before).
    {"hpa: {metricBased: {scaleIndicators: {customIndicators: {a: 1e-99999999999, b: -1e-400}}}}\n",
     R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"a":0,"b":-0.0}}}}})"},
    // Keys in any letter case; unknown keys skipped, whatever they hold.
    {"NAME: upper\nInstanceCount: 4\nCONTAINERS: [{NaMe: c, CPUS: 1}]\nx-extra: {a: [1, {b: c}]}\n"
     "1: one\n",
     R"({"CONTAINERS":[{"CPUS":1,"NaMe":"c"}],"InstanceCount":4,"NAME":"upper",)"
     R"("x-extra":{"a":[1,{"b":"c"}]},"1":"one"})"},
    // Keys that name one field in different cases: taken in byte order, the last one wins.
    {"name: b\nNAME: a\n", R"({"NAME":"a","name":"b"})"},
    {"Name: a\nname: b\nNAME: c\n", R"({"NAME":"c","Name":"a","name":"b"})"},
    // Mapping keys that are not texts reach maps as their text form.
    {"access: {serviceLabels: {1: one, true: t, 2.50: x, ~: n, 0x10: h}}\n",
     R"({"access":{"serviceLabels":{"1":"one","true":"t","2.5":"x","<nil>":"n","16":"h"}}})"},
    // Null: scalars and records keep what they hold, optionals, lists and maps are cleared.
    {"name: ~\ninstanceCount: null\ncontainers: null\naccess: ~\nhpa: {timeBased: ~}\n",
     R"({"name":null,"instanceCount":null,"containers":null,"access":null,"hpa":{"timeBased":null}})"},
    {"containers: [~, {name: a}]\naccess: {serviceLabels: {a: ~}}\n",
     R"({"containers":[null,{"name":"a"}],"access":{"serviceLabels":{"a":null}}})"},
    // Merge keys: the mapping's own keys win, then the earlier of the merged ones.
    {"x-c: &c {instanceCount: 3, name: merged}\nx-d: &d {instanceCount: 4, workloadType: w}\n"
     "<<: [*c, *d]\ninstanceCount: 5\n",
     R"({"x-c":{"instanceCount":3,"name":"merged"},"x-d":{"instanceCount":4,"workloadType":"w"},)"
     R"("instanceCount":5,"name":"merged","workloadType":"w"})"},
    {"containers:\n  - &base {cpus: 2, memory: 8}\n  - <<: *base\n    cpus: 1\n",
     R"({"containers":[{"cpus":2,"memory":8},{"cpus":1,"memory":8}]})"},
    // Empty documents.
    {"", R"({})"},
    {"# only a comment\n", R"({})"},
    {"~\n", R"(null)"},

    // Wrong kinds.
    {"instanceCount: abc\n", nullptr,
     "json: cannot unmarshal string into field ServiceConf.instanceCount of type int32"},
    {"name: 12\n", nullptr, "json: cannot unmarshal number into field ServiceConf.name of type string"},
    {"name: [1]\n", nullptr, "json: cannot unmarshal array into field ServiceConf.name of type string"},
    {"name: {a: 1}\n", nullptr,
     "json: cannot unmarshal object into field ServiceConf.name of type string"},
    {"instanceCount: true\n", nullptr,
     "json: cannot unmarshal bool into field ServiceConf.instanceCount of type int32"},
    {"containers: {a: 1}\n", nullptr,
     "json: cannot unmarshal object into field ServiceConf.containers of type []ContainerConf"},
    {"access: 5\n", nullptr, "json: cannot unmarshal number into field ServiceConf.access of type AccessConf"},
    {"access: {publicAccess: yes}\n", nullptr,
     "json: cannot unmarshal string into field AccessConf.publicAccess of type bool"},
    {"hpa: {metricBased: {scaleIndicators: {customIndicators: {qps: fast}}}}\n", nullptr,
     "json: cannot unmarshal string into field ScaleIndicators.customIndicators of type float32"},
    {"containers: [{startupsProbe: {handler: {httpGet: {port: x}}}}]\n", nullptr,
     "json: cannot unmarshal string into field HTTPGetAction.port of type int32"},
    {"[1, 2]\n", nullptr, "json: cannot unmarshal array into value of type ServiceConf"},
    {"5\n", nullptr, "json: cannot unmarshal number into value of type ServiceConf"},
    // Out of range.
    {"instanceCount: 3000000000\n", nullptr,
     "json: cannot unmarshal number 3000000000 into field ServiceConf.instanceCount of type int32"},
    {"instanceCount: 2.5\n", nullptr,
     "json: cannot unmarshal number 2.5 into field ServiceConf.instanceCount of type int32"},
    {"instanceCount: -9223372036854775809\n", nullptr,
     "json: cannot unmarshal number -9223372036854776000 into field ServiceConf.instanceCount of type int32"},
    {"instanceCount: 18446744073709551615\n", nullptr,
     "json: cannot unmarshal number 18446744073709551615 into field ServiceConf.instanceCount of type int32"},
    {"instanceCount: 18446744073709551616\n", nullptr,
     "json: cannot unmarshal number 18446744073709552000 into field ServiceConf.instanceCount of type int32"},
    {"instanceCount: 1e21\n", nullptr,
     "json: cannot unmarshal number 1e+21 into field ServiceConf.instanceCount of type int32"},
    {"hpa: {metricBased: {scaleIndicators: {customIndicators: {qps: 1e39}}}}\n", nullptr,
     "json: cannot unmarshal number 1e+39 into field ScaleIndicators.customIndicators of type float32"},
    // Numbers JSON cannot carry, wherever they are.
    {"instanceCount: .nan\n", nullptr, "json: unsupported value: NaN"},
    {"x-unknown: [-.inf]\n", nullptr, "json: unsupported value: -Inf"},
    {"instanceCount: 1e400\n", nullptr, "json: unsupported value: +Inf"},
    // Of several faults: a YAML one first, then a number JSON cannot carry, then the first wrong
    // kind in byte order of the keys.
    {"name: 1\ninstanceCount: x\n", nullptr,
     "json: cannot unmarshal string into field ServiceConf.instanceCount of type int32"},
    {"name: 1\nz: .nan\n", nullptr, "json: unsupported value: NaN"},
    {"a: .nan\nb: {<<: 3}\n", nullptr,
     "yaml parse failed: yaml: line 2: map merge requires map or sequence of maps as the value"},
    {"z: {<<: 1}\na: {<<: 2}\n", nullptr,
     "yaml parse failed: yaml: line 1: map merge requires map or sequence of maps as the value"},
    // Faults of the YAML itself.
    {"name: a\nname: b\n", nullptr,
     "yaml parse failed: yaml: line 2: mapping key \"name\" already defined at line 1"},
    {"? [a]\n: 1\n", nullptr, "yaml parse failed: yaml: line 1: invalid map key: a sequence"},
    {"name: [unclosed\n", nullptr,
     "yaml parse failed: yaml: line 1: did not find expected ',' or ']'"},
};

const Case kDevCases[] = {
    {"name: box\nconf:\n  resources: {cpus: 3, memory: 16}\n  envs: {1: one, true: yes}\n"
     "  volumnConfs: [~, {volumnType: jmr, jmr: {capacity: 5}}]\n  updatedAt: 1.742e+09\n"
     "visibleScope: {type: 1}\nisPublicMgmt: false\n",
     R"({"name":"box","conf":{"resources":{"cpus":3,"memory":16},"envs":{"1":"one","true":"yes"},)"
     R"("volumnConfs":[null,{"volumnType":"jmr","jmr":{"capacity":5}}],"updatedAt":1742000000},)"
     R"("visibleScope":{"type":1},"isPublicMgmt":false})"},
    {"conf: {updatedAt: 1.742000123e+09}\n", R"({"conf":{"updatedAt":1742000123}})"},
    {"conf: {updatedAt: 1e10}\n", nullptr,
     "json: cannot unmarshal number 10000000000 into field DevInstanceConf.updatedAt of type int32"},
    {"conf: {volumnConfs: [{readOnly: 1}]}\n", nullptr,
     "json: cannot unmarshal number into field VolumnConf.readOnly of type bool"},
    {"conf:\n  <<: 3\n", nullptr,
     "yaml parse failed: yaml: line 2: map merge requires map or sequence of maps as the value"},
};
// clang-format on

template <class T>
void Check(const Case& c) {
  SCOPED_TRACE(c.yaml);
  const std::string got = Read<T>(c.yaml);
  if (c.json == nullptr) {
    EXPECT_EQ(got, std::string("error: ") + c.error);
    return;
  }
  EXPECT_EQ(got, Read<T>(c.json));
  EXPECT_FALSE(got.starts_with("error: ")) << got;
}

TEST(DocumentRoads, YamlReadsAsTheSameJsonDocument) {
  for (const Case& c : kServiceCases) Check<svc::ServiceConf>(c);
  for (const Case& c : kDevCases) Check<dev::CreateDevInstanceArgs>(c);
}

// Nesting: the YAML reader's bound first (1000 levels below the root), then the JSON decoder's,
// counted as for the same JSON text, even under a key the record does not know. Block sequences
// nest this deep; flow collections have a lower bound of their own.
TEST(DocumentRoads, NestingIsBoundedByBothReaders) {
  auto nested = [](int n) {
    std::string text = "x-deep:\n";
    for (int i = 0; i < n; ++i) text += "- ";
    return text + "x\n";
  };
  EXPECT_EQ(Read<svc::ServiceConf>(nested(998)), Read<svc::ServiceConf>("{}"));
  EXPECT_EQ(Read<svc::ServiceConf>(nested(999)), "error: json: exceeded max depth");
  EXPECT_EQ(Read<svc::ServiceConf>(nested(1001)),
            "error: yaml parse failed: yaml: document nested too deeply");
}

// A service document of many empty containers, each a whole record made from three bytes, is
// refused once they would hold more than a document of its length may (codec::Budget), as JSON
// and as YAML; each container with a few fields of its own reads.
TEST(DocumentRoads, ContainersHoldNoMoreThanTheDocumentMay) {
  const size_t many = 4 * codec::Budget::Of(0) / sizeof(svc::ContainerConf);
  std::string json = R"({"containers":[{})", yaml = "containers: [{}";
  for (size_t i = 1; i < many; ++i) {
    json += ",{}";
    yaml += ", {}";
  }
  json += "]}";
  yaml += "]\n";
  auto refusal = [](size_t size) {
    return "error: json: document too large: its records would take more than " +
           std::to_string((codec::Budget::Of(size) + (1 << 20) - 1) >> 20) + " MiB";
  };
  EXPECT_EQ(Read<svc::ServiceConf>(json), refusal(json.size()));
  EXPECT_EQ(Read<svc::ServiceConf>(yaml), refusal(yaml.size()));
  std::string real = "containers:\n";
  for (int i = 0; i < 2000; ++i) real += "  - name: c" + std::to_string(i) + "\n    cpus: 1\n";
  svc::ServiceConf conf;
  ASSERT_TRUE(codec::yamlOrJSONUnmarshal(real, conf));
  EXPECT_EQ(conf.Containers->size(), 2000u);
}

TEST(DocumentRoads, ContainersFlagTakesAList) {
  std::optional<std::vector<svc::ContainerConf>> list;
  ASSERT_TRUE(codec::yamlOrJSONUnmarshal("- name: x\n- {name: y, CPUs: 2}\n", list));
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Name, "y");
  EXPECT_EQ((*list)[1].Cpus, 2);
  auto bad = codec::yamlOrJSONUnmarshal("name: x\n", list);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "json: cannot unmarshal object into value of type []ContainerConf");
}

// A float field given negative zero keeps its sign, in JSON and YAML alike; an integer field
// reads it as 0.
TEST(DocumentRoads, NegativeZeroKeepsItsSign) {
  for (const char* doc : {
           R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"qps":-0}}}}})",
           R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"qps":-0.0}}}}})",
           "hpa: {metricBased: {scaleIndicators: {customIndicators: {qps: -0.0}}}}\n",
           "hpa: {metricBased: {scaleIndicators: {customIndicators: {qps: -1e-400}}}}\n",
       }) {
    svc::ServiceConf conf;
    auto st = codec::yamlOrJSONUnmarshal(doc, conf);
    ASSERT_TRUE(st) << doc << ": " << st.error().message();
    const float qps = conf.Hpa.MetricBased->ScaleIndicators.CustomIndicators->at("qps");
    EXPECT_EQ(qps, 0.0f) << doc;
    EXPECT_TRUE(std::signbit(qps)) << doc;
    EXPECT_NE(Read<svc::ServiceConf>(doc).find(R"("customIndicators":{"qps":-0})"),
              std::string::npos)
        << doc;
  }
  for (const char* doc : {R"({"instanceCount":-0})", "instanceCount: -0.0\n", "instanceCount: -0\n",
                          R"({"instanceCount":-0.0})", R"({"instanceCount":-0e5})"}) {
    svc::ServiceConf conf;
    conf.InstanceCount = 7;
    ASSERT_TRUE(codec::yamlOrJSONUnmarshal(doc, conf)) << doc;
    EXPECT_EQ(conf.InstanceCount, 0) << doc;
  }
}

}  // namespace
