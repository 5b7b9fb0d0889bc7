// The development-instance records: exact bytes written, and what reading accepts and refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "codec/json.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/dev/records.hpp"

namespace dev = services::vokt::dev;

namespace {

// Checks the development-instance records in both directions. The write tests fill a record,
// encode it through this helper and compare the whole text, so key order, nulls and escaping all
// count. The read tests decode JSON or YAML into a record and look at its fields, or at the error
// when a value has the wrong kind or does not fit. Some tests join the two by decoding what was
// written and encoding it again. Where many records share a rule, tables of lambdas hide the
// record type so that one loop can run them all.
template <class T>
std::string Json(const T& v) {
  // A failed encode is reported but does not stop the test: the helper then returns an empty text,
  // so the caller's comparison against real output fails too. The error is read only when the
  // expectation fails, because gtest evaluates the streamed message only then.
  auto out = codec::json::Encode(v);
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return out.value_or("");
}

// No key is left out for being unset: optional records come out as null, texts as "" and flags as
// false. Dropping empty keys in the encoder would break this test.
TEST(DevRecordsWrite, DocumentWithOnlyANameWritesEveryKey) {
  dev::CreateDevInstanceArgs args;
  args.Name = "dev-1";
  EXPECT_EQ(Json(args), R"({"name":"dev-1","id":"","conf":null,"visibleScope":null,"notify":null,)"
                        R"("isPublicMgmt":false,"creator":"","creatorId":""})");
}

TEST(DevRecordsWrite, FullDocument) {
  dev::CreateDevInstanceArgs args;
  args.Name = "a<b>&c";
  args.Id = "dev-9";
  // emplace() creates the nested record and returns a reference into args.Conf. Emplacing or
  // resetting args.Conf again further down would leave conf dangling.
  auto& conf = args.Conf.emplace();
  // Values are matched by position: "common" lands in resourcePoolType and "rp-1" in
  // resourcePoolId. Swapping two texts would still compile, and only the byte comparison would
  // show it.
  conf.ResourcePool = dev::ResourcePool{"common", "rp-1", "pool", "q1"};
  conf.Resources = dev::Resources{"NVIDIA_A100", 2, 8, 32, 4};
  conf.Image = dev::Image{1, "reg/img:1", "u", "p"};
  // The access record's wuqId is not set here, which is why the expected text has it as "" between
  // keys that do hold values.
  auto& access = conf.Access.emplace();
  access.SSHEnable = true;
  access.SSHRSAKey = "ssh-rsa AAA";
  access.PortInfo.emplace().push_back({"web", 8080, 30080});
  conf.ScheduleConf = dev::ScheduleConf{true, "high"};
  conf.WorkspaceDir = "/root";
  // The map must exist before it is dereferenced below. B is inserted before A, yet the expected
  // text has A first, so the output follows key order and not insertion order.
  conf.Envs.emplace();
  (*conf.Envs)["B"] = "2";
  (*conf.Envs)["A"] = "1";
  conf.StartCmd = "sleep inf";
  // Three entries cover the cases of a volume list: one with jmr filled, an empty optional, and
  // one with dataset filled. In the filled entries the kinds left unset are written as null, and
  // the empty optional becomes a bare null that keeps its place in the list.
  auto& vols = conf.VolumnConfs.emplace();
  dev::VolumnConf jmr;
  jmr.VolumnType = "jmr";
  jmr.JMR = dev::JMR{50};
  jmr.MountPath = "/data";
  vols.push_back(jmr);
  vols.push_back(std::nullopt);
  dev::VolumnConf ds;
  ds.VolumnType = "dataset";
  auto& d = ds.Dataset.emplace();
  d.DatasetID = "ds-1";
  d.TZQ.emplace().MountTargetID.emplace();  // filled but empty: []
  ds.ReadOnly = true;
  vols.push_back(ds);
  conf.UpdatedAt = 1700000000;
  args.VisibleScope = dev::VisibleScope{1};
  args.Notify = dev::Notify{"rule", true};
  args.IsPublicMgmt = true;
  args.Creator = "alice";
  args.CreatorID = "u-1";

  // The whole text is compared rather than searched for fragments, so an added, renamed or moved
  // key in any nested record fails here.
  EXPECT_EQ(
      Json(args),
      R"({"name":"a\u003cb\u003e\u0026c","id":"dev-9","conf":{)"
      R"("resourcePool":{"resourcePoolType":"common","resourcePoolId":"rp-1","resourcePoolName":"pool","queueName":"q1"},)"
      R"("resources":{"acceleratorType":"NVIDIA_A100","acceleratorCount":2,"cpus":8,"memory":32,"shmSize":4},)"
      R"("image":{"imageType":1,"imageUrl":"reg/img:1","username":"u","password":"p"},)"
      R"("access":{"wuqId":"","sshEnable":true,"sshRSAPubKey":"ssh-rsa AAA","portInfo":[{"name":"web","port":8080,"accessPort":30080}]},)"
      R"("scheduleConf":{"cpuNodeAffinity":true,"priority":"high"},)"
      R"("workspaceDir":"/root","envs":{"A":"1","B":"2"},"startCmd":"sleep inf",)"
      R"("volumnConfs":[)"
      R"({"volumnType":"jmr","tzq":null,"dataset":null,"nwd":null,"jmr":{"capacity":50},"kvq":null,"mountPath":"/data","readOnly":false},)"
      R"(null,)"
      R"({"volumnType":"dataset","tzq":null,"dataset":{"datasetId":"ds-1","versionId":"","storageType":"",)"
      R"("tzq":{"clientID":"","instanceType":"","region":"","instanceId":"","clusterIP":"","mountTargetId":[],"hostMountPath":"","srcPath":""},)"
      R"("defaultMountPath":""},"nwd":null,"jmr":null,"kvq":null,"mountPath":"","readOnly":true}],)"
      R"("updatedAt":1700000000},)"
      R"("visibleScope":{"type":1},"notify":{"notifyRuleId":"rule","isOpen":true},)"
      R"("isPublicMgmt":true,"creator":"alice","creatorId":"u-1"})");

  // What is written reads back to the same bytes, null volume included.
  dev::CreateDevInstanceArgs back;
  // ASSERT stops the test if decoding fails, since the checks after it would then look at a partly
  // filled record.
  ASSERT_TRUE(codec::json::Decode(Json(args), back));
  EXPECT_EQ(Json(back), Json(args));
  // Both optionals must hold a value before the next line dereferences them; index 1 is the
  // std::nullopt pushed between the two real volumes.
  ASSERT_TRUE(back.Conf && back.Conf->VolumnConfs);
  EXPECT_FALSE((*back.Conf->VolumnConfs)[1].has_value());
}

// One result with real values in both its own and its common part, so a mix-up between the two
// would show in the text.
TEST(DevRecordsWrite, ResultsPutCommonRespFirst) {
  dev::CreateDevInstanceImagePackJobResult r;
  r.Code = "C";
  r.ImagePackJobId = "ipj";
  EXPECT_EQ(
      Json(r),
      R"({"code":"C","message":"","imagePackJobId":"ipj","devInstanceId":"","requestId":""})");
  dev::ListDevInstanceArgs list;
  list.ResourcePoolId = "rp";
  // The record's own key differs in case from the query parameter the operation sends.
  EXPECT_NE(Json(list).find(R"("resourcePoolID":"rp")"), std::string::npos);
}

// Every result starts with the code and message of CommonResp, then its own keys; printed as
// YAML, the embedded record comes first as well. Reading fills both parts.
TEST(DevRecordsWrite, EveryResultPutsCommonRespFirst) {
  // The ten results have unrelated types, so each case keeps its operations behind std::function.
  // That lets them share one array and one loop.
  struct Case {
    const char* name;
    std::function<std::string()> json;
    std::function<std::string()> yaml;
    std::function<std::pair<std::string, std::string>(std::string_view)> read;  // code, own
    const char* firstOwnKey;
  };
  // The record argument serves only to deduce R; its value is not used. Each lambda builds its own
  // fresh R, so no state passes between the write, YAML and read checks.
  auto of = [](auto record, const char* name, const char* firstOwnKey, auto own) {
    using R = decltype(record);
    return Case{name, [] { return Json(R{}); },
                [] { return codec::yaml::Encode(R{}).value_or(""); },
                [own](std::string_view text) {
                  R r{};
                  // EXPECT rather than ASSERT, because gtest's fatal assertions return void and
                  // cannot be used in a lambda that returns a pair.
                  EXPECT_TRUE(codec::json::Decode(text, r));
                  return std::pair<std::string, std::string>(r.Code, own(r));
                },
                firstOwnKey};
  };
  // Generic, so the same accessor works for each result in the table; a new result without a
  // RequestId member needs its own accessor as the last argument of its row.
  auto requestId = [](const auto& r) { return r.RequestId; };
  const Case cases[] = {
      of(dev::CreateDevInstanceResult{}, "create", "devInstanceId", requestId),
      of(dev::StartDevInstanceResult{}, "start", "devInstanceId", requestId),
      of(dev::StopDevInstanceResult{}, "stop", "devInstanceId", requestId),
      of(dev::DeleteDevInstanceResult{}, "delete", "devInstanceId", requestId),
      of(dev::TimedStopDevInstanceResult{}, "timed stop", "devInstanceId", requestId),
      of(dev::CreateDevInstanceImagePackJobResult{}, "image pack job", "imagePackJobId", requestId),
      of(dev::DevInstanceImagePackJobDetailResult{}, "image pack job detail",
         "devInstanceImagePackJob", requestId),
      of(dev::QueryDevInstanceDetailResult{}, "detail", "devInstance", requestId),
      of(dev::ListDevInstanceResult{}, "list", "devInstances", requestId),
      of(dev::ListDevInstanceEventResult{}, "events", "events", requestId),
  };
  for (const auto& c : cases) {
    // Adds the case name to failures inside the loop, which otherwise would all point at the same
    // lines.
    SCOPED_TRACE(c.name);
    const std::string json = c.json();
    // The raw text ends with an opening quote that the key and its closing quote complete. For
    // "create" the prefix becomes {"code":"","message":"","devInstanceId": with the common keys at
    // the top level, not nested.
    EXPECT_TRUE(
        json.starts_with(std::string(R"({"code":"","message":"",")") + c.firstOwnKey + "\":"))
        << json;
    // In YAML the common part is not flattened as in JSON: it stands under its own commonresp key,
    // with its fields indented by four spaces.
    EXPECT_TRUE(c.yaml().starts_with("commonresp:\n    code: \"\"\n    message: \"\"\n"))
        << c.yaml();
    // The keys come in the opposite order to the written form, so reading must go by name and not
    // by position. A value from the common part and one of the record's own must both arrive.
    EXPECT_EQ(c.read(R"({"requestId":"r-1","message":"m","code":"Busy"})"),
              (std::pair<std::string, std::string>("Busy", "r-1")));
  }
}

// The detail and the list row end with the same owner, place, state and times, written after
// their own keys in one order and read back under any case of their keys.
TEST(DevRecordsWrite, DetailAndRowEndAlike) {
  // Holds the keys both records share, up to the closing brace, so it can be appended to either
  // head. The two times are the lowest and highest int32, which must be written in full.
  const std::string tail =
      R"("accountId":"acc","creator":"ann","creatorId":"u-1","region":"cn-bj","version":"v2",)"
      R"("status":3,"statusReason":"ok","createdAt":-2147483648,"updatedAt":2147483647})";
  // The same values as the tail above under keys in other letter cases; only reading uses it,
  // since writing has one fixed spelling.
  const std::string looseTail =
      R"("ACCOUNTID":"acc","Creator":"ann","creatorID":"u-1","REGION":"cn-bj","Version":"v2",)"
      R"("STATUS":3,"statusreason":"ok","CreatedAt":-2147483648,"UPDATEDAT":2147483647})";
  auto fill = [](auto& r) {
    r.Name = "n";
    r.ID = "d-1";
    r.AccountId = "acc";
    r.Creator = "ann";
    r.CreatorID = "u-1";
    r.Region = "cn-bj";
    r.Version = "v2";
    r.Status = 3;
    r.StatusReason = "ok";
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would negate
    // a wider literal.
    r.CreatedAt = -2147483647 - 1;
    r.UpdatedAt = 2147483647;
  };
  // Ties the eleven shared fields into one comparison. A field added to the shared part must be
  // added here and in the fill lambda, or it goes unchecked.
  auto same = [](const auto& a, const auto& b) {
    EXPECT_EQ(std::tie(a.Name, a.ID, a.AccountId, a.Creator, a.CreatorID, a.Region, a.Version,
                       a.Status, a.StatusReason, a.CreatedAt, a.UpdatedAt),
              std::tie(b.Name, b.ID, b.AccountId, b.Creator, b.CreatorID, b.Region, b.Version,
                       b.Status, b.StatusReason, b.CreatedAt, b.UpdatedAt));
  };

  dev::DevInstanceDetail detail;
  fill(detail);
  detail.IsPublicMgmt = true;
  // Ends in a comma so that either tail completes it to a valid object.
  const std::string detailHead =
      R"({"name":"n","id":"d-1","conf":null,"serviceInstanceInfo":null,"loginInfo":null,)"
      R"("notify":null,"visibleScope":null,"timedStopDevInstance":null,"isPublicMgmt":true,)";
  EXPECT_EQ(Json(detail), detailHead + tail);
  dev::DevInstanceDetail detailBack;
  ASSERT_TRUE(codec::json::Decode(detailHead + looseTail, detailBack));
  same(detailBack, detail);
  EXPECT_TRUE(detailBack.IsPublicMgmt);

  dev::DevInstanceBrief row;
  fill(row);
  row.QueueName = "q";
  const std::string rowHead =
      R"({"name":"n","id":"d-1","resourcePoolId":"","resourcePoolName":"","queueName":"q",)"
      R"("imageUrl":"","resources":null,)";
  EXPECT_EQ(Json(row), rowHead + tail);
  dev::DevInstanceBrief rowBack;
  ASSERT_TRUE(codec::json::Decode(rowHead + looseTail, rowBack));
  same(rowBack, row);
  EXPECT_EQ(rowBack.QueueName, "q");

  // A null leaves what the record held; a wrong kind is refused wherever the key stands.
  ASSERT_TRUE(codec::json::Decode(R"({"status":null,"creator":null})", rowBack));
  // rowBack still holds 3 and "ann" from the earlier decode, and that is what makes the null
  // visible: decoding into a fresh record could not tell "kept" from "reset".
  EXPECT_EQ(rowBack.Status, 3);
  EXPECT_EQ(rowBack.Creator, "ann");
  EXPECT_FALSE(codec::json::Decode(R"({"statusReason":1})", detailBack));
}

// Mixes what a lenient reader must take: keys in other cases such as devinstances and ID, an
// unknown key holding nested values, and null list elements.
TEST(DevRecordsRead, ListWithNullElementsAndLooseKeys) {
  dev::ListDevInstanceResult r;
  auto st = codec::json::Decode(
      R"({"Code":"","devinstances":[null,{"name":"n1","ID":"d1","resources":null,"status":3,)"
      R"("createdAt":1700000000,"extra":{"x":[1,2]}},null],"totalCount":2,"requestId":"r-1"})",
      r);
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_TRUE(r.DevInstances.has_value());
  // Null elements count as entries and stay empty optionals, so positions match the document:
  // null, n1, null.
  ASSERT_EQ(r.DevInstances->size(), 3u);
  EXPECT_FALSE((*r.DevInstances)[0].has_value());
  ASSERT_TRUE((*r.DevInstances)[1].has_value());
  EXPECT_EQ((*r.DevInstances)[1]->ID, "d1");
  EXPECT_EQ((*r.DevInstances)[1]->Status, 3);
  EXPECT_FALSE((*r.DevInstances)[1]->Resources.has_value());
  EXPECT_FALSE((*r.DevInstances)[2].has_value());
  // The total is taken from the document as given; it is 2 here although the list has three
  // entries.
  EXPECT_EQ(r.TotalCount, 2);
  EXPECT_EQ(r.RequestId, "r-1");
}

TEST(DevRecordsRead, ValuesThatDoNotFitFail) {
  struct Case {
    const char* name;
    const char* body;
  };
  // The range cases sit one step outside int32, at 2147483648 and -2147483649. The nested one is 2
  // to the power 32, which would become 0 if it were cut to 32 bits instead of refused.
  const Case cases[] = {
      {"int32 above range", R"({"devInstance":{"createdAt":2147483648}})"},
      {"int32 below range", R"({"devInstance":{"updatedAt":-2147483649}})"},
      {"fraction", R"({"devInstance":{"status":1.5}})"},
      {"text for a number", R"({"devInstance":{"status":"3"}})"},
      {"number for a text", R"({"requestId":7})"},
      {"object for a bool", R"({"devInstance":{"isPublicMgmt":{}}})"},
      {"nested int32", R"({"devInstance":{"timedStopDevInstance":{"delaySec":4294967296}}})"},
  };
  for (const auto& c : cases) {
    dev::QueryDevInstanceDetailResult r;
    auto st = codec::json::Decode(c.body, r);
    ASSERT_FALSE(st) << c.name;
    // As gives a null pointer when the error is of another type, so it is checked before its kind
    // is read.
    const auto* detail = st.error().As<codec::json::DecodeError>();
    ASSERT_NE(detail, nullptr) << c.name;
    EXPECT_EQ(detail->kind, codec::json::DecodeError::Kind::Type) << c.name;
  }
  // The counterpart of the range cases: the last values that fit must be accepted and arrive
  // unchanged.
  dev::QueryDevInstanceDetailResult edge;
  ASSERT_TRUE(codec::json::Decode(
      R"({"devInstance":{"createdAt":2147483647,"updatedAt":-2147483648}})", edge));
  EXPECT_EQ(edge.DevInstance.CreatedAt, 2147483647);
  EXPECT_EQ(edge.DevInstance.UpdatedAt, -2147483647 - 1);
}

// A field a record has from its base is named after the record being read, on the plain
// reader, on the library's (which a byte order mark sends the text to) and on a YAML document
// read by JSON's rules.
TEST(DevRecordsRead, AFieldOfTheBaseIsNamedAfterTheRecordRead) {
  struct Field {
    const char* key;
    const char* wrong;  // a value of the wrong kind, as JSON and as YAML
    const char* what;   // as the message names it
    const char* type;
  };
  const Field fields[] = {
      {"status", "\"Running\"", "string", "int32"}, {"createdAt", "\"x\"", "string", "int32"},
      {"updatedAt", "true", "bool", "int32"},       {"creator", "7", "number", "string"},
      {"creatorId", "7", "number", "string"},       {"accountId", "7", "number", "string"},
      {"region", "{}", "object", "string"},         {"version", "[]", "array", "string"},
      {"statusReason", "7", "number", "string"},
  };
  using Reader = std::function<util::Status(const std::string&)>;
  // Describes how to reach one record through an answer: the key it stands under, how its object
  // is wrapped there, and a reader for the whole answer.
  struct Record {
    const char* name;
    const char* key;                                       // of the object in its answer
    std::function<std::string(const std::string&)> value;  // the object as that key's value
    Reader read;
  };
  // Picks the decoder from the text itself. The JSON texts are built without a space after a
  // colon, so finding ": " means YAML. Adding spaces to the JSON, or ": " to a wrong value, would
  // send it down the other path.
  auto reader = [](auto make) -> Reader {
    return [make](const std::string& text) {
      auto r = make();
      return text.find(": ") == std::string::npos ? codec::json::Decode(text, r)
                                                  : codec::yamlOrJSONUnmarshal(text, r);
    };
  };
  // The brief is reached through a list, so its object is wrapped in brackets; the detail stands
  // directly under its key. The name column is what the error must show, not the answer's type.
  const Record records[] = {
      {"DevInstanceBrief", "devInstances", [](const std::string& o) { return "[" + o + "]"; },
       reader([] { return dev::ListDevInstanceResult{}; })},
      {"DevInstanceDetail", "devInstance", [](const std::string& o) { return o; },
       reader([] { return dev::QueryDevInstanceDetailResult{}; })},
  };
  for (const Record& r : records) {
    for (const Field& f : fields) {
      const std::string value =
          r.value(std::string(R"({"name":"n",")") + f.key + "\":" + f.wrong + "}");
      const std::string json = "{\"" + std::string(r.key) + "\":" + value + "}";
      // For DevInstanceBrief and status this gives: json: cannot unmarshal string into field
      // DevInstanceBrief.status of type int32.
      const std::string want = std::string("json: cannot unmarshal ") + f.what + " into field " +
                               r.name + "." + f.key + " of type " + f.type;
      // Three forms of one document: plain JSON, the same after a UTF-8 byte order mark, and a
      // YAML mapping whose value is still the JSON object, as YAML flow syntax allows. With two
      // records and nine fields that makes 54 reads.
      for (const std::string& text :
           {json, "\xEF\xBB\xBF" + json, "x: 1\n" + std::string(r.key) + ": " + value + "\n"}) {
        const util::Status st = r.read(text);
        // A read that wrongly succeeds yields "read", which cannot equal the wanted message, so
        // the mismatch is reported without asking a successful status for its error.
        EXPECT_EQ(st ? "read" : st.error().message(), want) << text;
      }
    }
  }
  // The same for the base of an answer.
  dev::ListDevInstanceResult list;
  const util::Status st = codec::json::Decode(R"({"code":7})", list);
  EXPECT_EQ(st ? "read" : st.error().message(),
            "json: cannot unmarshal number into field ListDevInstanceResult.code of type string");
}

TEST(DevRecordsRead, DocumentFromYaml) {
  // Users write the document in YAML with the same keys as the JSON form.
  dev::CreateDevInstanceArgs args;
  // "007" is quoted so that it stays text with its zeros. The last list item is a dash with
  // nothing after it, which YAML reads as null, so the volume list has two entries and the second
  // is empty.
  auto st = codec::yamlOrJSONUnmarshal(R"(name: dev-1
conf:
  resourcePool:
    resourcePoolId: rp-1
    queueName: q1
  resources:
    cpus: 4
  envs:
    K: "007"
  volumnConfs:
    - volumnType: tzq
      tzq:
        instanceId: i-1
    -
isPublicMgmt: true
)",
                                       args);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(args.Name, "dev-1");
  // Checks the outer optionals first, since the lines below dereference them.
  ASSERT_TRUE(args.Conf && args.Conf->ResourcePool && args.Conf->Resources);
  EXPECT_EQ(args.Conf->ResourcePool->ResourcePoolID, "rp-1");
  EXPECT_EQ(args.Conf->Resources->CPUs, 4);
  EXPECT_EQ(args.Conf->Envs->at("K"), "007");
  ASSERT_EQ(args.Conf->VolumnConfs->size(), 2u);
  EXPECT_EQ((*args.Conf->VolumnConfs)[0]->TZQ->InstanceID, "i-1");
  EXPECT_FALSE((*args.Conf->VolumnConfs)[1].has_value());
  EXPECT_TRUE(args.IsPublicMgmt);
}

}  // namespace
