/*
 * Builds fixed keys and hand-forged Welcome messages for a joiner whose key package the fuzzer
 * targets can install. All keys and secrets are derived from constant fill bytes instead of fresh
 * randomness, and forge_keys builds them once on first use. forge_join_store keeps the joiner's
 * last-resort key package with its private keys in a new store. forge_welcome takes a GroupInfo
 * and, unless option bits ask to keep them, recomputes its tree hash, confirmation tag and
 * signature in that order, then seals it and the group secrets for that key package.
 */
#include "fuzz/support/forge.h"

#include <limits>
#include <utility>

#include "fuzz/support/check.h"
#include "mls/crypto/labeled_sealer.h"
#include "mls/group/testing/group_internals.h"
#include "mls/keypackage/build.h"
#include "mls/keypackage/held_key_package.h"
#include "mls/keypackage/key_package_ref.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/schedule/key_schedule.h"
#include "mls/schedule/psk_secret.h"
#include "mls/schedule/transcript_hash.h"
#include "mls/treekem/public_tree.h"

namespace engine::fuzz {

namespace {

mls::crypto::SignatureKeyPair signature_keys(std::uint8_t fill) {
  // The signing seed is kSignaturePrivateSize copies of the fill byte.
  mls::Secret seed(mls::Bytes(mls::crypto::kSignaturePrivateSize, fill));
  auto public_key = mls::crypto::signature_public_key(seed.view());
  require(public_key.ok(), "fixed signature key");
  return {std::move(seed), std::move(*public_key)};
}

mls::crypto::HpkeKeyPair hpke_keys(std::uint8_t fill) {
  auto keys = mls::crypto::derive_hpke_key_pair(mls::Bytes(32, fill));
  require(keys.ok(), "fixed HPKE key");
  return std::move(*keys);
}

ForgeKeys make_keys() {
  ForgeKeys k{signature_keys(0x11), signature_keys(0x22), hpke_keys(0x33), hpke_keys(0x44), {},
              mls::Secret(mls::Bytes(32, 0x55)), mls::Secret(mls::Bytes(32, 0x66))};
  mls::LeafNode leaf;
  leaf.encryption_key = k.leaf.public_key;
  leaf.signature_key = k.joiner.public_key;
  leaf.credential = mls::Credential::basic(mls::to_bytes("joiner"));
  leaf.capabilities = mls::keypackage::our_capabilities(true);
  leaf.leaf_node_source = mls::LeafNodeSource::key_package;
  // The lifetime spans the whole 64-bit range, so no time check can reject the leaf.
  leaf.lifetime = mls::Lifetime{0, std::numeric_limits<std::uint64_t>::max()};
  // The leaf is signed first because the key package signature covers the leaf including its
  // signature.
  auto leaf_signature = mls::crypto::sign_with_label(k.joiner.private_key.view(), "LeafNodeTBS",
                                                     mls::leaf_node_tbs(leaf, {}, mls::tree::LeafIndex{}));
  require(leaf_signature.ok(), "leaf signed");
  leaf.signature = std::move(*leaf_signature);
  k.key_package.init_key = k.init.public_key;
  k.key_package.leaf_node = std::move(leaf);
  // The last-resort extension is added before signing, since the signature covers the extensions.
  k.key_package.extensions.push_back(mls::make_extension(mls::LastResort{}));
  auto signature = mls::crypto::sign_with_label(k.joiner.private_key.view(), "KeyPackageTBS",
                                                mls::key_package_tbs(k.key_package));
  require(signature.ok(), "key package signed");
  k.key_package.signature = std::move(*signature);
  return k;
}

mls::Secret no_psk() {
  // The PSK secret for an empty PSK list, used for both the epoch derivation and the welcome
  // secret.
  auto secret = mls::schedule::derive_psk_secret({});
  require(secret.ok(), "empty PSK secret");
  return std::move(*secret);
}

}  // namespace

const ForgeKeys& forge_keys() {
  // A function-local static is initialised on the first call and shared by every later one.
  static const ForgeKeys keys = make_keys();
  return keys;
}

mls::Store forge_join_store() {
  const ForgeKeys& k = forge_keys();
  mls::Store store;
  const mls::keypackage::HeldKeyPackage held{k.key_package, k.init.private_key.clone(), k.leaf.private_key.clone(),
                                             true};
  require(mls::keypackage::keep_key_package(store, held).ok(), "key package kept");
  return store;
}

mls::Welcome forge_welcome(mls::GroupInfo info, std::uint8_t options) {
  const ForgeKeys& k = forge_keys();
  // The tree hash is replaced only when a ratchet tree extension exists and both decoding and tree
  // building succeed; otherwise the given hash stays.
  if (!(options & kKeepTreeHash)) {
    if (const mls::Extension* ext = mls::find_extension(info.extensions, mls::kExtensionRatchetTree)) {
      auto nodes = mls::decode_ratchet_tree(ext->extension_data);
      if (nodes.ok()) {
        auto tree = mls::treekem::PublicTree::from_nodes(std::move(*nodes));
        if (tree.ok()) info.group_context.tree_hash = tree->tree_hash();
      }
    }
  }
  const mls::Secret psk = no_psk();
  if (!(options & kKeepTag)) {
    // The tag is derived from the same joiner secret and empty PSK the joiner will use, and after
    // the tree hash, since the group context feeds it.
    const auto secrets =
        mls::schedule::derive_epoch_from_joiner(k.joiner_secret.view(), psk.view(), info.group_context);
    info.confirmation_tag =
        mls::schedule::confirmation_tag(secrets.confirmation_key.view(), info.group_context.confirmed_transcript_hash);
  }
  if (!(options & kKeepSignature)) {
    // Signing comes last because the signed content includes the group context and confirmation
    // tag set above.
    auto signature = mls::crypto::sign_with_label(k.forger.private_key.view(), "GroupInfoTBS", mls::group_info_tbs(info));
    require(signature.ok(), "GroupInfo signed");
    info.signature = std::move(*signature);
  }

  const mls::Secret welcome_secret = mls::schedule::derive_welcome_secret(k.joiner_secret.view(), psk.view());
  mls::Welcome welcome;
  welcome.cipher_suite = mls::crypto::kCipherSuite;
  // The GroupInfo is sealed with the key and nonce from the welcome secret and empty associated
  // data.
  auto sealed = mls::crypto::aead_seal(mls::group::testing::welcome_key(welcome_secret.view()).view(),
                                       mls::group::testing::welcome_nonce(welcome_secret.view()).view(), {}, mls::encode(info));
  require(sealed.ok(), "GroupInfo sealed");
  welcome.encrypted_group_info = std::move(*sealed);

  mls::GroupSecrets secrets;
  secrets.joiner_secret = k.joiner_secret.clone();
  if (options & kWithPathSecret) secrets.path_secret = k.path_secret.clone();
  // The encrypted GroupInfo serves as the labeled encryption's context, so the group secrets are
  // bound to this Welcome.
  auto encrypted = mls::crypto::encrypt_with_label(k.init.public_key, "Welcome", welcome.encrypted_group_info,
                                                   mls::encode(secrets).view());
  require(encrypted.ok(), "group secrets sealed");
  // The single entry is addressed by the joiner key package's reference.
  welcome.secrets.push_back(mls::EncryptedGroupSecrets{
      mls::keypackage::key_package_ref(k.key_package),
      mls::HPKECiphertext{std::move(encrypted->kem_output), std::move(encrypted->ciphertext)}});
  return welcome;
}

}  // namespace engine::fuzz
