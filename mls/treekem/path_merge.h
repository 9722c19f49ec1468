#pragma once

// The tree side of an UpdatePath, shared by its sender and its receivers
// (RFC 9420 section 7.5): blank the sender's direct path, put the new public
// keys on its filtered direct path with empty unmerged lists, and chain the
// parent hashes.

#include <span>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

// `keys` has one public key per node of `steps` (the sender's filtered
// direct path). Returns the parent hash the sender's leaf must carry.
Result<Bytes> merge_path_nodes(PublicTree& tree, LeafIndex sender, std::span<const PathStep> steps,
                               std::span<const Bytes> keys);

}  // namespace mls::treekem
