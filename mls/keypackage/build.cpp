/*
 * Builds this device's KeyPackages. It checks the credential and signature key pair, draws fresh
 * init and encryption HPKE key pairs, and signs the leaf node and then the whole package. The
 * private keys are stored before the package is returned. default_settings uses the same lifetime
 * and capabilities helpers to shape the leaf of a group this device creates.
 */
#include "mls/keypackage/build.h"

#include <limits>
#include <utility>

#include "mls/crypto/suite.h"
#include "mls/keypackage/held_key_package.h"
#include "mls/keypackage/reasons.h"
#include "mls/messages/well_known_extensions.h"

namespace mls::keypackage {
namespace {

constexpr std::uint64_t kMaxTime = std::numeric_limits<std::uint64_t>::max();

}  // namespace

Lifetime our_lifetime(std::uint64_t now) {
  // Both ends saturate instead of wrapping: with now = 100 the start is 0, and with now within
  // kLifetimeSeconds of the uint64 maximum the end is that maximum.
  return Lifetime{now > kLifetimeLeadSeconds ? now - kLifetimeLeadSeconds : 0,
                  now < kMaxTime - kLifetimeSeconds ? now + kLifetimeSeconds : kMaxTime};
}

Capabilities our_capabilities(bool last_resort) {
  Capabilities caps;
  caps.versions = {kProtocolVersionMls10};
  caps.cipher_suites = {0x0001, 0x0002, 0x0003, 0x004D};
  if (last_resort) caps.extensions = {kExtensionLastResort};
  caps.credentials = {static_cast<std::uint16_t>(CredentialType::basic)};
  return caps;
}

Result<KeyPackage> build_key_package(Store& store, BytesView signature_private_key, BytesView signature_public_key,
                                     const Credential& credential, bool last_resort, std::uint64_t now_seconds,
                                     bool public_key_checked) {
  if (credential.type() != CredentialType::basic) return fail(KeyPackageReason::credential_not_basic);
  // Made ready once for the pair check and both signatures.
  const auto signer = public_key_checked ? crypto::SigningKey::import_pair(signature_private_key, signature_public_key)
                                         : crypto::SigningKey::import(signature_private_key);
  MLS_TRY(signer);
  // Checked on both branches: a public key that is not the signer's is refused before any key pair
  // is generated or record written.
  if (!equal(signer->public_key(), signature_public_key)) return fail(KeyPackageReason::key_pair_mismatch);

  auto init = crypto::generate_hpke_key_pair();
  MLS_TRY(init);
  auto encryption = crypto::generate_hpke_key_pair();
  MLS_TRY(encryption);

  LeafNode leaf;
  leaf.encryption_key = encryption->public_key;
  leaf.signature_key = Bytes(signature_public_key.begin(), signature_public_key.end());
  leaf.credential = credential;
  leaf.capabilities = our_capabilities(last_resort);
  leaf.leaf_node_source = LeafNodeSource::key_package;
  leaf.lifetime = our_lifetime(now_seconds);
  // A KeyPackage leaf belongs to no group yet, so it is signed with an empty group id and a
  // default leaf index.
  auto leaf_signature = signer->sign_with_label("LeafNodeTBS", leaf_node_tbs(leaf, {}, tree::LeafIndex{}));
  MLS_TRY(leaf_signature);
  leaf.signature = std::move(*leaf_signature);

  KeyPackage key_package;
  key_package.version = kProtocolVersionMls10;
  key_package.cipher_suite = crypto::kCipherSuite;
  key_package.init_key = init->public_key;
  key_package.leaf_node = std::move(leaf);
  if (last_resort) key_package.extensions.push_back(make_extension(LastResort{}));
  auto signature = signer->sign_with_label("KeyPackageTBS", key_package_tbs(key_package));
  MLS_TRY(signature);
  key_package.signature = std::move(*signature);

  HeldKeyPackage held{key_package, std::move(init->private_key), std::move(encryption->private_key), last_resort};
  // The package is returned only once its private keys are in the store; if encoding the record
  // fails, the error is returned and the package is dropped.
  MLS_TRY(keep_key_package(store, held));
  return key_package;
}

}  // namespace mls::keypackage
