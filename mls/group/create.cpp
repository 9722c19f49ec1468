/*
 * Creates a one-member group at epoch 0: a new HPKE leaf key and a signed LeafNode for this
 * device, a random init secret, and a key schedule run with zero commit and PSK secrets. The
 * resulting GroupData holds the leaf's private key in its path keys and is written to the store
 * before being returned.
 */
#include "mls/crypto/suite.h"
#include "epoch.h"
#include "mls/group/group.h"
#include "group_data.h"
#include "mls/group/reasons.h"
#include "records.h"
#include "mls/schedule/transcript_hash.h"

namespace mls::group {

Result<Group> create_group_with_id(Store& store, const Signer& signer, const Settings& settings,
                                   BytesView group_id, const Credential& credential) {
  // A group id already in the store is refused, so an existing group is never overwritten.
  if (group_exists(store, group_id)) return fail(GroupReason::exists);
  auto leaf_keys = crypto::generate_hpke_key_pair();
  if (!leaf_keys.ok()) return leaf_keys.error();

  LeafNode leaf;
  leaf.encryption_key = leaf_keys->public_key;
  leaf.signature_key = signer.public_key;
  leaf.credential = credential;
  leaf.capabilities = settings.leaf_capabilities;
  leaf.leaf_node_source = LeafNodeSource::key_package;
  leaf.lifetime = settings.leaf_lifetime;
  // The leaf is signed with the signer's private key over its LeafNodeTBS, built with this group
  // id and a default LeafIndex.
  auto signature = crypto::sign_with_label(signer.private_key.view(), "LeafNodeTBS",
                                           leaf_node_tbs(leaf, group_id, tree::LeafIndex{}));
  if (!signature.ok()) return signature.error();
  leaf.signature = std::move(*signature);

  auto init_secret = crypto::random_bytes(crypto::kHashSize);
  if (!init_secret.ok()) return init_secret.error();

  treekem::PublicTree public_tree;
  // The returned index is this device's leaf, used as own_leaf and to store its private key.
  auto placed = public_tree.add_leaf(std::move(leaf));
  if (!placed.ok()) return placed.error();
  GroupContext context;
  context.group_id = Bytes(group_id.begin(), group_id.end());
  context.epoch = 0;
  // The tree hash covers the single leaf and is part of the context the key schedule runs over.
  context.tree_hash = public_tree.tree_hash();

  // A fresh random epoch: nothing before it, no commit, no PSK.
  auto secrets = schedule::derive_epoch(init_secret->view(), schedule::zero_secret().view(),
                                        schedule::zero_secret().view(), context);
  const Bytes tag = schedule::confirmation_tag(secrets.confirmation_key.view(), context.confirmed_transcript_hash);
  // GroupData cannot be built without a secret tree; install_epoch below replaces this one with a
  // tree made from the same secrets.
  auto secret_tree = schedule::SecretTree::create(secrets.encryption_secret.view(), public_tree.leaf_count(),
                                                  ratchet_policy(settings));
  if (!secret_tree.ok()) return secret_tree.error();

  auto g = std::make_unique<GroupData>(std::move(*secret_tree));
  g->settings = settings;
  g->tree = std::move(public_tree);
  g->own_leaf = *placed;
  // The leaf's HPKE private key is kept under its node index so later commits and paths can use
  // it.
  g->path_keys.set(tree::to_node(*placed), std::move(*leaf_keys));
  g->context = std::move(context);
  MLS_TRY(install_epoch(*g, secrets));
  // The tag over epoch 0's context starts the transcript: the interim hash for the first commit
  // comes from it.
  set_interim_hash(*g, tag);
  write_group(store, *g);
  return Group(std::move(g));
}

}  // namespace mls::group
