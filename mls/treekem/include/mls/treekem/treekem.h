#pragma once

// TreeKEM (RFC 9420 sections 7.4 to 7.6 and 12.4): creating an UpdatePath
// for our own commit, merging and decrypting one received from another
// member, and the path keys a new member derives from its Welcome.
//
// The path functions take the tree after the commit's proposals are applied
// and return a new tree; the one passed in is left as it was, so a failed
// commit changes nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/messages/group_context.h"
#include "mls/messages/update_path.h"
#include "mls/treekem/path_keys.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

struct PathSecretAt {
  NodeIndex node;
  Secret secret;
};

struct CommitPathInput {
  LeafIndex committer;
  // Supplies signature key, credential, capabilities and extensions of the
  // new leaf; the rest is set here.
  LeafNode leaf;
  const Secret& signature_private_key;  // the caller's, for the call
  // The provisional GroupContext; its tree_hash is ignored, and the result
  // carries the context with the merged tree's hash.
  GroupContext group_context;
  // Members added by this commit: left out of every encryption.
  std::vector<LeafIndex> new_leaves;
};

struct CommitPath {
  LeafIndex committer;
  UpdatePath path;
  PublicTree tree;             // with the path merged
  GroupContext group_context;  // provisional, with the new tree hash
  Secret commit_secret;
  PathKeys keys;                           // our leaf and filtered direct path
  std::vector<PathSecretAt> path_secrets;  // one per filtered direct path node
};

// The path is merged into `tree` itself, which becomes CommitPath::tree:
// callers that keep no use for the old tree move it in, which spares a copy
// of its index. Draws a fresh leaf secret.
Result<CommitPath> create_update_path(PublicTree tree, const CommitPathInput& input);
// With a given leaf secret, for tests that need repeatable paths.
Result<CommitPath> create_update_path(PublicTree tree, const CommitPathInput& input, const Secret& leaf_secret);

// The path secret a new member at `member` gets in its Welcome: the one at
// the lowest common ancestor with the committer. Null when there is none.
const Secret* welcome_path_secret(const CommitPath& commit, LeafIndex member);

// Validates a received path's leaf node (source commit, signature with the
// group id and `sender`, capabilities, unique keys), checks that no path key
// is already in the tree and that the path has one node per filtered direct
// path node, merges it, and checks the leaf's parent hash. Merges into
// `tree` itself, as create_update_path does.
Result<PublicTree> merge_update_path(PublicTree tree, LeafIndex sender, const UpdatePath& path,
                                     const GroupContext& group);

struct ReceivedPath {
  PublicTree tree;             // with the path merged
  GroupContext group_context;  // provisional, with the new tree hash
  Secret commit_secret;
  PathKeys keys;  // our keys after the commit
};

struct ReceivePathInput {
  LeafIndex sender;
  LeafIndex me;
  const PathKeys& keys;
  // The provisional GroupContext; its tree_hash is ignored, and the result
  // carries the context with the merged tree's hash.
  const GroupContext& group_context;
  std::span<const LeafIndex> new_leaves;
};

// merge_update_path, then: every node carries one ciphertext per node of
// its copath child's resolution (new leaves left out); we decrypt the one
// meant for a node we hold a key for, derive the rest of the chain, and
// check each derived public key against the path.
Result<ReceivedPath> process_update_path(PublicTree tree, const UpdatePath& path, const ReceivePathInput& input);

// A new member's keys: its leaf's private key and, when the Welcome carried
// one, the keys derived from `path_secret` upward from the lowest common
// ancestor with `committer`. Each must match the tree.
struct WelcomePathSecret {
  LeafIndex committer;
  Secret path_secret;
};
Result<PathKeys> join_path_keys(const PublicTree& tree, LeafIndex me, Secret leaf_private_key,
                                const std::optional<WelcomePathSecret>& welcome);

}  // namespace mls::treekem
