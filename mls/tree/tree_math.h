#pragma once

// Index arithmetic for the array form of a ratchet tree (RFC 9420
// Appendix C). Leaves sit at even node indices, parents at odd ones, and the
// tree always has a power-of-two number of leaves, so every relation below is
// a few bit operations on the index.
//
// Functions that have no answer for some nodes (children of a leaf, parent of
// the root) state it as a precondition; callers check is_leaf() or compare
// with root() first.

#include <cstdint>
#include <vector>

namespace mls::tree {

using NodeIndex = std::uint32_t;
using LeafIndex = std::uint32_t;

// Largest leaf count whose node indices still fit in 32 bits.
inline constexpr std::uint32_t kMaxLeaves = std::uint32_t{1} << 31;

// Exponent of the largest power of two not above x; 0 for x == 0.
constexpr std::uint32_t log2(std::uint32_t x) {
  std::uint32_t k = 0;
  while (x > 1) {
    x >>= 1;
    ++k;
  }
  return k;
}

// Leaves are level 0; a parent is one above its highest child.
constexpr std::uint32_t level(NodeIndex x) {
  std::uint32_t k = 0;
  while (k < 32 && ((x >> k) & 1u) == 1u) ++k;
  return k;
}

constexpr bool is_leaf(NodeIndex x) { return (x & 1u) == 0; }
constexpr NodeIndex leaf_to_node(LeafIndex leaf) { return leaf * 2; }
// Requires is_leaf(x).
constexpr LeafIndex node_to_leaf(NodeIndex x) { return x / 2; }

// Nodes in a tree of n leaves; requires n <= kMaxLeaves.
constexpr std::uint32_t node_width(std::uint32_t n_leaves) {
  return n_leaves == 0 ? 0 : 2 * (n_leaves - 1) + 1;
}

// Requires n_leaves >= 1.
constexpr NodeIndex root(std::uint32_t n_leaves) {
  return (NodeIndex{1} << log2(node_width(n_leaves))) - 1;
}

// Children; require !is_leaf(x), so level(x) >= 1.
// NOLINTBEGIN(clang-analyzer-core.UndefinedBinaryOperatorResult)
constexpr NodeIndex left(NodeIndex x) { return x ^ (NodeIndex{1} << (level(x) - 1)); }
constexpr NodeIndex right(NodeIndex x) { return x ^ (NodeIndex{3} << (level(x) - 1)); }
// NOLINTEND(clang-analyzer-core.UndefinedBinaryOperatorResult)

// Require x != root(n_leaves).
NodeIndex parent(NodeIndex x, std::uint32_t n_leaves);
NodeIndex sibling(NodeIndex x, std::uint32_t n_leaves);

// From x's parent up to the root; empty for the root.
std::vector<NodeIndex> direct_path(NodeIndex x, std::uint32_t n_leaves);
// Siblings of x and of its direct path except the root, leaf to root.
std::vector<NodeIndex> copath(NodeIndex x, std::uint32_t n_leaves);

// Lowest node whose subtree holds both x and y (x itself when x == y).
NodeIndex common_ancestor(NodeIndex x, NodeIndex y);

// True when `ancestor` is x or lies on x's direct path.
bool in_subtree(NodeIndex x, NodeIndex ancestor);

}  // namespace mls::tree
