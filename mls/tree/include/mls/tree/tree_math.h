#pragma once

// Index arithmetic for the array form of a ratchet tree (RFC 9420
// Appendix C). Leaves sit at even node indices, parents at odd ones, and the
// tree always has a power-of-two number of leaves, so every relation below is
// a few bit operations on the index.
//
// Functions that have no answer for some nodes (children of a leaf, parent of
// the root) state it as a precondition; callers check is_leaf() or compare
// with root() first.

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <vector>

namespace mls::tree {

// Node and leaf positions are distinct types so that passing one where the
// other is meant fails to compile; to_node() and to_leaf() convert. Both are
// a bare uint32 (the wire form), built from an integer only explicitly.
struct NodeIndex {
  std::uint32_t value = 0;

  constexpr NodeIndex() = default;
  constexpr explicit NodeIndex(std::uint32_t v) : value(v) {}
  friend constexpr auto operator<=>(NodeIndex, NodeIndex) = default;
};

struct LeafIndex {
  std::uint32_t value = 0;

  constexpr LeafIndex() = default;
  constexpr explicit LeafIndex(std::uint32_t v) : value(v) {}
  friend constexpr auto operator<=>(LeafIndex, LeafIndex) = default;
};

static_assert(!std::is_convertible_v<std::uint32_t, LeafIndex> && !std::is_convertible_v<NodeIndex, LeafIndex> &&
              !std::is_convertible_v<std::uint32_t, NodeIndex> && !std::is_convertible_v<LeafIndex, NodeIndex>);

// Small constant indices, as in `3_leaf` or `7_node`.
namespace literals {
constexpr LeafIndex operator""_leaf(unsigned long long v) { return LeafIndex{static_cast<std::uint32_t>(v)}; }
constexpr NodeIndex operator""_node(unsigned long long v) { return NodeIndex{static_cast<std::uint32_t>(v)}; }
}  // namespace literals

// For test output and logs: "node 5", "leaf 2".
std::ostream& operator<<(std::ostream& os, NodeIndex x);
std::ostream& operator<<(std::ostream& os, LeafIndex i);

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
  while (k < 32 && ((x.value >> k) & 1u) == 1u) ++k;
  return k;
}

constexpr bool is_leaf(NodeIndex x) { return (x.value & 1u) == 0; }
constexpr NodeIndex to_node(LeafIndex leaf) { return NodeIndex{leaf.value * 2}; }
// Requires is_leaf(x).
constexpr LeafIndex to_leaf(NodeIndex x) { return LeafIndex{x.value / 2}; }

// Nodes in a tree of n leaves; requires n <= kMaxLeaves.
constexpr std::uint32_t node_width(std::uint32_t n_leaves) {
  return n_leaves == 0 ? 0 : 2 * (n_leaves - 1) + 1;
}

// Requires n_leaves >= 1.
constexpr NodeIndex root(std::uint32_t n_leaves) {
  return NodeIndex{(std::uint32_t{1} << log2(node_width(n_leaves))) - 1};
}

// Children; require !is_leaf(x), so level(x) >= 1.
// NOLINTBEGIN(clang-analyzer-core.UndefinedBinaryOperatorResult)
constexpr NodeIndex left(NodeIndex x) { return NodeIndex{x.value ^ (std::uint32_t{1} << (level(x) - 1))}; }
constexpr NodeIndex right(NodeIndex x) { return NodeIndex{x.value ^ (std::uint32_t{3} << (level(x) - 1))}; }
// NOLINTEND(clang-analyzer-core.UndefinedBinaryOperatorResult)

// Require x not to be the root. The tree is full (a power-of-two leaf count),
// so neither needs the leaf count.
NodeIndex parent(NodeIndex x);
NodeIndex sibling(NodeIndex x);

// From x's parent up to the root; empty for the root.
std::vector<NodeIndex> direct_path(NodeIndex x, std::uint32_t n_leaves);
// Siblings of x and of its direct path except the root, leaf to root.
std::vector<NodeIndex> copath(NodeIndex x, std::uint32_t n_leaves);

// Lowest node whose subtree holds both x and y (x itself when x == y).
NodeIndex common_ancestor(NodeIndex x, NodeIndex y);

// True when `ancestor` is x or lies on x's direct path.
bool in_subtree(NodeIndex x, NodeIndex ancestor);

}  // namespace mls::tree
