/*
 * Tests the tree index arithmetic three ways: against a JSON vector file (skipped when it cannot
 * be loaded), against hand-worked paths and ancestors in the eight-leaf tree, and at the largest
 * tree kMaxLeaves allows. The static_asserts keep the two index kinds distinct, explicit-only and
 * the size of a bare uint32.
 */
#include "mls/tree/tree_math.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include "mls/testing/vectors.h"

namespace mls::tree {
namespace {

// Mixing the two index kinds, or building one from a bare integer, must not compile.
static_assert(!std::is_convertible_v<LeafIndex, NodeIndex>);
static_assert(!std::is_convertible_v<NodeIndex, LeafIndex>);
static_assert(!std::is_convertible_v<std::uint32_t, NodeIndex>);
static_assert(!std::is_convertible_v<std::uint32_t, LeafIndex>);
static_assert(sizeof(NodeIndex) == sizeof(std::uint32_t) && std::is_trivially_copyable_v<NodeIndex>);

// A JSON null marks a relation the node lacks, such as a leaf's children or the root's parent, so
// it becomes nullopt.
std::optional<NodeIndex> expected_node(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  return NodeIndex{value.get<std::uint32_t>()};
}

// NodeIndex has only an explicit constructor, so plain integer lists are converted here before
// comparing.
std::vector<NodeIndex> nodes(const std::vector<std::uint32_t>& values) {
  std::vector<NodeIndex> out;
  for (std::uint32_t v : values) out.emplace_back(v);
  return out;
}

TEST(TreeMath, MatchesVectors) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "tree-math.json");
  for (const auto& c : cases) {
    const auto n = c["n_leaves"].get<std::uint32_t>();
    SCOPED_TRACE("n_leaves=" + std::to_string(n));
    EXPECT_EQ(node_width(n), c["n_nodes"].get<std::uint32_t>());
    EXPECT_EQ(root(n), NodeIndex{c["root"].get<std::uint32_t>()});
    for (std::uint32_t i = 0; i < node_width(n); ++i) {
      SCOPED_TRACE("node=" + std::to_string(i));
      const NodeIndex x{i};
      const bool has_children = !is_leaf(x);
      // The root has no parent or sibling, and parent() requires a non-root node, so those calls
      // are made only behind this guard.
      const bool has_parent = x != root(n);
      EXPECT_EQ(has_children ? std::optional(left(x)) : std::nullopt, expected_node(c["left"][i]));
      EXPECT_EQ(has_children ? std::optional(right(x)) : std::nullopt, expected_node(c["right"][i]));
      EXPECT_EQ(has_parent ? std::optional(parent(x)) : std::nullopt, expected_node(c["parent"][i]));
      EXPECT_EQ(has_parent ? std::optional(sibling(x)) : std::nullopt, expected_node(c["sibling"][i]));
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
    std::uint32_t node;
    std::vector<std::uint32_t> direct;
    std::vector<std::uint32_t> co;
  };
  // Each copath entry is the sibling of the node or of a direct-path node below the root: for 0,
  // the siblings of 0, 1 and 3 are 2, 5 and 11.
  const Case cases[] = {
      {0, {1, 3, 7}, {2, 5, 11}},
      {10, {9, 11, 7}, {8, 13, 3}},
      {5, {3, 7}, {1, 11}},
      {7, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(direct_path(NodeIndex{c.node}, n), nodes(c.direct)) << c.node;
    EXPECT_EQ(copath(NodeIndex{c.node}, n), nodes(c.co)) << c.node;
  }
}

TEST(TreeMath, CommonAncestor) {
  struct Case {
    std::uint32_t x, y, expected;
  };
  const Case cases[] = {
      {0, 2, 1}, {0, 14, 7}, {4, 6, 5}, {2, 4, 3}, {8, 14, 11},
      {6, 6, 6},   // same node
      {1, 3, 3},   // one is an ancestor of the other
      {5, 0, 3},   // disjoint subtrees, different levels
      {12, 11, 11},
  };
  // Both argument orders are checked. For {5, 0}, neither is in the other's subtree, so the bits
  // are shifted three times until both are 0, giving 0 + 4 - 1 = 3.
  for (const auto& c : cases) {
    EXPECT_EQ(common_ancestor(NodeIndex{c.x}, NodeIndex{c.y}), NodeIndex{c.expected}) << c.x << "," << c.y;
    EXPECT_EQ(common_ancestor(NodeIndex{c.y}, NodeIndex{c.x}), NodeIndex{c.expected}) << c.y << "," << c.x;
  }
}

TEST(TreeMath, LeafNodeConversionAndLargestTree) {
  EXPECT_EQ(to_node(LeafIndex{5}), NodeIndex{10});
  EXPECT_EQ(to_leaf(NodeIndex{10}), LeafIndex{5});
  EXPECT_EQ(log2(0), 0u);
  EXPECT_EQ(log2(1), 0u);
  EXPECT_EQ(log2(0xFFFFFFFFu), 31u);
  // The widest tree still has 32-bit node indices.
  EXPECT_EQ(node_width(kMaxLeaves), 0xFFFFFFFFu);
  // node_width is 0xFFFFFFFF, whose log2 is 31, so the root is (1 << 31) - 1.
  EXPECT_EQ(root(kMaxLeaves), NodeIndex{0x7FFFFFFFu});
  // The last leaf has one ancestor at each level from 1 to 31.
  EXPECT_EQ(direct_path(to_node(LeafIndex{kMaxLeaves - 1}), kMaxLeaves).size(), 31u);
  // level() stops at 32, so an all-ones index never shifts by 32.
  EXPECT_EQ(level(NodeIndex{0xFFFFFFFFu}), 32u);
}

}  // namespace
}  // namespace mls::tree
