#pragma once

// Parent hashes (RFC 9420 section 7.9): computing the chain along a freshly
// merged path, and checking a whole tree as a joiner does.

#include <span>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

// Hash of ParentHashInput for `parent`, given the original tree hash of its
// child on the path's copath.
Bytes parent_hash(const ParentNode& parent, BytesView original_sibling_tree_hash);

// Tree hash of `sibling` with the unmerged leaves of `parent` blanked and
// taken out of every unmerged list below it.
Bytes original_sibling_tree_hash(const PublicTree& tree, NodeIndex parent, NodeIndex sibling);

// Sets parent_hash in each node of `path` (a filtered direct path whose
// nodes are already non-blank), root side first, and returns the hash the
// leaf below must carry.
Result<Bytes> set_path_parent_hashes(PublicTree& tree, std::span<const PathStep> path);

// True when `parent`'s hash, seen from the child on the side of
// `child_side` with `sibling` on the other, is what a node D below carries,
// with D being the only node of that child's resolution that is not an
// unmerged leaf of `parent` (section 7.9.2).
bool parent_hash_links(const PublicTree& tree, NodeIndex parent, NodeIndex child_side, NodeIndex sibling);

// Every non-blank parent node is parent-hash valid: exactly one of its two
// sides links to it. Each node's unmerged leaves must be strictly
// increasing. Cost: O(n log n) hashes at most, O(n) for a tree whose
// unmerged lists are short.
Status verify_parent_hashes(const PublicTree& tree);

}  // namespace mls::treekem
