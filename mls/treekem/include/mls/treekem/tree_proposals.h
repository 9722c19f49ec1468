#pragma once

// Applying Add, Update and Remove proposals to the tree (RFC 9420 sections
// 12.1.1 to 12.1.3). Validation of the carried KeyPackage or LeafNode is the
// caller's (validate_leaf_node), as is the order of a proposal list (12.3).

#include "mls/common/result.h"
#include "mls/messages/proposal.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

// Places the new member at the leftmost blank leaf (extending the tree when
// full) and returns its leaf index.
Result<LeafIndex> apply_add(PublicTree& tree, const AddProposal& add);

// Replaces the sender's leaf and blanks the parents above it.
Status apply_update(PublicTree& tree, LeafIndex sender, const UpdateProposal& update);

// Blanks the removed leaf and the parents above it, then truncates.
Status apply_remove(PublicTree& tree, const RemoveProposal& remove);

}  // namespace mls::treekem
