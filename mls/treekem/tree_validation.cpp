#include "mls/treekem/tree_validation.h"

#include <algorithm>
#include <vector>

#include "mls/treekem/leaf_validation.h"
#include "mls/treekem/parallel.h"
#include "mls/treekem/parent_hash.h"

namespace mls::treekem {
namespace {

bool lists(const ParentNode& p, LeafIndex u) {
  return std::binary_search(p.unmerged_leaves.begin(), p.unmerged_leaves.end(), u);
}

}  // namespace

Status verify_unmerged_leaves(const PublicTree& tree) {
  const std::uint32_t n = tree.leaf_count();
  for (NodeIndex x = 1; x < tree.node_width(); x += 2) {
    const ParentNode* p = tree.parent(x);
    if (!p) continue;
    const auto& unmerged = p->unmerged_leaves;
    if (std::adjacent_find(unmerged.begin(), unmerged.end(), std::greater_equal<>()) != unmerged.end()) {
      return fail("unmerged leaves not in increasing order");
    }
  }
  std::vector<bool> unmerged_somewhere(n, false);
  for (NodeIndex x = 1; x < tree.node_width(); x += 2) {
    const ParentNode* p = tree.parent(x);
    if (!p) continue;
    for (LeafIndex u : p->unmerged_leaves) {
      if (u >= n || !tree.leaf(u) || !leaves_under(x).contains(u)) {
        return fail("unmerged leaf is blank or not below its node");
      }
      unmerged_somewhere[u] = true;
    }
  }
  // A node listing u needs every non-blank node between u and it to list u
  // too: walking up from u, once a non-blank node does not list u, none
  // above may. One walk per leaf rather than one per listing.
  for (LeafIndex u = 0; u < n; ++u) {
    if (!unmerged_somewhere[u]) continue;
    bool gap = false;
    for (NodeIndex y : tree::direct_path(tree::leaf_to_node(u), n)) {
      const ParentNode* p = tree.parent(y);
      if (!p) continue;
      const bool listed = lists(*p, u);
      if (listed && gap) return fail("unmerged leaf missing at a node in between");
      gap = gap || !listed;
    }
  }
  return {};
}

Status validate_tree(const PublicTree& tree, const GroupContext& group, std::optional<std::uint64_t> now) {
  if (tree.member_count() == 0) return fail("tree has no members");
  if (tree.index().has_duplicate_keys()) return fail("duplicate key in the tree");
  MLS_TRY(verify_unmerged_leaves(tree));
  // The signatures are nearly all of a join's cost, so they are checked on
  // all cores first; the other checks follow leaf by leaf, and if some
  // signature failed, the signatures with them, so the failure reported is
  // the first in tree order either way.
  std::vector<LeafIndex> present;
  present.reserve(tree.member_count());
  for (LeafIndex i = 0; i < tree.leaf_count(); ++i) {
    if (tree.leaf(i)) present.push_back(i);
  }
  std::vector<char> signed_ok(present.size(), 0);
  parallel_for(present.size(), [&](std::size_t k) {
    signed_ok[k] = leaf_signature_valid(*tree.leaf(present[k]), present[k], group) ? 1 : 0;
  });
  const bool all_signed = std::all_of(signed_ok.begin(), signed_ok.end(), [](char ok) { return ok != 0; });
  auto requirements = GroupRequirements::of(group);
  if (!requirements) return requirements.error();
  const LeafNodeCheck check{group, *requirements, std::nullopt, now, all_signed};
  for (LeafIndex i : present) MLS_TRY(validate_leaf_in_place(tree, *tree.leaf(i), i, check));
  return verify_parent_hashes(tree);
}

}  // namespace mls::treekem
