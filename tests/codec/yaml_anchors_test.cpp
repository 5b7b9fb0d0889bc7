// The anchors' table: names that share the low bits of the table's own hash, made here by trying
// names until they do, cost it no more than any other names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/yaml_anchors.hpp"

namespace {

using codec::yaml::tree::Anchors;
using codec::yaml::tree::DocNode;

// `n` names whose hashes under `table` agree in their low `bits`, and so fall in one cluster of
// any table of up to 2^bits slots.
std::vector<std::string> Colliding(const Anchors& table, size_t n, int bits) {
  const size_t mask = (size_t{1} << bits) - 1;
  const size_t want = table.Hash("a") & mask;
  std::vector<std::string> names;
  for (size_t i = 0; names.size() < n; ++i) {
    std::string name = "a" + std::to_string(i);
    if ((table.Hash(name) & mask) == want) names.push_back(std::move(name));
  }
  return names;
}

TEST(YamlAnchors, CollidingNamesCostWhatOthersCost) {
  constexpr size_t kNames = 2000;  // in a table of 4,096 slots at most
  Anchors table;
  std::vector<DocNode> nodes(kNames + 1);
  const std::vector<std::string> names = Colliding(table, kNames, 12);
  for (size_t i = 0; i < kNames; ++i) table.Name(names[i], &nodes[i]);
  table.Name(names[0], &nodes[kNames]);  // a later node of the same name
  EXPECT_EQ(table.Find(names[0]), &nodes[kNames]);
  for (size_t i = 1; i < kNames; ++i) ASSERT_EQ(table.Find(names[i]), &nodes[i]) << names[i];
  EXPECT_EQ(table.Find("b"), nullptr);
  // Each lookup and insertion looks at a bounded number of slots, far below the 2,000 of one
  // cluster that holds every name.
  EXPECT_LE(table.probes(), 16 * 2 * kNames);
}

}  // namespace
