#pragma once

// Checking a whole ratchet tree as a joiner does (RFC 9420 section
// 12.4.3.1), apart from the tree hash, which the caller compares with the
// GroupInfo's.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "mls/common/result.h"
#include "mls/messages/group_context.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

// Unmerged leaves: each list strictly increasing, each entry a non-blank
// leaf below its node and listed at every non-blank node in between.
Status verify_unmerged_leaves(const PublicTree& tree);

// At least one member, every leaf valid (leaf_validation.h, any source;
// `now` checks key_package lifetimes), encryption and signature keys
// unique, unmerged leaves well formed, every parent parent-hash valid.
// Each of `alongside`, work of the caller's, runs once on some thread of the
// worker pool while the leaf signatures are checked there, rather than
// before or after them, whatever the verdict. Those checks read the tree's
// nodes and nothing else, so a job may fill the tree's hash cache.
Status validate_tree(const PublicTree& tree, const GroupContext& group, std::optional<std::uint64_t> now = {},
                     std::span<const std::function<void()>> alongside = {});

}  // namespace mls::treekem
