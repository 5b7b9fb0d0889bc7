// Input crafted to make the readers and the re-indenter run away: each check runs in a child
// process with a bounded address space and time, so a fault ends that child, not the test run.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "codec/records.hpp"
#include "codec/yaml.hpp"

namespace {

using codec_test::DecodeYamlText;
using codec_test::DecodeYamlValue;

struct Names {
  std::vector<std::string> L;
};
VOKT_RECORD(Names, VOKT_FIELD(L, "l"));

void BoundThisProcess() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A sanitizer reserves far more address space than any limit that would catch a runaway.
  const rlim_t bytes = rlim_t{1} << 30;
  rlimit lim{bytes, bytes};
  setrlimit(RLIMIT_AS, &lim);
#endif
  alarm(60);
}

// Runs `check` in a bounded child; it passes when `check` returns an empty text, otherwise the
// text is what went wrong.
template <class F>
void ExpectInBoundedChild(F check) {
  EXPECT_EXIT(
      {
        BoundThisProcess();
        const std::string fault = check();
        if (!fault.empty()) std::fprintf(stderr, "FAULT: %s\n", fault.c_str());
        std::_Exit(fault.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// "s: &s <anchor>\nl: [*s, *s, ...]\n"
std::string AliasList(size_t anchor, size_t aliases) {
  std::string doc = "s: &s " + std::string(anchor, 'x') + "\nl: [";
  for (size_t i = 0; i < aliases; ++i) doc += i ? ", *s" : "*s";
  return doc + "]\n";
}

const char* const kTooFar = "yaml: line 2: document too large (aliases expand too far)";

TEST(RunawayYaml, AliasesOfALargeAnchorAreRefusedByEveryReader) {
  struct Case {
    const char* name;
    size_t anchor, aliases;
  };
  const Case cases[] = {
      {"a 100 kB anchor 3,000 times: 300 MB", 100000, 3000},
      {"a 20 kB anchor 2,000 times: 40 MB", 20000, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = AliasList(c.anchor, c.aliases);
    ExpectInBoundedChild([&]() -> std::string {
      auto v = DecodeYamlValue(doc);
      if (v || v.error().message() != kTooFar)
        return "value: " + (v ? "read" : v.error().message());
      Names n;
      auto st = DecodeYamlText(doc, n);
      if (st || st.error().message() != kTooFar)
        return "record: " + (st ? "read" : st.error().message());
      auto u = codec::yamlOrJSONUnmarshal(doc, n);
      if (u || u.error().message() != std::string("yaml parse failed: ") + kTooFar) {
        return "document: " + (u ? "read" : u.error().message());
      }
      return "";
    });
  }
}

// Nesting is bounded while the text is parsed, before the nodes of a huge text of brackets or
// dashes are made (flow collections far sooner than block ones); what the readers skip may nest
// deeper than what they read.
TEST(RunawayYaml, DeepNestingIsRefusedWhileParsing) {
  ExpectInBoundedChild([]() -> std::string {
    const std::pair<std::string, std::string> texts[] = {
        {std::string(size_t{48} << 20, '['), ": flow collections nested deeper than 32 levels"},
        {std::string(size_t{16} << 20, '{') + "a",
         ": flow collections nested deeper than 32 levels"},
        {[] {
           std::string dashes;
           for (int i = 0; i < 4000; ++i) {
             dashes += std::string(static_cast<size_t>(i) * 2, ' ') + "-\n";
           }
           return dashes;
         }(),
         ": document nested too deeply"}};
    for (const auto& [text, message] : texts) {
      codec::yaml::tree::Document doc;
      auto st = codec::yaml::tree::Parse(text, doc);
      if (st) return "parsed " + text.substr(0, 10);
      if (!st.error().message().ends_with(message)) return st.error().message();
    }
    std::string deep;
    for (int i = 0; i < 1500; ++i) deep += "- ";
    deep += "x\n";
    Names n;
    if (auto st = DecodeYamlText("skipped:\n" + deep + "l: [a]\n", n); !st) {
      return st.error().message();
    }
    if (n.L.size() != 1) return "l expected";
    if (DecodeYamlText("l:\n" + deep, n)) return "a read nesting of 1500 taken";
    return "";
  });
}

struct Labels {
  std::vector<codec_test::Label> L;
};
VOKT_RECORD(Labels, VOKT_FIELD(L, "l"));

// "m: &m {k0: 0, ..., k<keys-1>: <keys-1>}\nl: [*m, *m, ...]\n"
std::string MappingAliases(size_t keys, size_t aliases) {
  std::string doc = "m: &m {";
  for (size_t i = 0; i < keys; ++i) doc += (i ? ", k" : "k") + std::to_string(i) + ": 0";
  doc += "}\nl: [";
  for (size_t i = 0; i < aliases; ++i) doc += i ? ", *m" : "*m";
  return doc + "]\n";
}

// Each alias of a mapping brings all its keys: a list of records that names a mapping of many
// keys again and again is charged for them, however few keys the records know, and refused with
// the line of the alias. The readers that copy out the values as well are charged for those,
// and may run out there.
TEST(RunawayYaml, KeysThatAliasesBringAreCharged) {
  const std::string doc = MappingAliases(1000, 5000);
  const std::string message = "yaml: line 2: document too large (aliases expand too far)";
  ExpectInBoundedChild([&]() -> std::string {
    Labels l;
    auto st = DecodeYamlText(doc, l);
    if (st || st.error().message() != message)
      return "record: " + (st ? "read" : st.error().message());
    auto v = DecodeYamlValue(doc);
    if (v || (v.error().message() != message && v.error().message() != kTooFar))
      return "value: " + (v ? "read" : v.error().message());
    auto u = codec::yamlOrJSONUnmarshal(doc, l);
    if (u || !u.error().message().ends_with(v.error().message()))
      return "document: " + (u ? "read" : u.error().message());
    return "";
  });
  // A mapping named a few times, and a small one named many times, are read.
  Labels l;
  ASSERT_TRUE(DecodeYamlText("base: &b {key: k, value: v}\nl: [*b, *b, {<<: *b, value: w}]\n", l));
  ASSERT_EQ(l.L.size(), 3u);
  EXPECT_EQ(l.L[1].Key, "k");
  EXPECT_EQ(l.L[2].Value, "w");
  ASSERT_TRUE(DecodeYamlText(MappingAliases(1000, 20), l));
  EXPECT_EQ(l.L.size(), 20u);
  std::string many = "base: &b {key: k, value: v}\nl: [";
  for (int i = 0; i < 20000; ++i) many += i ? ", *b" : "*b";
  ASSERT_TRUE(DecodeYamlText(many + "]\n", l));
  EXPECT_EQ(l.L.size(), 20000u);
}

// However far the walk has come when the aliases run over (in the nodes they bring, or in the
// keys of a mapping), on every road: the refusal names the line of the alias that crossed the
// bound. The comment moves where that happens.
TEST(RunawayYaml, ARefusedAliasIsNamedByItsLineOnEveryRoad) {
  const std::string doc = MappingAliases(1000, 20000);
  const std::string message = "yaml: line 3: document too large (aliases expand too far)";
  for (size_t comment : {0, 200, 400, 500, 600, 700, 800, 900}) {
    const std::string text = "#" + std::string(comment, 'c') + "\n" + doc;
    SCOPED_TRACE(comment);
    Labels l;
    auto record = DecodeYamlText(text, l);
    EXPECT_EQ(record ? "read" : record.error().message(), message) << "record";
    auto value = DecodeYamlValue(text);
    EXPECT_EQ(value ? "read" : value.error().message(), message) << "value";
    auto document = codec::yamlOrJSONUnmarshal(text, l);
    EXPECT_EQ(document ? "read" : document.error().message(), "yaml parse failed: " + message)
        << "document";
  }
}

TEST(RunawayYaml, ReasonableDocumentsStayReadable) {
  // A large anchor used a few times, and a long document without aliases.
  const std::string few = AliasList(100000, 3);
  std::string plain = "l:\n";
  for (int i = 0; i < 50000; ++i) plain += "  - item" + std::to_string(i) + "\n";
  // A mapping of many keys: each is looked for among those before it.
  std::string wide;
  for (int i = 0; i < 400000; ++i) wide += "key" + std::to_string(i) + ": v\n";
  ExpectInBoundedChild([&]() -> std::string {
    Names n;
    if (auto st = DecodeYamlText(few, n); !st) return st.error().message();
    if (n.L.size() != 3 || n.L[2].size() != 100000) return "three copies expected";
    if (auto st = DecodeYamlText(plain, n); !st) return st.error().message();
    if (n.L.size() != 50000 || n.L.back() != "item49999") return "every item expected";
    if (auto v = DecodeYamlValue(plain); !v) return v.error().message();
    if (auto st = DecodeYamlText(wide, n); !st) return st.error().message();
    return "";
  });
}

TEST(RunawayJson, DeepNestingIsRefusedBeforeAnythingIsWritten) {
  ExpectInBoundedChild([]() -> std::string {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::ostringstream out;
    auto st = codec::json::IndentTo(out, deep);
    if (st) return "100,000 levels were indented";
    if (!out.str().empty()) return "something was written";
    return "";
  });
  // The decoders' own limit: 1,000 levels are indented, 1,001 are not.
  std::ostringstream out;
  ASSERT_TRUE(codec::json::IndentTo(out, std::string(1000, '[') + std::string(1000, ']')));
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1998);
  EXPECT_NE(text.find("\n" + std::string(2 * 999, ' ') + "[]\n"), std::string::npos);
  std::ostringstream refused;
  auto st = codec::json::IndentTo(refused, std::string(1001, '[') + std::string(1001, ']'));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "invalid JSON: nested deeper than 1000 levels");
  EXPECT_EQ(refused.str(), "");
}

TEST(RunawayJson, TheStreamGetsTheWholeTextInPieces) {
  // Large enough to be written in several pieces.
  std::string body = "{\"list\":[";
  std::string want = "{\n  \"list\": [";
  for (int i = 0; i < 50000; ++i) {
    body += (i ? ",{\"k\":" : "{\"k\":") + std::to_string(i) + "}";
    want +=
        (i ? ",\n    {\n      \"k\": " : "\n    {\n      \"k\": ") + std::to_string(i) + "\n    }";
  }
  body += "],\"s\":\"\\u00e9\"}  ";
  want += "\n  ],\n  \"s\": \"\\u00e9\"\n}  ";
  std::ostringstream out;
  ASSERT_TRUE(codec::json::IndentTo(out, body));
  EXPECT_EQ(out.str(), want);
  std::ostringstream bad;
  EXPECT_FALSE(codec::json::IndentTo(bad, body + "x").has_value());
  EXPECT_EQ(bad.str(), "");
}

}  // namespace
