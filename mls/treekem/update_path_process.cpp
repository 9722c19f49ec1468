// Receiving an UpdatePath (RFC 9420 sections 7.5, 7.6 and 12.4.2): merge it
// into a copy of the tree, hash that tree into the provisional GroupContext,
// then decrypt and check our part of the path secret chain.

#include <algorithm>

#include "mls/crypto/suite.h"
#include "mls/treekem/leaf_validation.h"
#include "path_merge.h"
#include "path_secret.h"
#include "mls/treekem/reasons.h"
#include "mls/treekem/treekem.h"

namespace mls::treekem {
namespace {

// Each path node key must have the KEM public key size and not already be in the tree's index;
// then all new keys, the leaf's encryption key among them, must be distinct.
Status check_new_keys(const PublicTree& tree, const UpdatePath& path) {
  std::vector<Bytes> keys{path.leaf_node.encryption_key};
  for (const auto& node : path.nodes) {
    if (node.encryption_key.size() != crypto::kKemPublicSize) return fail(PathReason::key_size);
    if (tree.index().find_encryption_key(node.encryption_key)) return fail(PathReason::key_in_tree);
    keys.push_back(node.encryption_key);
  }
  // Sorting puts equal keys next to each other, so one adjacent_find finds any repeat in O(n log
  // n).
  std::sort(keys.begin(), keys.end(), [](const Bytes& a, const Bytes& b) { return bytes_less(a, b); });
  const auto same = [](const Bytes& a, const Bytes& b) { return equal(a, b); };
  if (std::adjacent_find(keys.begin(), keys.end(), same) != keys.end()) return fail(PathReason::repeated_key);
  return {};
}

// Position in `resolution` of a node we hold the current private key for.
std::optional<std::size_t> find_our_node(const PublicTree& tree, const std::vector<NodeIndex>& resolution,
                                         const PathKeys& keys) {
  // Returns the first entry where we hold a key pair whose public half equals the tree's current
  // key for that node; a stored pair for a node whose key has since changed does not match.
  for (std::size_t j = 0; j < resolution.size(); ++j) {
    const auto* pair = keys.find(resolution[j]);
    const Bytes* pub = tree.encryption_key(resolution[j]);
    if (pair && pub && *pub == pair->public_key) return j;
  }
  return std::nullopt;
}

}  // namespace

// The tree is taken by value, so a refused path leaves the caller's tree untouched. Checks come
// before the merge, and the leaf is set only after the merge's computed parent hash matches.
Result<PublicTree> merge_update_path(PublicTree tree, LeafIndex sender, const UpdatePath& path,
                                     const GroupContext& group) {
  if (sender.value >= tree.leaf_count()) return fail(PathReason::sender_outside);
  const std::vector<PathStep> steps = tree.filtered_path(sender);
  // One UpdatePathNode per filtered path step: a sender with three steps must send exactly three
  // nodes.
  if (path.nodes.size() != steps.size()) return fail(PathReason::length);
  auto requirements = GroupRequirements::of(group);
  if (!requirements) return requirements.error();
  MLS_TRY(validate_leaf_node(tree, path.leaf_node, sender,
                             LeafNodeCheck{group, *requirements, LeafNodeSource::commit, {}}));
  MLS_TRY(check_new_keys(tree, path));

  std::vector<Bytes> public_keys;
  public_keys.reserve(steps.size());
  for (const auto& node : path.nodes) public_keys.push_back(node.encryption_key);
  auto leaf_parent_hash = merge_path_nodes(tree, sender, steps, public_keys);
  if (!leaf_parent_hash) return leaf_parent_hash.error();
  // The leaf's signed parent hash must equal the one the merge computed, which binds the leaf to
  // these path nodes.
  if (!equal(*leaf_parent_hash, path.leaf_node.parent_hash)) return fail(PathReason::leaf_parent_hash);
  // Written last, after the leaf and all node keys have been checked.
  MLS_TRY(tree.set_leaf(sender, path.leaf_node));
  return tree;
}

Result<ReceivedPath> process_update_path(PublicTree tree, const UpdatePath& path, const ReceivePathInput& in) {
  // The receiver must be an existing member other than the sender, and must not be one of the new
  // leaves, which are also left out of the resolutions below.
  if (in.me == in.sender || !tree.leaf(in.me)) return fail(PathReason::receiver);
  if (std::find(in.new_leaves.begin(), in.new_leaves.end(), in.me) != in.new_leaves.end()) {
    return fail(PathReason::receiver_is_new);
  }
  auto merged = merge_update_path(std::move(tree), in.sender, path, in.group_context);
  if (!merged) return merged.error();

  ReceivedPath out;
  out.tree = std::move(*merged);
  out.group_context = in.group_context;
  out.group_context.tree_hash = out.tree.tree_hash();
  // The encoded context, with the merged tree's hash, is the HPKE info; create_update_path encodes
  // its context in the same order, so both sides seal and open with the same bytes.
  const Bytes context = encode(out.group_context);

  // The merge changed only the sender's leaf and direct path. The copath
  // subtrees, and so the filtered path and the resolutions below, are those
  // of the tree before it.
  const PublicTree& merged_tree = out.tree;
  const std::vector<PathStep> steps = merged_tree.filtered_path(in.sender);
  const NodeIndex ancestor = tree::common_ancestor(tree::to_node(in.me), tree::to_node(in.sender));
  std::optional<std::size_t> ours;
  std::vector<NodeIndex> our_resolution;
  // Every step's ciphertext count must match its resolution, not just the count at our step.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::vector<NodeIndex> res = merged_tree.resolution(steps[i].copath_child, in.new_leaves);
    if (path.nodes[i].encrypted_path_secret.size() != res.size()) {
      return fail(PathReason::ciphertext_count);
    }
    // The step at the common ancestor of us and the sender is the one whose copath resolution
    // covers us.
    if (steps[i].node == ancestor) {
      ours = i;
      our_resolution = std::move(res);
    }
  }
  // Fails when the ancestor was not among the filtered path's steps.
  if (!ours) return fail(PathReason::ancestor_off_path);
  const auto slot = find_our_node(merged_tree, our_resolution, in.keys);
  if (!slot) return fail(PathReason::no_private_key);

  const HPKECiphertext& ct = path.nodes[*ours].encrypted_path_secret[*slot];
  // Our key pair's public half is the node's, as find_our_node checked.
  auto secret = crypto::decrypt_with_label(*in.keys.find(our_resolution[*slot]), "UpdatePathNode", context,
                                           ct.kem_output, ct.ciphertext);
  if (!secret) return fail(PathReason::undecryptable);
  // The chain covers our step and every step above: with 4 steps and ours at 1 it yields 3 key
  // pairs for steps 1 to 3, and its next secret is the commit secret.
  auto chain = derive_path_chain(std::move(*secret), steps.size() - *ours);
  if (!chain) return chain.error();

  out.keys = in.keys.clone();
  // Keys for the sender's old direct path are dropped before the newly derived ones are added.
  for (NodeIndex x : tree::direct_path(tree::to_node(in.sender), merged_tree.leaf_count())) out.keys.erase(x);
  for (std::size_t k = 0; k < chain->key_pairs.size(); ++k) {
    const std::size_t i = *ours + k;
    // Each derived public key must equal the key the sender published for that node, or the
    // decrypted secret does not belong to this path.
    if (!equal(chain->key_pairs[k].public_key, path.nodes[i].encryption_key)) {
      return fail(PathReason::derived_key_mismatch);
    }
    out.keys.set(steps[i].node, std::move(chain->key_pairs[k]));
  }
  out.keys.prune(out.tree, in.me);
  out.commit_secret = std::move(chain->next);
  return out;
}

// Builds a joiner's keys from its leaf private key and, when the Welcome carries one, the path
// secret at its common ancestor with the committer.
Result<PathKeys> join_path_keys(const PublicTree& tree, LeafIndex me, Secret leaf_private_key,
                                const std::optional<WelcomePathSecret>& welcome) {
  const LeafNode* leaf = tree.leaf(me);
  if (!leaf) return fail(PathReason::own_leaf_blank);
  PathKeys keys;
  MLS_TRY(keys.set_private(tree::to_node(me), std::move(leaf_private_key)));
  // The public half derived from the private key must be the leaf's published encryption key.
  if (keys.find(tree::to_node(me))->public_key != leaf->encryption_key) {
    return fail(PathReason::leaf_key_mismatch);
  }
  if (!welcome) return keys;

  // The committer must be another leaf inside the tree.
  if (welcome->committer == me || welcome->committer.value >= tree.leaf_count()) return fail(PathReason::bad_committer);
  const std::vector<PathStep> steps = tree.filtered_path(welcome->committer);
  const NodeIndex ancestor = tree::common_ancestor(tree::to_node(me), tree::to_node(welcome->committer));
  const auto at = std::find_if(steps.begin(), steps.end(), [&](const PathStep& s) { return s.node == ancestor; });
  if (at == steps.end()) return fail(PathReason::ancestor_off_path);
  const auto first = static_cast<std::size_t>(at - steps.begin());
  // The tree passed here already holds the committer's merged path, so each key derived from the
  // ancestor upward must equal that node's published key.
  auto chain = derive_path_chain(welcome->path_secret.clone(), steps.size() - first);
  if (!chain) return chain.error();
  for (std::size_t k = 0; k < chain->key_pairs.size(); ++k) {
    const NodeIndex x = steps[first + k].node;
    const Bytes* pub = tree.encryption_key(x);
    if (!pub || *pub != chain->key_pairs[k].public_key) return fail(PathReason::path_secret_mismatch);
    keys.set(x, std::move(chain->key_pairs[k]));
  }
  return keys;
}

}  // namespace mls::treekem
