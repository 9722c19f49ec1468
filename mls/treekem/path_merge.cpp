/*
 * Applies an UpdatePath to the tree: check counts, blank the sender's direct path, install the new
 * keys, then chain parent hashes over the installed nodes.
 */
#include "path_merge.h"

#include "parent_hash.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {

Result<Bytes> merge_path_nodes(PublicTree& tree, LeafIndex sender, std::span<const PathStep> steps,
                               std::span<const Bytes> keys) {
  if (steps.size() != keys.size()) return fail(PathReason::key_count);
  // Blanking comes first so nodes outside the filtered path are cleared as well.
  MLS_TRY(tree.blank_direct_path(sender));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    MLS_TRY(tree.set_parent(steps[i].node, ParentNode{keys[i], {}, {}}));
  }
  return set_path_parent_hashes(tree, steps);
}

}  // namespace mls::treekem
