// The one walk every reader of a document's nodes takes: what it hands its visitor, in what
// order, and that the walk without limits (the JSON road's, after the walk with them) hands the
// same.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codec/yaml_document.hpp"
#include "codec/yaml_walk.hpp"

namespace yaml_walk_test {
namespace {

using codec::yaml::read::Entry;
using codec::yaml::read::Limits;
using codec::yaml::read::Visit;
using codec::yaml::read::Walk;
using codec::yaml::tree::DocNode;
using codec::yaml::tree::Document;

// Writes down what the walk hands it: a scalar's text, "[" and "]" around a sequence, "{" and
// "}" around a mapping, "k=" before an entry's value, and "." when it is out of an item or entry.
struct Trace {
  std::string out;
  Visit Meet(const DocNode& n) {
    switch (n.type()) {
      case DocNode::kSequence: out += "["; return Visit::kItems;
      case DocNode::kMap: out += "{"; return Visit::kKeys;
      case DocNode::kNull: out += "~"; return Visit::kDone;
      case DocNode::kScalar: break;
    }
    out += n.text();
    return Visit::kDone;
  }
  static bool Item(const DocNode&) { return true; }
  static void Order(std::vector<Entry>&) {}
  bool Key(const Entry& e) {
    out += e.text + "=";
    return true;
  }
  static bool Field(const Entry&) { return true; }
  void Leave() { out += "."; }
  void End(const DocNode& n) { out += n.type() == DocNode::kSequence ? "]" : "}"; }
};

TEST(YamlWalk, HandsTheNodesInTextOrderAndTheSameWithoutLimits) {
  struct Case {
    std::string text;
    std::string trace;
  };
  const Case cases[] = {
      {"a: 1\nb: [x, ~]\n", "{a=1.b=[x.~.].}"},
      // Own keys in their order, then the merged ones it lacks; the earlier merge wins.
      {"b: &b {y: 2, x: 1}\nc: &c {x: 9, z: 3}\nm: {w: 0, <<: [*b, *c], y: 5}\n",
       "{b={y=2.x=1.}.c={x=9.z=3.}.m={w=0.y=5.x=1.z=3.}.}"},
      // An alias stands for its anchor's whole node wherever it is.
      {"s: &s [p, {q: r}]\nt: [*s, *s]\n", "{s=[p.{q=r.}.].t=[[p.{q=r.}.].[p.{q=r.}.].].}"},
  };
  for (const Case& c : cases) {
    Document doc;
    ASSERT_TRUE(codec::yaml::tree::Parse(c.text, doc)) << c.text;
    Limits lim = Limits::For(doc.size);
    Trace charged;
    ASSERT_TRUE(Walk(*doc.root, charged, &lim, 0)) << c.text;
    EXPECT_EQ(charged.out, c.trace) << c.text;
    Trace uncharged;
    ASSERT_TRUE(Walk(*doc.root, uncharged, nullptr, 0)) << c.text;
    EXPECT_EQ(uncharged.out, charged.out) << c.text;
  }
}

// The walk stops at the first fault in the text's order, which the limits hold, and hands
// nothing past it.
TEST(YamlWalk, StopsAtTheFirstFault) {
  struct Case {
    std::string text;
    std::string trace;
    std::string message;
  };
  const Case cases[] = {
      {"a: 1\n? [k]\n: v\nb: {<<: 3}\n", "{a=1.", "yaml: line 2: invalid map key: a sequence"},
      {"a: 1\nb: {<<: 3}\n? [k]\n: v\n", "{a=1.b={",
       "yaml: line 2: map merge requires map or sequence of maps as the value"},
  };
  for (const Case& c : cases) {
    Document doc;
    ASSERT_TRUE(codec::yaml::tree::Parse(c.text, doc)) << c.text;
    Limits lim = Limits::For(doc.size);
    Trace t;
    EXPECT_FALSE(Walk(*doc.root, t, &lim, 0)) << c.text;
    EXPECT_EQ(t.out, c.trace) << c.text;
    ASSERT_TRUE(lim.fatal) << c.text;
    EXPECT_EQ(lim.fatal->message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace yaml_walk_test
