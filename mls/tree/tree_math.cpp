#include "mls/tree/tree_math.h"

namespace mls::tree {

NodeIndex parent(NodeIndex x, std::uint32_t n_leaves) {
  (void)n_leaves;  // a full tree needs no clamping at the right edge
  const std::uint32_t k = level(x);
  const NodeIndex b = (x >> (k + 1)) & 1u;
  return (x | (NodeIndex{1} << k)) ^ (b << (k + 1));
}

NodeIndex sibling(NodeIndex x, std::uint32_t n_leaves) {
  const NodeIndex p = parent(x, n_leaves);
  return x < p ? right(p) : left(p);
}

std::vector<NodeIndex> direct_path(NodeIndex x, std::uint32_t n_leaves) {
  const NodeIndex r = root(n_leaves);
  std::vector<NodeIndex> path;
  while (x != r) {
    x = parent(x, n_leaves);
    path.push_back(x);
  }
  return path;
}

std::vector<NodeIndex> copath(NodeIndex x, std::uint32_t n_leaves) {
  const NodeIndex r = root(n_leaves);
  std::vector<NodeIndex> path;
  while (x != r) {
    path.push_back(sibling(x, n_leaves));
    x = parent(x, n_leaves);
  }
  return path;
}

bool in_subtree(NodeIndex x, NodeIndex ancestor) {
  // The subtree of a node at level k spans the indices sharing its bits above k.
  const std::uint32_t k = level(ancestor);
  if (level(x) > k) return false;
  return (std::uint64_t{x} >> (k + 1)) == (std::uint64_t{ancestor} >> (k + 1));
}

NodeIndex common_ancestor(NodeIndex x, NodeIndex y) {
  if (in_subtree(x, y)) return y;
  if (in_subtree(y, x)) return x;
  // Strip low bits until both indices agree; the ancestor is then the
  // middle of the block they share.
  std::uint32_t k = 0;
  while (x != y) {
    x >>= 1;
    y >>= 1;
    ++k;
  }
  // x != y on entry (in_subtree above), so the loop ran and k >= 1.
  return (x << k) + (NodeIndex{1} << (k - 1)) - 1;  // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
}

}  // namespace mls::tree
