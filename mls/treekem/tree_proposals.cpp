/*
 * Applies Add, Update and Remove proposals to a public tree: Add places the key package's leaf
 * through add_leaf, while Update and Remove first refuse a blank target leaf and then blank its
 * direct path; Remove also blanks the leaf itself and truncates the tree.
 */
#include "mls/treekem/tree_proposals.h"

#include "mls/treekem/reasons.h"

namespace mls::treekem {

Result<LeafIndex> apply_add(PublicTree& tree, const AddProposal& add) {
  return tree.add_leaf(add.key_package.leaf_node);
}

Status apply_update(PublicTree& tree, LeafIndex sender, const UpdateProposal& update) {
  if (!tree.leaf(sender)) return fail(TreeReason::update_of_blank);
  MLS_TRY(tree.set_leaf(sender, update.leaf_node));
  return tree.blank_direct_path(sender);
}

Status apply_remove(PublicTree& tree, const RemoveProposal& remove) {
  const LeafIndex removed = remove.removed;
  if (!tree.leaf(removed)) return fail(TreeReason::remove_of_blank);
  MLS_TRY(tree.blank_node(tree::to_node(removed)));
  MLS_TRY(tree.blank_direct_path(removed));
  tree.truncate();
  return {};
}

}  // namespace mls::treekem
