/*
 * Exercises the YAML codec in both directions: records and generic values are written and compared
 * with exact text, and texts are read into records or generic values, with failures compared by
 * message and line. The records are registered with VOKT_RECORD, whose names and options decide
 * which YAML keys are written and matched. Generic values are mostly compared through their JSON
 * form. The last group runs yamlOrJSONUnmarshal, which takes a document that is not JSON through a
 * generic value and JSON before it fills the record. The tests build their own inputs and share no
 * state.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "codec/yaml.hpp"

namespace {

using namespace codec_test;

// A detail answer: the job record included whole, then its pods and ports.
struct Port {
  // The member has the name of its struct, which C++ allows just while the struct declares no
  // constructor. It is also filled by position, as in {8080, "metrics"}, so the order of the
  // fields counts.
  int32_t Port = 0;
  std::string Usage;
};
VOKT_RECORD(Port, VOKT_FIELD(Port, "port"), VOKT_FIELD(Usage, "usage"));

struct JobRecord {
  std::string JobId;
  std::string Name;
  int32_t Replicas = 0;
  double Quantity = 0;
  float Ratio = 0;
  bool IdleTask = false;
  std::vector<Label> Labels;
  std::map<std::string, std::string> Env;
  std::optional<Label> Alert;
  codec::Time CreatedAt;
  codec::Value JobSpec;
};
// clang-format off
VOKT_RECORD(JobRecord, VOKT_FIELD(JobId, "jobId"), VOKT_FIELD(Name, "name"),
            VOKT_FIELD(Replicas, "replicas"), VOKT_FIELD(Quantity, "quantity"),
            VOKT_FIELD(Ratio, "ratio"), VOKT_FIELD(IdleTask, "idleTask"),
            VOKT_FIELD(Labels, "labels"), VOKT_FIELD(Env, "env"), VOKT_FIELD(Alert, "alert"),
            VOKT_FIELD(CreatedAt, "createdAt"), VOKT_FIELD(JobSpec, "jobSpec"));
// clang-format on

struct JobDetail {
  // Embedded does not lift the fields to the outer level in YAML: they are written one level down,
  // under the lower-cased type name jobrecord rather than the member name job.
  JobRecord job;
  std::optional<std::vector<Label>> PodList;
  std::optional<std::vector<Port>> PortConfigs;
};
// clang-format off
VOKT_RECORD(JobDetail, VOKT_FIELD(job, codec::Embedded), VOKT_FIELD(PodList, "podList"),
            VOKT_FIELD(PortConfigs, "portConfigs"));
// clang-format on

TEST(YamlWrite, RecordsByLowerCasedFieldNames) {
  // The names given to VOKT_FIELD are not used here: without a YAML option the key is the C++
  // member name in lower case, so JobId becomes jobid although its registered name is jobId.
  JobDetail d;
  d.job.JobId = "job-1";
  d.job.Name = "123";
  d.job.Replicas = 3;
  d.job.Quantity = 8;
  // Widened to double, 0.1f is about 0.10000000149, so the expected 0.1 holds only if the writer
  // works out the shortest digits for a float.
  d.job.Ratio = 0.1f;
  d.job.Labels = {{"team", "a: b"}, {"empty", ""}};
  d.job.CreatedAt = *codec::Time::Parse("2024-05-01T08:30:00.5+08:00");
  d.job.JobSpec = codec::Value(codec::Value::Object{{"replicas", 2.0}, {"image", "x:1"}});
  // A list that is present but empty prints as [], while PodList, left unset, prints as null.
  d.PortConfigs = std::vector<Port>{};
  EXPECT_EQ(*codec::yaml::Encode(d),
            "jobrecord:\n"
            "    jobid: job-1\n"
            "    name: \"123\"\n"
            "    replicas: 3\n"
            "    quantity: 8\n"
            "    ratio: 0.1\n"
            "    idletask: false\n"
            "    labels:\n"
            "        - key: team\n"
            "          value: \"a: b\"\n"
            "        - key: empty\n"
            "          value: \"\"\n"
            "    env: {}\n"
            "    alert: null\n"
            "    createdat: 2024-05-01T08:30:00.5+08:00\n"
            "    jobspec:\n"
            "        image: x:1\n"
            "        replicas: 2\n"
            "podlist: null\n"
            "portconfigs: []\n");
}

// Result brings the exceptions to the lower-casing: noteText and viaJson keep their capitals, and
// Agent is filled so that its absence from the output proves the field is left out.
TEST(YamlWrite, OwnKeysKeysLeftOutAndNesting) {
  Result r;
  r.Name = "n";
  r.Agent = "not printed";
  EXPECT_EQ(*codec::yaml::Encode(r),
            "name: \"n\"\n"  // "n" is a boolean to YAML 1.1 readers
            "meta:\n"
            "    requestid: \"\"\n"
            "    code: \"\"\n"
            "total: 0\n"
            "code: \"\"\n"
            "hidden: \"\"\n"
            "noteText: \"\"\n"
            "viaJson: \"\"\n");
  // Indentation is counted from the keys of an item, not from its dash: the dash at column 4 puts
  // the keys at 6, and the nested list starts four further, at 10. Unset children end the
  // recursion as null.
  Node n{"root", std::vector<Node>{{"a", std::vector<Node>{{"b", std::nullopt}}}}};
  EXPECT_EQ(*codec::yaml::Encode(n),
            "name: root\n"
            "children:\n"
            "    - name: a\n"
            "      children:\n"
            "          - name: b\n"
            "            children: null\n");
  std::vector<std::vector<std::string>> nested{{"a", "b"}, {}, {"c"}};
  EXPECT_EQ(*codec::yaml::Encode(nested), "- - a\n  - b\n- []\n- - c\n");
  EXPECT_EQ(*codec::yaml::Encode(std::string("true")), "\"true\"\n");
}

// Lists that JSON writes as null when they were never filled, while their printed form shows
// every list as a list.
struct PrintedLists {
  std::optional<std::vector<Label>> Labels;
  std::optional<std::map<std::string, std::string>> Env;
  std::optional<std::vector<Label>> Plain;
};
// clang-format off
VOKT_RECORD(PrintedLists, VOKT_FIELD(Labels, "labels", codec::YamlEmptyWhenAbsent),
            VOKT_FIELD(Env, "env", codec::YamlEmptyWhenAbsent), VOKT_FIELD(Plain, "plain"));
// clang-format on

TEST(YamlWrite, AbsentListsPrintedEmptyWhereTheFieldSaysSo) {
  PrintedLists p;
  EXPECT_EQ(*codec::yaml::Encode(p), "labels: []\nenv: {}\nplain: null\n");
  EXPECT_EQ(*codec::json::Encode(p), R"({"labels":null,"env":null,"plain":null})");
  p.Labels = std::vector<Label>{{"k", "v"}};
  // Present but empty now: JSON turns from null to {}, while the YAML stays {} as before.
  p.Env.emplace();
  EXPECT_EQ(*codec::yaml::Encode(p),
            "labels:\n    - key: k\n      value: v\nenv: {}\nplain: null\n");
  EXPECT_EQ(*codec::json::Encode(p),
            R"({"labels":[{"key":"k","value":"v"}],"env":{},"plain":null})");
}

TEST(YamlWrite, GenericValuesSortKeysAndUseShortestG) {
  // The table brackets the points where the form changes: 123456 is still written out and 1e6 is
  // not; 0.0001 is still written out and 0.00001 is not. Whole numbers carry no decimal point, and
  // negative zero keeps its sign.
  const std::pair<double, std::string> numbers[] = {
      {2500000, "2.5e+06"},
      {1742000000, "1.742e+09"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {8, "8"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {-1.25e-7, "-1.25e-07"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {std::nan(""), ".nan"},
  };
  for (const auto& [v, want] : numbers) {
    EXPECT_EQ(*codec::yaml::Encode(codec::Value(v)), want + "\n") << want;
  }
  // The two large numbers differ in type, not just in size: updatedAt is a double and takes the
  // exponent form, while count is an int64_t and does not.
  codec::Value doc(codec::Value::Object{
      {"updatedAt", 1742000000.0},
      {"name", "dev"},
      {"Conf", codec::Value::Object{{"b", codec::Value::Array{}}, {"a", codec::Value::Object{}}}},
      {"list", codec::Value::Array{codec::Value::Object{{"y", 1.0}, {"x", "1"}}, nullptr}},
      {"ok", true},
      {"count", codec::Value(int64_t{12345678})},  // an exact integer stays an integer
  });
  // Sorting puts capitals first, so Conf precedes count. The key y is quoted because YAML 1.1
  // readers take it for a boolean; x needs no quotes.
  EXPECT_EQ(*codec::yaml::Encode(doc),
            "Conf:\n"
            "    a: {}\n"
            "    b: []\n"
            "count: 12345678\n"
            "list:\n"
            "    - x: \"1\"\n"
            "      \"y\": 1\n"
            "    - null\n"
            "name: dev\n"
            "ok: true\n"
            "updatedAt: 1.742e+09\n");
  EXPECT_EQ(*codec::yaml::Encode(codec::Value(codec::Value::Object{})), "{}\n");
}

TEST(YamlWrite, KeysTooLongForOneLineAreExplicit) {
  // YAML limits a key written in the short form to 1024 characters, so 1100 calls for the ? form,
  // with the value below a colon of its own. The short key b keeps the usual form, and reading the
  // text back shows that the reader takes both.
  const std::string key(1100, 'a');
  codec::Value doc(codec::Value::Object{{key, codec::Value::Object{{"a", 1.0}}}, {"b", "x"}});
  const std::string text = *codec::yaml::Encode(doc);
  EXPECT_TRUE(text.starts_with("? " + key + "\n:\n    a: 1\nb: x\n")) << text;
  auto back = DecodeYamlValue(text);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(JsonOf(*back), JsonOf(doc));
}

TEST(YamlRead, PlainScalarsFollowTheCoreSchema) {
  struct Case {
    std::string scalar;
    codec::Value want;
  };
  // 0o17 is 1 * 8 + 7 = 15, while 017 has no octal meaning here and is 17. Integers go to int64_t,
  // then to uint64_t from 2^63, and beyond 64 bits to double: 0o2 followed by 21 zeros is 2 * 8^21
  // = 2^64.
  const Case cases[] = {
      {"1", codec::Value(int64_t{1})},
      {"-12", codec::Value(int64_t{-12})},
      {"+7", codec::Value(int64_t{7})},
      {"0o17", codec::Value(int64_t{15})},
      {"0x1F", codec::Value(int64_t{31})},
      {"0o18", codec::Value("0o18")},  // a digit beyond the base: text
      {"0x1g", codec::Value("0x1g")},
      {"0x1aB0000000000000000", codec::Value(0x1aB0000000000000000p0)},  // beyond 64 bits
      {"0o2000000000000000000000", codec::Value(18446744073709551616.0)},
      {"9223372036854775808", codec::Value(uint64_t{9223372036854775808u})},
      {"1.5", codec::Value(1.5)},
      {"2.5e+06", codec::Value(2.5e6)},
      {"1e3", codec::Value(1000.0)},
      {".5", codec::Value(0.5)},
      {"5.", codec::Value(5.0)},
      {"-.inf", codec::Value(-std::numeric_limits<double>::infinity())},
      {"1e400", codec::Value(std::numeric_limits<double>::infinity())},
      // Exponents at the edge of 64 bits: beyond every float's range, or below it.
      {"1e9223372036854775807", codec::Value(std::numeric_limits<double>::infinity())},
      {"-12345678901234567890e9223372036854775807",
       codec::Value(-std::numeric_limits<double>::infinity())},
      {"0.0000000001e-9223372036854775808", codec::Value(0.0)},
      {"1e-9223372036854775808", codec::Value(0.0)},
      {"true", codec::Value(true)},
      {"False", codec::Value(false)},
      {"null", codec::Value()},
      {"~", codec::Value()},
      {"", codec::Value()},
      {"yes", codec::Value("yes")},  // YAML 1.1 words are texts here
      {"off", codec::Value("off")},
      {"1_000", codec::Value("1_000")},
      {"0b101", codec::Value("0b101")},
      {"017", codec::Value(int64_t{17})},
      {"2024-05-01", codec::Value("2024-05-01")},
      {"'1'", codec::Value("1")},
      {"\"true\"", codec::Value("true")},
      {"!!str 12", codec::Value("12")},
      {"!!float 3", codec::Value(3.0)},
      {"abc def", codec::Value("abc def")},
  };
  for (const auto& c : cases) {
    // As the value of a key, the empty case is an empty scalar in a mapping, not an empty
    // document.
    auto got = DecodeYamlValue("v: " + c.scalar + "\n");
    ASSERT_TRUE(got.has_value()) << c.scalar << ": " << got.error().message();
    ASSERT_TRUE(got->is_object() && got->as_object().contains("v")) << c.scalar;
    const codec::Value* v = &got->as_object().at("v");
    EXPECT_EQ(JsonOf(*v), JsonOf(c.want)) << c.scalar;
    // JSON text need not tell 3 from 3.0, so the kind of number is compared apart; !!float 3 must
    // not come back as an integer.
    EXPECT_EQ(v->is_integer(), c.want.is_integer()) << c.scalar;
  }
  auto nan = DecodeYamlValue(".nan");
  EXPECT_TRUE(std::isnan(nan->as_double()));
}

TEST(YamlRead, MappingKeysBecomeTexts) {
  // A key is resolved as a scalar first and its value is then printed, so the spelling is lost:
  // 2.50 becomes 2.5 and 0x10 becomes 16, while a null key gets a text of its own. The value yes
  // stays a text.
  auto v = DecodeYamlValue("1: one\ntrue: yes\n2.50: x\n~: n\n0x10: h\nname: n\n");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(JsonOf(*v), JsonOf(codec::Value(codec::Value::Object{{"1", "one"},
                                                                 {"true", "yes"},
                                                                 {"2.5", "x"},
                                                                 {"<nil>", "n"},
                                                                 {"16", "h"},
                                                                 {"name", "n"}})));
  auto bad = DecodeYamlValue("? [a, b]\n: 1\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "yaml: line 1: invalid map key: a sequence");
}

// A job-file shape: YAML keys of its own, matched exactly.
struct FileSpec {
  // With YamlAsJson a field is matched by its registered name as it stands. L2 goes without the
  // option, so its YAML key is l2, and the name registered for it plays no part in these texts.
  std::string Command;
  int32_t Replicas = 0;
  bool RDMA = false;
  std::optional<bool> Privileged;
  std::vector<int64_t> Sizes;
  std::map<std::string, std::string> Env;
  int64_t Big = 0;
  std::string L2;
};
// clang-format off
VOKT_RECORD(FileSpec, VOKT_FIELD(Command, "command", codec::YamlAsJson),
            VOKT_FIELD(Replicas, "replicas", codec::YamlAsJson),
            VOKT_FIELD(RDMA, "rdma", codec::YamlAsJson),
            VOKT_FIELD(Privileged, "privileged", codec::YamlAsJson),
            VOKT_FIELD(Sizes, "sizes", codec::YamlAsJson), VOKT_FIELD(Env, "env", codec::YamlAsJson),
            VOKT_FIELD(Big, "big", codec::YamlAsJson), VOKT_FIELD(L2, "tzqL2HostMountPath"));
// clang-format on

TEST(YamlRead, RecordsByYamlKeys) {
  FileSpec s;
  // Whole numbers reach the integer fields in several spellings: 0x10 is 16 and 3.0 is 3. The key
  // unknown shows that a key without a field is passed over along with everything nested in it.
  auto st = DecodeYamlText(
      "command: 123\nreplicas: 2\nrdma: true\nprivileged: false\nsizes: [1, 0x10, 3.0]\n"
      "env: {A: 1, B: ~}\nbig: -9223372036854775808\nunknown: [1, {a: b}]\n"
      "Replicas: 9\nl2: lower-cased name\n",
      s);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(s.Command, "123");  // texts take any scalar's text
  EXPECT_EQ(s.Replicas, 2);     // keys are case-sensitive: Replicas is unknown
  EXPECT_TRUE(s.RDMA);
  EXPECT_EQ(s.Privileged, false);
  EXPECT_EQ(s.Sizes, (std::vector<int64_t>{1, 16, 3}));
  EXPECT_EQ(s.Env.at("A"), "1");
  // Null inside a map still makes an entry, with an empty text, unlike null for a field, which
  // leaves the field as it was.
  EXPECT_EQ(s.Env.at("B"), "");
  EXPECT_EQ(s.Big, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s.L2, "lower-cased name");

  // Starting from 5 instead of the default 0 makes it visible that an empty document, a lone
  // comment and a null each leave the field alone.
  FileSpec empty;
  empty.Replicas = 5;
  EXPECT_TRUE(DecodeYamlText("", empty).has_value());
  EXPECT_TRUE(DecodeYamlText("# only a comment\n", empty).has_value());
  EXPECT_TRUE(DecodeYamlText("replicas: null\ncommand: ~\n", empty).has_value());
  EXPECT_EQ(empty.Replicas, 5);
}

// The 64-bit edges that are taken: integers, and floats with a whole value in range.
TEST(YamlRead, IntegerFieldsTakeTheirWholeRange) {
  struct Case {
    std::string scalar;
    int64_t big;
  };
  // 9.2233720368547748e18 shows that floats are converted from their decimal digits: shifted by 18
  // places they give 9223372036854774800, while the nearest double is 9223372036854774784, so a
  // conversion through double would miss the expected value.
  const Case cases[] = {
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808.0", std::numeric_limits<int64_t>::min()},
      {"-9.223372036854775808e18", std::numeric_limits<int64_t>::min()},
      {"9.2233720368547748e18", 9223372036854774800},
      {"0x7fffffffffffffff", std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    FileSpec s;
    auto st = DecodeYamlText("big: " + c.scalar + "\n", s);
    ASSERT_TRUE(st.has_value()) << c.scalar << ": " << st.error().message();
    EXPECT_EQ(s.Big, c.big) << c.scalar;
  }
}

TEST(YamlRead, WrongKindsFailTheReading) {
  struct Case {
    std::string doc;
    std::string message;
  };
  // A message carries the resolved type, so an integer beyond 64 bits is named !!float. The pair
  // ending in 6832 and 6833 surrounds a rounding point: doubles just below -2^63 are 2048 apart,
  // so -2^63 - 1024 lies halfway and rounds to -2^63, which fits, while one less rounds to the
  // next double. A range check on the double alone would accept the first.
  const Case cases[] = {
      {"replicas: abc\n", "yaml: line 1: cannot unmarshal !!str `abc` into int32"},
      {"command: ok\nreplicas: 1.5\n", "yaml: line 2: cannot unmarshal !!float `1.5` into int32"},
      {"replicas: 2147483648\n", "yaml: line 1: cannot unmarshal !!int `2147483648` into int32"},
      {"big: 9223372036854775808\n",
       "yaml: line 1: cannot unmarshal !!int `9223372036854775808` into int64"},
      {"big: 1e19\n", "yaml: line 1: cannot unmarshal !!float `1e19` into int64"},
      // An integer below 64 bits, even where its float would be the lowest int64.
      {"big: -9223372036854775809\n",
       "yaml: line 1: cannot unmarshal !!float `-9223372036854775809` into int64"},
      {"big: -9223372036854776832\n",
       "yaml: line 1: cannot unmarshal !!float `-9223372036854776832` into int64"},
      {"big: -9223372036854776833\n",
       "yaml: line 1: cannot unmarshal !!float `-9223372036854776833` into int64"},
      // A float below 64 bits, even where its double is the lowest int64.
      {"big: -9223372036854775809.0\n",
       "yaml: line 1: cannot unmarshal !!float `-9223372036854775809.0` into int64"},
      {"sizes: [1, -18446744073709551616]\n",
       "yaml: line 1: cannot unmarshal !!float `-18446744073709551616` into int64"},
      {"big: 18446744073709551616\n",
       "yaml: line 1: cannot unmarshal !!float `18446744073709551616` into int64"},
      {"replicas: -2147483649\n", "yaml: line 1: cannot unmarshal !!int `-2147483649` into int32"},
      {"big: 1e9223372036854775807\n",
       "yaml: line 1: cannot unmarshal !!float `1e9223372036854775807` into int64"},
      {"rdma: yes\n", "yaml: line 1: cannot unmarshal !!str `yes` into bool"},
      {"rdma: 1\n", "yaml: line 1: cannot unmarshal !!int `1` into bool"},
      {"command: [a]\n", "yaml: line 1: cannot unmarshal !!seq into string"},
      {"sizes: 3\n", "yaml: line 1: cannot unmarshal !!int `3` into []int64"},
      {"env: [a]\n", "yaml: line 1: cannot unmarshal !!seq into map[string]string"},
      {"- a\n", "yaml: line 1: cannot unmarshal !!seq into FileSpec"},
  };
  for (const auto& c : cases) {
    FileSpec s;
    auto st = DecodeYamlText(c.doc, s);
    ASSERT_FALSE(st.has_value()) << c.doc;
    EXPECT_EQ(st.error().message(), c.message) << c.doc;
  }
  // The other keys are still read.
  FileSpec s;
  // A wrong kind does not stop the reading, so a caller that gets an error may hold a partly
  // filled record.
  EXPECT_FALSE(DecodeYamlText("replicas: x\ncommand: after\n", s).has_value());
  EXPECT_EQ(s.Command, "after");
}

TEST(YamlRead, SyntaxErrorsAndHostileDocuments) {
  FileSpec s;
  auto st = DecodeYamlText("command: [a, b\n", s);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("yaml: line ")) << st.error().message();

  // An alias that contains itself, and aliases that multiply.
  EXPECT_FALSE(DecodeYamlValue("&a [*a]").has_value());
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + static_cast<char>(c - 1);
    bomb += "]\n";
  }
  auto v = DecodeYamlValue(bomb);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "yaml: line 4: document too large (aliases expand too far)");
  // A few aliases are fine.
  auto ok = DecodeYamlValue("base: &b {x: 1}\nother: *b\n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(JsonOf(ok->as_object().at("other")), JsonOf(ok->as_object().at("base")));
  // The brackets balance, so it is the depth of nesting that is refused.
  EXPECT_FALSE(DecodeYamlValue(std::string(1500, '[') + std::string(1500, ']')));
}

// A collection of many items keeps them in a block of its own, whether they are more or fewer
// than the items of the collections around it, and whether it is anchored, tagged or aliased:
// each document reads as the same document written in JSON.
TEST(YamlRead, LargeCollectionsReadAsTheSameDocumentInJson) {
  std::string yaml, json;
  // A flow list of n plain items named p0, p1, ..., and its JSON form.
  auto list = [](std::string_view p, size_t n, std::string_view open = "[") {
    // The open parameter lets one builder also make an anchored and tagged list; the JSON side
    // starts with a bare bracket, as anchors and tags have no counterpart there.
    std::string y(open), j = "[";
    for (size_t i = 0; i < n; ++i) {
      const std::string item = std::string(p) + std::to_string(i);
      y += (i != 0 ? ", " : "") + item;
      j += (i != 0 ? ",\"" : "\"") + item + "\"";
    }
    return std::pair{y + "]", j + "]"};
  };
  const auto [a, a_json] = list("s", 20000);
  const auto [b, b_json] = list("b", 30000, "&big !!seq [");
  const auto [t, t_json] = list("t", 17000);  // fewer than the items before it
  const auto [u, u_json] = list("u", 50000);  // more than those
  // The list b carries the anchor big, so the alias at d needs no items of its own in the YAML,
  // while the JSON must spell out b_json twice.
  yaml = "a:\n  - " + a + "\n  - x\nb: " + b + "\nc:\n";
  json = R"({"a":[)" + a_json + R"(,"x"],"b":)" + b_json + R"(,"c":[)";
  for (size_t i = 0; i < 20000; ++i) {
    yaml += "  - v" + std::to_string(i) + "\n";
    // Every item ends with a comma here because t_json follows; the mapping further down has
    // nothing after it and so puts the comma before all entries but the first.
    json += "\"v" + std::to_string(i) + "\",";
  }
  yaml += "  - " + t + "\n  - " + u + "\n  - tail\nd: *big\ne:\n";
  json += t_json + "," + u_json + R"(,"tail"],"d":)" + b_json + R"(,"e":{)";
  for (size_t i = 0; i < 20000; ++i) {
    yaml += "  k" + std::to_string(i) + ": w" + std::to_string(i) + "\n";
    json += (i != 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":\"w" + std::to_string(i) + "\"";
  }
  json += "}}";
  auto got = DecodeYamlValue(yaml);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  codec::Value want;
  ASSERT_TRUE(codec::json::Decode(json, want));
  EXPECT_TRUE(JsonOf(*got) == JsonOf(want));  // (texts too long to print)
  // A root of many items, which nothing waits before.
  auto root = DecodeYamlValue(u);
  ASSERT_TRUE(root.has_value()) << root.error().message();
  ASSERT_TRUE(codec::json::Decode(u_json, want));
  EXPECT_TRUE(JsonOf(*root) == JsonOf(want));
  // A fault after them is named by its own line.
  auto late = DecodeYamlValue(yaml + "f: [1\n");
  ASSERT_FALSE(late.has_value());
  // The text in yaml ends in a line break, so the added f stands on the line after the last one:
  // the number of breaks plus one.
  EXPECT_EQ(late.error().message(),
            "yaml: line " + std::to_string(std::count(yaml.begin(), yaml.end(), '\n') + 1) +
                ": did not find expected ',' or ']'");
}

// An alias names the node its anchor names last before it; many anchors are all found.
TEST(YamlRead, AnAliasNamesTheLastNodeItsAnchorNamed) {
  // At c the anchor x passes to a new node, so b, which stands before that, keeps one, and d gets
  // the list.
  auto v = DecodeYamlValue("a: &x one\nb: *x\nc: &x [two]\nd: *x\n");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(JsonOf(*v), R"({"a":"one","b":"one","c":["two"],"d":["two"]})");
  std::string many = "l:\n", want = R"({"l":[)";
  for (int i = 0; i < 5000; ++i) {
    many += "- &a" + std::to_string(i) + " v" + std::to_string(i) + "\n";
    want += "\"v" + std::to_string(i) + "\",";
  }
  many += "m: [*a0, *a4999, *a2500]\n";
  // The loop leaves a comma after the last item; the bracket takes its place.
  want.back() = ']';
  want += R"(,"m":["v0","v4999","v2500"]})";
  v = DecodeYamlValue(many);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_TRUE(JsonOf(*v) == want);
  EXPECT_EQ(DecodeYamlValue(many + "n: *a5000\n").error().message(),
            "yaml: line 5003: found undefined alias");
}

TEST(YamlRead, MergeKeysFillWhatTheMappingLeavesOut) {
  struct Case {
    const char* name;
    std::string doc;
    std::string command;
    int32_t replicas;
    std::map<std::string, std::string> env;
  };
  // An explicit key wins over a merged one wherever it stands. In the list case replicas comes
  // from the first mapping, 1, and command from the second, as the first has none. Keys such as
  // x-base, a and b have no field in FileSpec and just hold an anchor.
  const Case cases[] = {
      {"one mapping, explicit key after",
       "<<: {command: run, replicas: 3}\nreplicas: 5\n",
       "run",
       5,
       {}},
      {"one mapping, explicit key before",
       "replicas: 5\n<<: {command: run, replicas: 3}\n",
       "run",
       5,
       {}},
      {"a list: the earlier mapping wins",
       "<<: [{replicas: 1}, {replicas: 2, command: two}]\n",
       "two",
       1,
       {}},
      {"through anchors",
       "x-base: &b\n  command: run\n  env: {A: a, B: b}\n<<: *b\nreplicas: 4\n",
       "run",
       4,
       {{"A", "a"}, {"B", "b"}}},
      {"into a map field",
       "env:\n  <<: {A: a, B: b}\n  B: own\n",
       "",
       0,
       {{"A", "a"}, {"B", "own"}}},
      {"a merged mapping merges in turn",
       "a: &a {command: deep, replicas: 1}\nb: &b {<<: *a, replicas: 2}\n<<: *b\n",
       "deep",
       2,
       {}},
      {"a quoted key is an ordinary key", "\"<<\": {command: no}\ncommand: yes\n", "yes", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec s;
    auto st = DecodeYamlText(c.doc, s);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    EXPECT_EQ(s.Command, c.command);
    EXPECT_EQ(s.Replicas, c.replicas);
    EXPECT_EQ(s.Env, c.env);
  }
}

TEST(YamlRead, MergeKeysInGenericValues) {
  struct Case {
    std::string doc;
    std::string json;
  };
  const Case cases[] = {
      {"base: &b {cpus: 3, memory: 8}\nuse:\n  <<: *b\n  memory: 16\n",
       R"({"base":{"cpus":3,"memory":8},"use":{"cpus":3,"memory":16}})"},
      {"- &a {x: 1}\n- &b {x: 2, y: 2}\n- <<: [*a, *b]\n  z: 3\n",
       R"([{"x":1},{"x":2,"y":2},{"x":1,"y":2,"z":3}])"},
      {"\"<<\": {x: 1}\n", R"({"\u003c\u003c":{"x":1}})"},
      {"!!merge <<: {x: 1}\n", R"({"x":1})"},
  };
  for (const auto& c : cases) {
    auto v = DecodeYamlValue(c.doc);
    ASSERT_TRUE(v.has_value()) << c.doc << ": " << v.error().message();
    EXPECT_EQ(*codec::json::Encode(*v), c.json) << c.doc;
  }
}

TEST(YamlRead, MergeOfWhatIsNoMappingFails) {
  // A number, a list with one wrong member, a list nested in the list, and no value at all. One
  // level of list is the limit, even if a mapping stands inside the second.
  const std::string docs[] = {"<<: 3\n", "a: 1\n<<: [{x: 1}, 2]\n", "<<: [[{x: 1}]]\n", "<<:\n"};
  for (const auto& doc : docs) {
    const std::string want = "yaml: line " + std::string(doc.starts_with("a") ? "2" : "1") +
                             ": map merge requires map or sequence of maps as the value";
    auto v = DecodeYamlValue(doc);
    ASSERT_FALSE(v.has_value()) << doc;
    EXPECT_EQ(v.error().message(), want) << doc;
    FileSpec s;
    auto st = DecodeYamlText(doc, s);
    ASSERT_FALSE(st.has_value()) << doc;
    EXPECT_EQ(st.error().message(), want) << doc;
  }
  // A mapping merged into itself ends like any alias that contains itself.
  EXPECT_FALSE(DecodeYamlValue("&a {<<: *a, x: 1}\n").has_value());
  FileSpec s;
  EXPECT_FALSE(DecodeYamlText("env: &a {<<: *a, x: 1}\n", s).has_value());
}

TEST(YamlRead, RepeatedKeysAreRefused) {
  struct Case {
    std::string doc;
    std::string message;
  };
  // Keys are compared by what they say, not by how they are spelled, so a quoted command repeats a
  // plain one. The merge key too may stand just once in a mapping; several mappings are merged
  // through a list.
  const Case cases[] = {
      {"command: a\ncommand: b\n",
       "yaml: line 2: mapping key \"command\" already defined at line 1"},
      {"env:\n  A: 1\n  B: 2\n  A: 3\n",
       "yaml: line 4: mapping key \"A\" already defined at line 2"},
      {"{replicas: 1, replicas: 1}\n",
       "yaml: line 1: mapping key \"replicas\" already defined at line 1"},
      {"command: a\n\"command\": b\n",
       "yaml: line 2: mapping key \"command\" already defined at line 1"},
      // Also under keys that a record does not read.
      {"unknown:\n  - x: 1\n    x: 2\n",
       "yaml: line 3: mapping key \"x\" already defined at line 2"},
      {"<<: {a: 1}\n<<: {b: 1}\n", "yaml: line 2: mapping key \"<<\" already defined at line 1"},
  };
  for (const auto& c : cases) {
    FileSpec s;
    auto st = DecodeYamlText(c.doc, s);
    ASSERT_FALSE(st.has_value()) << c.doc;
    EXPECT_EQ(st.error().message(), c.message) << c.doc;
    auto v = DecodeYamlValue(c.doc);
    ASSERT_FALSE(v.has_value()) << c.doc;
    EXPECT_EQ(v.error().message(), c.message) << c.doc;
  }
  // The same key in different mappings, and a key that a merge also brings, are no repeats.
  FileSpec s;
  // The explicit env stands before the merge and command after it, so both orders are covered; A
  // stays x, not the merged y.
  auto st = DecodeYamlText(
      "x: {a: 1}\ny: {a: 1}\nenv: {A: x}\n<<: {env: {A: y}, command: c}\ncommand: own\n", s);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(s.Command, "own");
  EXPECT_EQ(s.Env.at("A"), "x");
}

TEST(YamlRead, WhatYamlForbidsIsAParseError) {
  using namespace std::string_literals;
  struct Case {
    std::string doc;
    std::string message;
  };
  // For an open quote the message names the line where the quote begins, not the end of the text:
  // 2 in the first case, though the text runs on. The s suffix on the NUL case keeps the whole
  // literal; without it the string would stop at the NUL.
  const Case cases[] = {
      {"region: x\nsecretkey: \"SK\nregion: y\n", "yaml: line 2: found unexpected end of stream"},
      {"command: 'it''s\n", "yaml: line 1: found unexpected end of stream"},
      {"command: \"ends in an escaped quote\\\"\n", "yaml: line 1: found unexpected end of stream"},
      {"command: &a !!str \"x\n", "yaml: line 1: found unexpected end of stream"},
      {"\"key\n", "yaml: line 1: found unexpected end of stream"},
      {"command: a\0b\n"s, "yaml: line 1: control characters are not allowed"},
      {"a: 1\n# note\x01\n", "yaml: line 2: control characters are not allowed"},
      {"a: 1\ncommand: x\x7f\n", "yaml: line 2: control characters are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    codec::yaml::tree::Document doc;
    // Parse alone must already refuse the text, and both decoders must report the same message.
    auto checked = codec::yaml::tree::Parse(c.doc, doc);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message(), c.message);
    FileSpec s;
    auto st = DecodeYamlText(c.doc, s);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), c.message);
    auto v = DecodeYamlValue(c.doc);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().message(), c.message);
  }
  // Quotes that close, quotes inside other scalars, escapes and the allowed blanks are fine.
  const std::pair<std::string, std::string> fine[] = {
      {"command: \"a\\0b\"\n", "a\0b"s},
      {"command: 'it''s'\n", "it's"},
      {"command: \"say \\\"hi\\\"\"\n", "say \"hi\""},
      {"command: say \"hi\n", "say \"hi"},
      {"command: |\n  \"open\n", "\"open\n"},
      {"command: \"two\n  lines\"\r\n", "two lines"},
      {"\xef\xbb\xbf"
       "command: \"bom\"\n",
       "bom"},
      {"command:\t\"tab\"\n", "tab"},
  };
  // The text that starts with a byte order mark is split into two literals because c is a hex
  // digit and would be drawn into the last \x escape. The folded case shows a line break inside
  // quotes read as one space, with CRLF after it accepted.
  for (const auto& [doc, want] : fine) {
    codec::yaml::tree::Document parsed;
    EXPECT_TRUE(codec::yaml::tree::Parse(doc, parsed).has_value()) << doc;
    FileSpec s;
    auto st = DecodeYamlText(doc, s);
    ASSERT_TRUE(st.has_value()) << doc << ": " << st.error().message();
    EXPECT_EQ(s.Command, want) << doc;
  }
}

// The document road: JSON, or YAML through a generic value and JSON.
struct ServiceDoc {
  std::string Name;
  int32_t InstanceCount = 0;
  uint32_t UpdatedAt = 0;
  std::map<std::string, std::string> Labels;
  std::vector<Port> Ports;
  // Set before decoding in one test, to show that an empty document does not clear the record.
  std::string Keep;
};
// clang-format off
VOKT_RECORD(ServiceDoc, VOKT_FIELD(Name, "name"), VOKT_FIELD(InstanceCount, "instanceCount"),
            VOKT_FIELD(UpdatedAt, "updatedAt"), VOKT_FIELD(Labels, "labels"),
            VOKT_FIELD(Ports, "ports"), VOKT_FIELD(Keep, "keep"));
// clang-format on

TEST(YamlOrJson, ChoosesByTheFirstCharacter) {
  struct Case {
    std::string doc;
    std::string name;
    int32_t count;
  };
  // Blanks are skipped before the choice, so the first text is JSON. The comment in the third
  // makes # the first character, and the braces after it are read by the YAML side.
  const Case cases[] = {
      {" \n\t{\"name\":\"j\",\"instanceCount\":2}", "j", 2},
      {"name: y\ninstanceCount: 3\n", "y", 3},
      {"# comment first\n{\"name\": \"flow\"}\n", "flow", 0},  // YAML, whose flow map is JSON-like
      {"NAME: upper\nINSTANCECOUNT: 4\n", "upper", 4},         // any case through JSON
      {"name: x\ninstanceCount: 2.5e+01\n", "x", 25},          // exponent form into integers
  };
  for (const auto& c : cases) {
    ServiceDoc d;
    auto st = codec::yamlOrJSONUnmarshal(c.doc, d);
    ASSERT_TRUE(st.has_value()) << c.doc << ": " << st.error().message();
    EXPECT_EQ(d.Name, c.name) << c.doc;
    EXPECT_EQ(d.InstanceCount, c.count) << c.doc;
  }
  ServiceDoc d;
  // 1 and true are typed scalars in YAML but must arrive as texts, since the keys of a JSON object
  // can be nothing else.
  ASSERT_TRUE(
      codec::yamlOrJSONUnmarshal("labels:\n  1: one\n  true: t\nupdatedAt: 1.742e+09\n", d));
  EXPECT_EQ(d.Labels.at("1"), "one");
  EXPECT_EQ(d.Labels.at("true"), "t");
  EXPECT_EQ(d.UpdatedAt, 1742000000u);
}

TEST(YamlOrJson, EmptyDocumentsAndErrors) {
  ServiceDoc d;
  d.Keep = "kept";
  for (std::string empty : {"", "  \n\t ", "# just a comment\n", "~"}) {
    ASSERT_TRUE(codec::yamlOrJSONUnmarshal(empty, d).has_value()) << empty;
    EXPECT_EQ(d.Keep, "kept");
  }
  struct Case {
    std::string doc;
    std::string prefix;
  };
  // The prefix tells which stage failed: the YAML parser, the JSON decoder filling the record, or
  // the writing of the generic value as JSON, which has no NaN. 12 is refused for name, although a
  // direct YAML reading takes a number's text for a string field, because here it arrives as a
  // JSON number.
  const Case cases[] = {
      {"name: [unclosed\n", "yaml parse failed: yaml: line "},
      {"instanceCount: abc\n", "json: cannot unmarshal string into field ServiceDoc.instanceCount"},
      {"name: 12\n", "json: cannot unmarshal number into field ServiceDoc.name"},
      {"{\"name\": \"x\"} trailing", "invalid JSON: "},
      {"[1, 2]", "json: cannot unmarshal array into value of type ServiceDoc"},
      {"instanceCount: .nan\n", "json: unsupported value: NaN"},
  };
  for (const auto& c : cases) {
    auto st = codec::yamlOrJSONUnmarshal(c.doc, d);
    ASSERT_FALSE(st.has_value()) << c.doc;
    EXPECT_TRUE(st.error().message().starts_with(c.prefix))
        << c.doc << " -> " << st.error().message();
  }
}

TEST(YamlOrJson, MergesAndRepeatedKeys) {
  ServiceDoc d;
  // The second port takes usage from the first through the merge and keeps its own 8080. x-common
  // just holds the anchor, as ServiceDoc has no such field.
  auto st = codec::yamlOrJSONUnmarshal(
      "x-common: &c {instanceCount: 3, labels: {team: a}}\nname: svc\n<<: *c\n"
      "ports:\n  - &p {port: 80, usage: web}\n  - <<: *p\n    port: 8080\n",
      d);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(d.Name, "svc");
  EXPECT_EQ(d.InstanceCount, 3);
  EXPECT_EQ(d.Labels.at("team"), "a");
  ASSERT_EQ(d.Ports.size(), 2u);
  EXPECT_EQ(d.Ports[1].Port, 8080);
  EXPECT_EQ(d.Ports[1].Usage, "web");

  ServiceDoc dup;
  auto bad = codec::yamlOrJSONUnmarshal("name: a\nname: b\n", dup);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "yaml parse failed: yaml: line 2: mapping key \"name\" already defined at line 1");
  // The length of 10 keeps the NUL and what follows it; built from the pointer alone, the string
  // would end after the a.
  auto nul = codec::yamlOrJSONUnmarshal(std::string("name: a\0b\n", 10), dup);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().message(),
            "yaml parse failed: yaml: line 1: control characters are not allowed");
}

TEST(YamlOrJson, ExportedYamlReadsBack) {
  ServiceDoc d{"svc", 3, 1742000123, {{"a", "1"}}, {{8080, "metrics"}}, ""};
  codec::Value generic;
  ASSERT_TRUE(codec::json::Decode(*codec::json::Encode(d), generic));
  const std::string yaml = *codec::yaml::Encode(generic);
  // The generic value holds the number as a double, so the YAML shows an exponent; the ten digits
  // survive, and reading back must turn them into the same uint32_t.
  EXPECT_NE(yaml.find("updatedAt: 1.742000123e+09\n"), std::string::npos) << yaml;
  ServiceDoc back;
  ASSERT_TRUE(codec::yamlOrJSONUnmarshal(yaml, back));
  EXPECT_EQ(*codec::json::Encode(back), *codec::json::Encode(d));
}

}  // namespace
