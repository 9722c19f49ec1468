#include "mls/treekem/tree_validation.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "mls/common/worker_pool.h"
#include "mls/treekem/leaf_validation.h"
#include "parent_hash.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {
namespace {

// A signature check costs some 100 us: below this many per thread, waking
// the pool costs more than it saves.
constexpr std::size_t kMinLeavesPerThread = 4;

bool lists(const ParentNode& p, LeafIndex u) {
  return std::binary_search(p.unmerged_leaves.begin(), p.unmerged_leaves.end(), u);
}

}  // namespace

Status verify_unmerged_leaves(const PublicTree& tree) {
  const std::uint32_t n = tree.leaf_count();
  for (std::uint32_t i = 1; i < tree.node_width(); i += 2) {
    const NodeIndex x{i};
    const ParentNode* p = tree.parent(x);
    if (!p) continue;
    const auto& unmerged = p->unmerged_leaves;
    if (std::adjacent_find(unmerged.begin(), unmerged.end(), std::greater_equal<>()) != unmerged.end()) {
      return fail(TreeReason::unmerged_order);
    }
  }
  std::vector<bool> unmerged_somewhere(n, false);
  for (std::uint32_t i = 1; i < tree.node_width(); i += 2) {
    const NodeIndex x{i};
    const ParentNode* p = tree.parent(x);
    if (!p) continue;
    for (LeafIndex u : p->unmerged_leaves) {
      if (u.value >= n || !tree.leaf(u) || !leaves_under(x).contains(u)) {
        return fail(TreeReason::unmerged_misplaced);
      }
      unmerged_somewhere[u.value] = true;
    }
  }
  // A node listing u needs every non-blank node between u and it to list u
  // too: walking up from u, once a non-blank node does not list u, none
  // above may. One walk per leaf rather than one per listing.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!unmerged_somewhere[i]) continue;
    const LeafIndex u{i};
    bool gap = false;
    for (NodeIndex y : tree::direct_path(tree::to_node(u), n)) {
      const ParentNode* p = tree.parent(y);
      if (!p) continue;
      const bool listed = lists(*p, u);
      if (listed && gap) return fail(TreeReason::unmerged_gap);
      gap = gap || !listed;
    }
  }
  return {};
}

Status validate_tree(const PublicTree& tree, const GroupContext& group, std::optional<std::uint64_t> now,
                     std::span<const std::function<void()>> alongside) {
  // A tree refused before the signatures still runs the caller's jobs.
  const auto refuse = [&](Status refusal) {
    for (const auto& job : alongside) job();
    return refusal;
  };
  if (tree.member_count() == 0) return refuse(fail(TreeReason::no_members));
  if (tree.index().has_duplicate_keys()) return refuse(fail(TreeReason::duplicate_key));
  if (auto unmerged = verify_unmerged_leaves(tree); !unmerged.ok()) return refuse(unmerged);
  // The signatures are nearly all of a join's cost, so they are checked on
  // the worker pool first, all in one pass; the other checks then follow
  // leaf by leaf in tree order, each leaf's signature verdict after them, so
  // a forged leaf is found without checking any signature twice.
  std::vector<LeafIndex> present;
  present.reserve(tree.member_count());
  for (std::uint32_t i = 0; i < tree.leaf_count(); ++i) {
    if (tree.leaf(LeafIndex{i})) present.emplace_back(i);
  }
  // Once one signature fails the tree is refused, so the rest are skipped:
  // a forged tree costs little more than its first bad leaf. Which leaves a
  // thread skipped depends on timing, so the walk below checks any it meets
  // before the first defect: the verdict stays the first in tree order.
  enum : char { unchecked, valid, invalid };
  std::vector<char> signature(present.size(), unchecked);
  std::atomic<bool> refused{false};
  // The caller's jobs come first: the longest items start earliest.
  const std::size_t jobs = alongside.size();
  parallel_for(jobs + present.size(), kMinLeavesPerThread, [&](std::size_t item) {
    if (item < jobs) return alongside[item]();
    const std::size_t k = item - jobs;
    if (refused.load(std::memory_order_relaxed)) return;
    const bool ok = leaf_signature_valid(*tree.leaf(present[k]), present[k], group);
    signature[k] = ok ? valid : invalid;
    if (!ok) refused.store(true, std::memory_order_relaxed);
  });
  auto requirements = GroupRequirements::of(group);
  if (!requirements) return requirements.error();
  const LeafNodeCheck check{group, *requirements, std::nullopt, now, true};
  for (std::size_t k = 0; k < present.size(); ++k) {
    const LeafNode& leaf = *tree.leaf(present[k]);
    MLS_TRY(validate_leaf_in_place(tree, leaf, present[k], check));
    if (signature[k] == unchecked) {
      signature[k] = leaf_signature_valid(leaf, present[k], group) ? valid : invalid;
    }
    if (signature[k] != valid) return fail(LeafReason::signature);
  }
  return verify_parent_hashes(tree);
}

}  // namespace mls::treekem
