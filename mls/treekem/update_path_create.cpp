// Creating an UpdatePath for our own commit (RFC 9420 sections 7.4 to 7.6,
// in the order of 12.4.2: merge, hash the new tree, then encrypt).

#include <iterator>
#include <optional>

#include "mls/common/worker_pool.h"
#include "mls/crypto/labeled_sealer.h"
#include "mls/crypto/suite.h"
#include "path_merge.h"
#include "path_secret.h"
#include "mls/treekem/reasons.h"
#include "mls/treekem/treekem.h"

namespace mls::treekem {
namespace {

// One path secret sealed to each recipient node of one step.
struct Seal {
  const Bytes* public_key;
  const Secret* path_secret;
};

// An HPKE seal costs some 80 us: below this many per thread, waking the
// pool costs more than it saves.
constexpr std::size_t kMinSealsPerThread = 4;

// Every seal of the path at once, spread over the worker pool: with a sparse
// tree a copath resolution holds most of the group, one HPKE seal per member.
// The HPKE info is the same for all of them, so it is hashed once.
Result<std::vector<HPKECiphertext>> seal_all(const std::vector<Seal>& seals, BytesView context) {
  auto sealer = crypto::LabeledSealer::create("UpdatePathNode", context);
  if (!sealer) return sealer.error();
  std::vector<std::optional<Result<crypto::HpkeSealed>>> sealed(seals.size());
  parallel_for(seals.size(), kMinSealsPerThread, [&](std::size_t i) {
    sealed[i].emplace(sealer->seal(*seals[i].public_key, seals[i].path_secret->view()));
  });
  std::vector<HPKECiphertext> out;
  out.reserve(seals.size());
  for (auto& one : sealed) {
    if (!one->ok()) return one->error();
    out.push_back(HPKECiphertext{std::move((*one)->kem_output), std::move((*one)->ciphertext)});
  }
  return out;
}

}  // namespace

Result<CommitPath> create_update_path(PublicTree tree, const CommitPathInput& input) {
  auto leaf_secret = crypto::random_bytes(crypto::kHashSize);
  if (!leaf_secret) return leaf_secret.error();
  return create_update_path(std::move(tree), input, *leaf_secret);
}

Result<CommitPath> create_update_path(PublicTree tree, const CommitPathInput& input, const Secret& leaf_secret) {
  if (input.committer.value >= tree.leaf_count()) return fail(PathReason::committer_outside);
  const auto signer = crypto::SigningKey::import(input.signature_private_key.view());
  if (!signer || signer->public_key() != input.leaf.signature_key) return fail(PathReason::signer_mismatch);
  const std::vector<PathStep> steps = tree.filtered_path(input.committer);

  auto leaf_pair = node_key_pair(leaf_secret);
  if (!leaf_pair) return leaf_pair.error();
  auto chain = derive_path_chain(next_path_secret(leaf_secret), steps.size());
  if (!chain) return chain.error();

  CommitPath out;
  out.committer = input.committer;
  out.tree = std::move(tree);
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
  auto signature =
      signer->sign_with_label("LeafNodeTBS", leaf_node_tbs(leaf, input.group_context.group_id, input.committer));
  if (!signature) return signature.error();
  leaf.signature = std::move(*signature);
  MLS_TRY(out.tree.set_leaf(input.committer, leaf));

  out.group_context = input.group_context;
  out.group_context.tree_hash = out.tree.tree_hash();
  const Bytes context = encode(out.group_context);
  std::vector<Seal> seals;
  std::vector<std::size_t> seals_per_step;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The copath child's subtree is untouched by the merge.
    const auto recipients = out.tree.resolution(steps[i].copath_child, input.new_leaves);
    for (NodeIndex x : recipients) seals.push_back(Seal{out.tree.encryption_key(x), &chain->secrets[i]});
    seals_per_step.push_back(recipients.size());
  }
  auto ciphertexts = seal_all(seals, context);
  if (!ciphertexts) return ciphertexts.error();
  auto next = std::make_move_iterator(ciphertexts->begin());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::vector<HPKECiphertext> step(next, next + static_cast<std::ptrdiff_t>(seals_per_step[i]));
    next += static_cast<std::ptrdiff_t>(seals_per_step[i]);
    out.path.nodes.push_back(UpdatePathNode{public_keys[i], std::move(step)});
    out.path_secrets.push_back(PathSecretAt{steps[i].node, std::move(chain->secrets[i])});
  }

  out.keys.set(tree::to_node(input.committer), std::move(*leaf_pair));
  for (std::size_t i = 0; i < steps.size(); ++i) out.keys.set(steps[i].node, std::move(chain->key_pairs[i]));
  out.commit_secret = std::move(chain->next);
  return out;
}

const Secret* welcome_path_secret(const CommitPath& commit, LeafIndex member) {
  const NodeIndex ancestor = tree::common_ancestor(tree::to_node(commit.committer), tree::to_node(member));
  for (const auto& at : commit.path_secrets) {
    if (at.node == ancestor) return &at.secret;
  }
  return nullptr;
}

}  // namespace mls::treekem
