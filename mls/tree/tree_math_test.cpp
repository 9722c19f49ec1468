#include "mls/tree/tree_math.h"

#include <gtest/gtest.h>

#include <optional>

#include "mls/testing/vectors.h"

namespace mls::tree {
namespace {

std::optional<NodeIndex> expected_node(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<NodeIndex>();
}

TEST(TreeMath, MatchesVectors) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "tree-math.json");
  for (const auto& c : cases) {
    const auto n = c["n_leaves"].get<std::uint32_t>();
    SCOPED_TRACE("n_leaves=" + std::to_string(n));
    EXPECT_EQ(node_width(n), c["n_nodes"].get<std::uint32_t>());
    EXPECT_EQ(root(n), c["root"].get<NodeIndex>());
    for (NodeIndex x = 0; x < node_width(n); ++x) {
      SCOPED_TRACE("node=" + std::to_string(x));
      const bool has_children = !is_leaf(x);
      const bool has_parent = x != root(n);
      EXPECT_EQ(has_children ? std::optional(left(x)) : std::nullopt, expected_node(c["left"][x]));
      EXPECT_EQ(has_children ? std::optional(right(x)) : std::nullopt, expected_node(c["right"][x]));
      EXPECT_EQ(has_parent ? std::optional(parent(x, n)) : std::nullopt, expected_node(c["parent"][x]));
      EXPECT_EQ(has_parent ? std::optional(sibling(x, n)) : std::nullopt, expected_node(c["sibling"][x]));
    }
  }
}

// The eight-leaf tree of RFC 9420 Appendix C:
//                 7
//         3               11
//     1       5       9       13
//   0   2   4   6   8  10  12  14
TEST(TreeMath, PathsInEightLeafTree) {
  constexpr std::uint32_t n = 8;
  struct Case {
    NodeIndex node;
    std::vector<NodeIndex> direct;
    std::vector<NodeIndex> co;
  };
  const Case cases[] = {
      {0, {1, 3, 7}, {2, 5, 11}},
      {10, {9, 11, 7}, {8, 13, 3}},
      {5, {3, 7}, {1, 11}},
      {7, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(direct_path(c.node, n), c.direct) << c.node;
    EXPECT_EQ(copath(c.node, n), c.co) << c.node;
  }
}

TEST(TreeMath, CommonAncestor) {
  struct Case {
    NodeIndex x, y, expected;
  };
  const Case cases[] = {
      {0, 2, 1}, {0, 14, 7}, {4, 6, 5}, {2, 4, 3}, {8, 14, 11},
      {6, 6, 6},   // same node
      {1, 3, 3},   // one is an ancestor of the other
      {5, 0, 3},   // disjoint subtrees, different levels
      {12, 11, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common_ancestor(c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(common_ancestor(c.y, c.x), c.expected) << c.y << "," << c.x;
  }
}

TEST(TreeMath, LeafNodeConversionAndLargestTree) {
  EXPECT_EQ(leaf_to_node(5), 10u);
  EXPECT_EQ(node_to_leaf(10), 5u);
  EXPECT_EQ(log2(0), 0u);
  EXPECT_EQ(log2(1), 0u);
  EXPECT_EQ(log2(0xFFFFFFFFu), 31u);
  // The widest tree still has 32-bit node indices.
  EXPECT_EQ(node_width(kMaxLeaves), 0xFFFFFFFFu);
  EXPECT_EQ(root(kMaxLeaves), 0x7FFFFFFFu);
  EXPECT_EQ(direct_path(leaf_to_node(kMaxLeaves - 1), kMaxLeaves).size(), 31u);
  EXPECT_EQ(level(0xFFFFFFFFu), 32u);
}

}  // namespace
}  // namespace mls::tree
