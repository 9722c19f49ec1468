// Joining from a Welcome (RFC 9420 section 12.4.3.1).

#include <functional>
#include <memory>

#include "mls/codec/codec.h"
#include "mls/crypto/suite.h"
#include "epoch.h"
#include "mls/group/group.h"
#include "proposals.h"
#include "mls/group/reasons.h"
#include "records.h"
#include "welcome_build.h"
#include "welcome_open.h"
#include "mls/keypackage/held_key_package.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/schedule/transcript_hash.h"
#include "mls/treekem/tree_validation.h"
#include "mls/treekem/treekem.h"

namespace mls::group {

namespace {

struct Addressed {
  const EncryptedGroupSecrets* secrets = nullptr;
  keypackage::HeldKeyPackage held;
};

// The first entry, in the Welcome's order, whose KeyPackage we hold.
Result<Addressed> find_addressed(const Store& store, const Welcome& welcome) {
  for (const auto& entry : welcome.secrets) {
    auto held = keypackage::find_key_package(store, entry.new_member);
    if (!held.ok()) return held.error();
    if (held->has_value()) return Addressed{&entry, std::move(**held)};
  }
  return fail(GroupReason::no_key_package_held);
}

Result<treekem::PublicTree> tree_of(const GroupInfo& info, const std::optional<RatchetTree>& given,
                                    std::size_t max_size) {
  if (given) return treekem::PublicTree::from_nodes(*given);
  if (const Extension* ext = find_extension(info.extensions, kExtensionRatchetTree)) {
    if (ext->extension_data.size() > max_size) return fail(GroupReason::tree_too_large);
    // Read straight into the tree's nodes, each node's bytes kept: the saved
    // group then writes them back as they came instead of encoding them
    // again. The GroupInfo keeps its own copy, which its signature covers.
    auto bytes = std::make_shared<const Bytes>(ext->extension_data);
    return codec::decode_exact<treekem::PublicTree>(*bytes, [&bytes](codec::Reader& r, treekem::PublicTree& tree) {
      return treekem::PublicTree::read(r, tree, bytes);
    });
  }
  return fail(GroupReason::no_ratchet_tree);
}

}  // namespace

Result<OpenedWelcome> open_welcome(const Welcome& welcome, const EncryptedGroupSecrets& entry,
                                   BytesView init_private_key, const Settings& settings) {
  const auto& sealed = entry.encrypted_group_secrets;
  auto plaintext = crypto::decrypt_with_label(init_private_key, "Welcome", welcome.encrypted_group_info,
                                              sealed.kem_output, sealed.ciphertext);
  if (!plaintext.ok()) return plaintext.error();
  auto group_secrets = decode_group_secrets(plaintext->view());
  if (!group_secrets.ok()) return group_secrets.error();

  auto psk_secret = psk_secret_for(settings, nullptr, group_secrets->psks);
  if (!psk_secret.ok()) return psk_secret.error();
  const Secret welcome_secret =
      schedule::derive_welcome_secret(group_secrets->joiner_secret.view(), psk_secret->view());
  auto info_bytes = crypto::aead_open(welcome_key(welcome_secret.view()).view(),
                                      welcome_nonce(welcome_secret.view()).view(), {}, welcome.encrypted_group_info);
  if (!info_bytes.ok()) return info_bytes.error();
  auto info = decode_group_info(*info_bytes);
  if (!info.ok()) return info.error();
  return OpenedWelcome{std::move(*group_secrets), std::move(*psk_secret), std::move(*info)};
}

Result<Group> join_from_welcome(Store& store, const Settings& settings, const Welcome& welcome,
                                const std::optional<RatchetTree>& ratchet_tree, std::size_t max_tree_size) {
  auto addressed = find_addressed(store, welcome);
  if (!addressed.ok()) return addressed.error();
  const KeyPackage& kp = addressed->held.key_package;
  if (welcome.cipher_suite != kp.cipher_suite) return fail(GroupReason::welcome_suite);

  auto opened = open_welcome(welcome, *addressed->secrets, addressed->held.init_private_key.view(), settings);
  if (!opened.ok()) return opened.error();
  GroupSecrets& group_secrets = opened->group_secrets;
  const GroupInfo& info = opened->group_info;
  const GroupContext& context = info.group_context;
  if (context.cipher_suite != kp.cipher_suite || context.version != kp.version) {
    return fail(GroupReason::group_info_suite);
  }
  // A saved group gives way only when this device was removed from it, and
  // only to a Welcome that brings it back after it left; a member's group is
  // never overwritten, nor is a removal undone by replaying an older Welcome.
  auto saved = read_group(store, context.group_id);
  if (!saved.ok()) return saved.error();
  if (saved->has_value()) {
    const GroupData& old = ***saved;
    if (old.status != GroupStatus::inactive) return fail(GroupReason::not_removed);
    if (context.epoch <= old.context.epoch) return fail(GroupReason::welcome_not_later);
  }

  auto tree = tree_of(info, ratchet_tree, max_tree_size);
  if (!tree.ok()) return tree.error();
  const LeafNode* signer_leaf = tree->leaf(info.signer);
  if (signer_leaf == nullptr) return fail(GroupReason::group_info_signer);

  // Encryption keys are unique in a valid tree, so ours names our leaf;
  // looked up now, reported in its turn below.
  std::optional<tree::LeafIndex> me;
  if (const auto node = tree->index().find_encryption_key(kp.leaf_node.encryption_key); node && tree::is_leaf(*node)) {
    const LeafNode* ours = tree->leaf(tree::to_leaf(*node));
    if (ours != nullptr && *ours == kp.leaf_node) me = tree::to_leaf(*node);
  }
  std::optional<treekem::WelcomePathSecret> path_secret;
  if (group_secrets.path_secret) {
    path_secret = treekem::WelcomePathSecret{info.signer, std::move(*group_secrets.path_secret)};
  }

  // The GroupInfo signature, the tree hash and our path's keys are worked
  // out on the worker pool while it checks the leaf signatures, instead of
  // on this thread before and after; the verdicts are still taken in the
  // order of RFC 9420 section 12.4.3.1.
  bool info_signed = false;
  std::optional<Result<treekem::PathKeys>> keys;
  const std::function<void()> alongside[] = {
      [&] {
        if (!me) return;
        keys.emplace(
            treekem::join_path_keys(*tree, *me, std::move(addressed->held.encryption_private_key), path_secret));
      },
      [&] { (void)tree->tree_hash(); },
      [&] {
        info_signed =
            crypto::verify_with_label(signer_leaf->signature_key, "GroupInfoTBS", group_info_tbs(info), info.signature);
      },
  };
  const Status tree_valid = treekem::validate_tree(*tree, context, {}, alongside);
  if (!info_signed) return fail(GroupReason::group_info_signature);
  MLS_TRY(tree_valid);
  if (!equal(tree->tree_hash(), context.tree_hash)) return fail(GroupReason::tree_mismatch);
  if (!me) return fail(GroupReason::own_leaf_not_in_tree);
  if (!keys->ok()) return keys->error();

  auto secrets =
      schedule::derive_epoch_from_joiner(group_secrets.joiner_secret.view(), opened->psk_secret.view(), context);
  if (!schedule::verify_confirmation_tag(secrets.confirmation_key.view(), context.confirmed_transcript_hash,
                                         info.confirmation_tag)) {
    return fail(GroupReason::confirmation_tag);
  }
  auto secret_tree =
      schedule::SecretTree::create(secrets.encryption_secret.view(), tree->leaf_count(), ratchet_policy(settings));
  if (!secret_tree.ok()) return secret_tree.error();

  auto g = std::make_unique<GroupData>(std::move(*secret_tree));
  g->settings = settings;
  g->tree = std::move(*tree);
  g->own_leaf = *me;
  g->path_keys = std::move(**keys);
  g->context = context;
  MLS_TRY(install_epoch(*g, secrets));
  set_interim_hash(*g, info.confirmation_tag);

  // Every check has passed: only now does the store change. write_group
  // replaces each record of a group saved before under this id.
  if (!addressed->held.last_resort) keypackage::forget_key_package(store, addressed->secrets->new_member);
  write_group(store, *g);
  return Group(std::move(g));
}

}  // namespace mls::group
