/*
 * Computes and checks parent hashes. set_path_parent_hashes walks a filtered path from the root
 * side down. At each node it stores the hash passed down from above, then hashes the updated node
 * together with its copath child's original tree hash. verify_parent_hashes checks each non-blank
 * parent by asking parent_hash_links from both children. That call finds the one node D in a
 * child's resolution that is not an unmerged leaf of the parent, and compares the hash D carries.
 * original_sibling_tree_hash supplies the sibling hash with the parent's unmerged leaves taken
 * out.
 */
#include "parent_hash.h"

#include <algorithm>

#include "mls/crypto/suite.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {
namespace {

// adjacent_find with greater_equal stops at the first pair where a[i] >= a[i+1], so duplicates
// fail as well as descents: {2,2} and {3,1} fail, {1,3} passes, and an empty or one-element list
// passes.
bool strictly_increasing(const std::vector<LeafIndex>& leaves) {
  return std::adjacent_find(leaves.begin(), leaves.end(), std::greater_equal<>()) == leaves.end();
}

// The parent_hash a node carries: parents always, leaves only from a commit.
const Bytes* carried_parent_hash(const Node& node) {
  if (const auto* p = std::get_if<ParentNode>(&node.content)) return &p->parent_hash;
  const auto& leaf = std::get<LeafNode>(node.content);
  return leaf.leaf_node_source == LeafNodeSource::commit ? &leaf.parent_hash : nullptr;
}

}  // namespace

// The three fields go in as opaque values in this fixed order, and the writer and every verifier
// must encode them the same way to get equal hashes.
Bytes parent_hash(const ParentNode& parent, BytesView original_sibling_tree_hash) {
  codec::Writer w;
  w.opaque(parent.encryption_key);
  w.opaque(parent.parent_hash);
  w.opaque(original_sibling_tree_hash);
  return crypto::hash(w.bytes());
}

Bytes original_sibling_tree_hash(const PublicTree& tree, NodeIndex parent, NodeIndex sibling) {
  const ParentNode* p = tree.parent(parent);
  // A blank parent or one with no unmerged leaves needs nothing removed, so the plain cached tree
  // hash of the sibling is used without copying or sorting.
  if (!p || p->unmerged_leaves.empty()) return tree.tree_hash(sibling);
  std::vector<LeafIndex> removed = p->unmerged_leaves;
  // The node's own list is copied and sorted here rather than relied on to be in order.
  std::sort(removed.begin(), removed.end());
  return tree.tree_hash_without(sibling, removed);
}

Result<Bytes> set_path_parent_hashes(PublicTree& tree, std::span<const PathStep> path) {
  // After each step this holds the hash of the node just written, which becomes the parent_hash of
  // the next node down.
  Bytes above;  // the topmost node carries an empty parent hash
  // Paths are built leaf side first, so walking in reverse visits the root-side node first, which
  // must carry the empty hash.
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    const ParentNode* current = tree.parent(step->node);
    // The caller must have made every path node non-blank already; merge_path_nodes sets them
    // before calling here.
    if (!current) return fail(TreeReason::blank_path_node);
    // The node is copied and reinstalled through set_parent rather than edited in place, because
    // nodes may be shared with other copies of the tree.
    ParentNode updated = *current;
    updated.parent_hash = std::move(above);
    MLS_TRY(tree.set_parent(step->node, updated));
    above = parent_hash(updated, original_sibling_tree_hash(tree, step->node, step->copath_child));
  }
  // This is the hash of the lowest path node, which the sender's leaf must carry; for an empty
  // path it stays empty.
  return above;
}

bool parent_hash_links(const PublicTree& tree, NodeIndex parent, NodeIndex child_side, NodeIndex sibling) {
  const ParentNode* p = tree.parent(parent);
  if (!p) return false;
  // Unmerged leaves of P under C; the list is sorted, C's leaves contiguous.
  const LeafRange range = leaves_under(child_side);
  const auto& unmerged = p->unmerged_leaves;
  const auto first = std::lower_bound(unmerged.begin(), unmerged.end(), range.first);
  const auto last = std::find_if(first, unmerged.end(), [&](LeafIndex u) { return !range.contains(u); });
  const std::vector<LeafIndex> under_child(first, last);

  // The resolution of C must be exactly D plus those leaves.
  std::vector<NodeIndex> res;
  // The cap of one more than the slice makes resolve stop early once the resolution is too large
  // to match, and that case returns false.
  if (!tree.resolution_capped(child_side, under_child.size() + 1, res)) return false;
  if (res.size() != under_child.size() + 1) return false;
  std::optional<NodeIndex> d;
  std::vector<LeafIndex> matched;
  // Each entry is either one of the expected unmerged leaves or the candidate D; a second
  // candidate means no single D exists.
  for (NodeIndex x : res) {
    const bool is_unmerged =
        tree::is_leaf(x) && std::binary_search(under_child.begin(), under_child.end(), tree::to_leaf(x));
    if (is_unmerged) {
      matched.push_back(tree::to_leaf(x));
    } else if (d) {
      return false;
    } else {
      d = x;
    }
  }
  // Sorting and comparing with the slice makes each expected unmerged leaf appear in the
  // resolution exactly once.
  std::sort(matched.begin(), matched.end());
  if (!d || matched != under_child) return false;

  const Bytes* carried = carried_parent_hash(*tree.node(*d));
  if (!carried) return false;
  return equal(*carried, parent_hash(*p, original_sibling_tree_hash(tree, parent, sibling)));
}

Status verify_parent_hashes(const PublicTree& tree) {
  // Parent nodes sit at odd indices, so stepping by two from 1 skips every leaf.
  for (std::uint32_t i = 1; i < tree.node_width(); i += 2) {
    const NodeIndex x{i};
    const ParentNode* p = tree.parent(x);
    if (!p) continue;
    // Order is checked first so that parent_hash_links may rely on sorted unmerged lists.
    if (!strictly_increasing(p->unmerged_leaves)) return fail(TreeReason::unmerged_order);
    const NodeIndex l = tree::left(x);
    const NodeIndex r = tree::right(x);
    // Exactly one side must link: zero means no chain reaches this node, and two is refused as
    // well.
    const int links = (parent_hash_links(tree, x, l, r) ? 1 : 0) + (parent_hash_links(tree, x, r, l) ? 1 : 0);
    if (links != 1) return fail(TreeReason::parent_hash);
  }
  return {};
}

}  // namespace mls::treekem
