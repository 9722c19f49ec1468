/*
 * Builds the Welcome a commit sends to its newcomers. The GroupInfo is signed, encoded and
 * AEAD-sealed under a key and nonce expanded from the welcome secret. That ciphertext then becomes
 * the context of one LabeledSealer, which HPKE-seals each newcomer's GroupSecrets across the
 * worker pool. Results are gathered in the order of applied.added, so the first failing seal by
 * index is the error returned.
 */
#include "welcome_build.h"

#include <optional>
#include <vector>

#include "mls/common/worker_pool.h"
#include "mls/crypto/labeled_sealer.h"
#include "mls/crypto/suite.h"
#include "mls/keypackage/key_package_ref.h"
#include "mls/messages/well_known_extensions.h"

namespace mls::group {

namespace {

// An HPKE seal costs some 80 us: below this many per thread, waking the
// pool costs more than it saves.
constexpr std::size_t kMinSealsPerThread = 4;

}  // namespace

Secret welcome_key(BytesView welcome_secret) {
  return crypto::expand_with_label(welcome_secret, "key", {}, crypto::kAeadKeySize);
}

Secret welcome_nonce(BytesView welcome_secret) {
  return crypto::expand_with_label(welcome_secret, "nonce", {}, crypto::kAeadNonceSize);
}

Result<Welcome> build_welcome(const GroupData& next, const treekem::CommitPath& path, const AppliedProposals& applied,
                              const schedule::EpochSecrets& secrets, BytesView confirmation_tag, const Signer& signer) {
  GroupInfo info;
  info.group_context = next.context;
  // Part of what is signed, so it must be in place before sign_with_label runs.
  if (next.settings.ratchet_tree_extension) info.extensions.push_back(make_extension(next.tree.to_nodes()));
  info.confirmation_tag = Bytes(confirmation_tag.begin(), confirmation_tag.end());
  info.signer = next.own_leaf;
  auto signature = crypto::sign_with_label(signer.private_key.view(), "GroupInfoTBS", group_info_tbs(info));
  if (!signature.ok()) return signature.error();
  info.signature = std::move(*signature);

  Welcome welcome;
  welcome.cipher_suite = next.context.cipher_suite;
  // Empty additional data; key and nonce come from the same welcome secret under different labels.
  auto sealed = crypto::aead_seal(welcome_key(secrets.welcome_secret.view()).view(),
                                  welcome_nonce(secrets.welcome_secret.view()).view(), {}, encode(info));
  if (!sealed.ok()) return sealed.error();
  welcome.encrypted_group_info = std::move(*sealed);

  // The encrypted GroupInfo is the sealing context, tying every GroupSecrets to this one GroupInfo
  // ciphertext.
  auto sealer = crypto::LabeledSealer::create("Welcome", welcome.encrypted_group_info);
  if (!sealer.ok()) return sealer.error();
  // One HPKE seal per newcomer, independent of each other: spread over the
  // worker pool, each writing only its own entry.
  const std::size_t count = applied.added.size();
  // Each slot starts empty and is set only by its own index, so no two threads write the same
  // entry; the gathering loop dereferences every slot after parallel_for.
  std::vector<std::optional<Result<crypto::HpkeSealed>>> seals(count);
  std::vector<Bytes> refs(count);
  parallel_for(count, kMinSealsPerThread, [&](std::size_t i) {
    const KeyPackage& kp = applied.added_key_packages[i];
    GroupSecrets group_secrets;
    group_secrets.joiner_secret = secrets.joiner_secret.clone();
    // Only a newcomer the commit path holds a path secret for gets one; the field is left unset
    // for the others.
    if (const Secret* path_secret = treekem::welcome_path_secret(path, applied.added[i])) {
      group_secrets.path_secret = path_secret->clone();
    }
    group_secrets.psks = applied.psks;
    // Held as a Secret because the encoding carries the joiner secret and any path secret.
    const Secret plaintext = encode(group_secrets);
    seals[i].emplace(sealer->seal(kp.init_key, plaintext.view()));
    refs[i] = keypackage::key_package_ref(kp);
  });
  welcome.secrets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& encrypted = *seals[i];
    if (!encrypted.ok()) return encrypted.error();
    welcome.secrets.push_back(EncryptedGroupSecrets{
        std::move(refs[i]), HPKECiphertext{std::move(encrypted->kem_output), std::move(encrypted->ciphertext)}});
  }
  return welcome;
}

}  // namespace mls::group
