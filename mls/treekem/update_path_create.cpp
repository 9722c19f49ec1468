// Creating an UpdatePath for our own commit (RFC 9420 sections 7.4 to 7.6,
// in the order of 12.4.2: merge, hash the new tree, then encrypt).

#include "mls/crypto/suite.h"
#include "mls/treekem/path_merge.h"
#include "mls/treekem/path_secret.h"
#include "mls/treekem/treekem.h"

namespace mls::treekem {
namespace {

Result<std::vector<HPKECiphertext>> encrypt_to(const PublicTree& tree, const std::vector<NodeIndex>& recipients,
                                               BytesView context, const Secret& path_secret) {
  std::vector<HPKECiphertext> out;
  out.reserve(recipients.size());
  for (NodeIndex x : recipients) {
    auto sealed = crypto::encrypt_with_label(*tree.encryption_key(x), "UpdatePathNode", context, path_secret.view());
    if (!sealed) return sealed.error();
    out.push_back(HPKECiphertext{std::move(sealed->kem_output), std::move(sealed->ciphertext)});
  }
  return out;
}

}  // namespace

Result<CommitPath> create_update_path(const PublicTree& tree, const CommitPathInput& input) {
  auto leaf_secret = crypto::random_bytes(crypto::kHashSize);
  if (!leaf_secret) return leaf_secret.error();
  return create_update_path(tree, input, *leaf_secret);
}

Result<CommitPath> create_update_path(const PublicTree& tree, const CommitPathInput& input, const Secret& leaf_secret) {
  if (input.committer >= tree.leaf_count()) return fail("committer outside the tree");
  auto signer = crypto::signature_public_key(input.signature_private_key.view());
  if (!signer || *signer != input.leaf.signature_key) return fail("signing key does not match the leaf");
  const std::vector<PathStep> steps = tree.filtered_path(input.committer);

  auto leaf_pair = node_key_pair(leaf_secret);
  if (!leaf_pair) return leaf_pair.error();
  auto chain = derive_path_chain(next_path_secret(leaf_secret), steps.size());
  if (!chain) return chain.error();

  CommitPath out;
  out.committer = input.committer;
  out.tree = tree;
  std::vector<Bytes> public_keys;
  for (const auto& pair : chain->key_pairs) public_keys.push_back(pair.public_key);
  auto leaf_parent_hash = merge_path_nodes(out.tree, input.committer, steps, public_keys);
  if (!leaf_parent_hash) return leaf_parent_hash.error();

  LeafNode& leaf = out.path.leaf_node;
  leaf = input.leaf;
  leaf.encryption_key = leaf_pair->public_key;
  leaf.leaf_node_source = LeafNodeSource::commit;
  leaf.lifetime = {};
  leaf.parent_hash = std::move(*leaf_parent_hash);
  auto signature = crypto::sign_with_label(input.signature_private_key.view(), "LeafNodeTBS",
                                           leaf_node_tbs(leaf, input.group_context.group_id, input.committer));
  if (!signature) return signature.error();
  leaf.signature = std::move(*signature);
  MLS_TRY(out.tree.set_leaf(input.committer, leaf));

  out.group_context = input.group_context;
  out.group_context.tree_hash = out.tree.tree_hash();
  const Bytes context = encode(out.group_context);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The copath child's subtree is untouched by the merge, so either tree will do.
    auto ciphertexts =
        encrypt_to(tree, tree.resolution(steps[i].copath_child, input.new_leaves), context, chain->secrets[i]);
    if (!ciphertexts) return ciphertexts.error();
    out.path.nodes.push_back(UpdatePathNode{public_keys[i], std::move(*ciphertexts)});
    out.path_secrets.push_back(PathSecretAt{steps[i].node, chain->secrets[i]});
  }

  out.keys.set(tree::leaf_to_node(input.committer), std::move(*leaf_pair));
  for (std::size_t i = 0; i < steps.size(); ++i) out.keys.set(steps[i].node, std::move(chain->key_pairs[i]));
  out.commit_secret = std::move(chain->next);
  return out;
}

const Secret* welcome_path_secret(const CommitPath& commit, LeafIndex member) {
  const NodeIndex ancestor = tree::common_ancestor(tree::leaf_to_node(commit.committer), tree::leaf_to_node(member));
  for (const auto& at : commit.path_secrets) {
    if (at.node == ancestor) return &at.secret;
  }
  return nullptr;
}

}  // namespace mls::treekem
