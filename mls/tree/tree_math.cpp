#include "mls/tree/tree_math.h"

#include <ostream>

namespace mls::tree {

std::ostream& operator<<(std::ostream& os, NodeIndex x) { return os << "node " << x.value; }
std::ostream& operator<<(std::ostream& os, LeafIndex i) { return os << "leaf " << i.value; }

NodeIndex parent(NodeIndex x) {
  const std::uint32_t k = level(x);
  const std::uint32_t b = (x.value >> (k + 1)) & 1u;
  return NodeIndex{(x.value | (std::uint32_t{1} << k)) ^ (b << (k + 1))};
}

NodeIndex sibling(NodeIndex x) {
  const NodeIndex p = parent(x);
  return x < p ? right(p) : left(p);
}

std::vector<NodeIndex> direct_path(NodeIndex x, std::uint32_t n_leaves) {
  const NodeIndex r = root(n_leaves);
  std::vector<NodeIndex> path;
  while (x != r) {
    x = parent(x);
    path.push_back(x);
  }
  return path;
}

std::vector<NodeIndex> copath(NodeIndex x, std::uint32_t n_leaves) {
  const NodeIndex r = root(n_leaves);
  std::vector<NodeIndex> path;
  while (x != r) {
    path.push_back(sibling(x));
    x = parent(x);
  }
  return path;
}

bool in_subtree(NodeIndex x, NodeIndex ancestor) {
  // The subtree of a node at level k spans the indices sharing its bits above k.
  const std::uint32_t k = level(ancestor);
  if (level(x) > k) return false;
  return (std::uint64_t{x.value} >> (k + 1)) == (std::uint64_t{ancestor.value} >> (k + 1));
}

NodeIndex common_ancestor(NodeIndex x, NodeIndex y) {
  if (in_subtree(x, y)) return y;
  if (in_subtree(y, x)) return x;
  // Strip low bits until both indices agree; the ancestor is then the
  // middle of the block they share.
  std::uint32_t a = x.value;
  std::uint32_t b = y.value;
  std::uint32_t k = 0;
  while (a != b) {
    a >>= 1;
    b >>= 1;
    ++k;
  }
  // x != y on entry (in_subtree above), so the loop ran and k >= 1.
  // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
  return NodeIndex{(a << k) + (std::uint32_t{1} << (k - 1)) - 1};
}

}  // namespace mls::tree
