#include "mls/keypackage/validate.h"

#include <algorithm>
#include <vector>

#include "mls/common/worker_pool.h"
#include "mls/crypto/suite.h"
#include "mls/keypackage/reasons.h"
#include "mls/messages/code_set.h"
#include "mls/messages/well_known_extensions.h"

namespace mls::keypackage {
namespace {

bool contains(const std::vector<std::uint16_t>& values, std::uint16_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Default extension types are never listed in capabilities (RFC 9420 7.2).
bool is_default_extension(std::uint16_t type) {
  return type >= kExtensionApplicationId && type <= kExtensionExternalSenders;
}

// Types may not repeat, and each non-default one must be listed. The list
// of capabilities is sorted once, so long lists on both sides cost n log n.
// The reasons name where the extensions are.
struct ExtensionReasons {
  KeyPackageReason repeated;
  KeyPackageReason unlisted;
};
constexpr ExtensionReasons kInPackage{KeyPackageReason::repeated_package_extension,
                                      KeyPackageReason::unlisted_package_extension};
constexpr ExtensionReasons kInLeaf{KeyPackageReason::repeated_leaf_extension,
                                   KeyPackageReason::unlisted_leaf_extension};

Status check_extensions(const Extensions& extensions, const CodeSet& listed, ExtensionReasons reasons) {
  std::vector<std::uint16_t> types;
  types.reserve(extensions.size());
  for (const auto& ext : extensions) types.push_back(ext.extension_type);
  std::sort(types.begin(), types.end());
  if (std::adjacent_find(types.begin(), types.end()) != types.end()) {
    return fail(reasons.repeated);
  }
  for (std::uint16_t type : types) {
    if (!is_default_extension(type) && !listed.contains(type)) {
      return fail(reasons.unlisted);
    }
  }
  return {};
}

Status check_leaf(const LeafNode& leaf, const CodeSet& listed, std::uint64_t now) {
  if (leaf.leaf_node_source != LeafNodeSource::key_package) return fail(KeyPackageReason::leaf_source);
  if (now < leaf.lifetime.not_before || now > leaf.lifetime.not_after) return fail(KeyPackageReason::lifetime);
  const Capabilities& caps = leaf.capabilities;
  if (!contains(caps.versions, kProtocolVersionMls10)) return fail(KeyPackageReason::lacks_version);
  if (!contains(caps.cipher_suites, crypto::kCipherSuite)) return fail(KeyPackageReason::lacks_cipher_suite);
  if (!contains(caps.credentials, static_cast<std::uint16_t>(leaf.credential.type()))) {
    return fail(KeyPackageReason::lacks_credential_type);
  }
  return check_extensions(leaf.extensions, listed, kInLeaf);
}

// What must hold before a signature can be checked at all.
Status check_suite_and_sizes(const KeyPackage& key_package) {
  if (key_package.version != kProtocolVersionMls10) return fail(KeyPackageReason::version);
  if (key_package.cipher_suite != crypto::kCipherSuite) return fail(KeyPackageReason::cipher_suite);
  if (key_package.init_key.size() != crypto::kKemPublicSize) return fail(KeyPackageReason::init_key_size);
  const LeafNode& leaf = key_package.leaf_node;
  if (leaf.encryption_key.size() != crypto::kKemPublicSize) return fail(KeyPackageReason::encryption_key_size);
  if (leaf.signature_key.size() != crypto::kSignaturePublicSize) return fail(KeyPackageReason::signature_key_size);
  return {};
}

// The package's and the leaf's signature, both by the leaf's signature key,
// which is made ready once for the two.
Status check_signatures(const KeyPackage& key_package) {
  const LeafNode& leaf = key_package.leaf_node;
  const auto key = crypto::VerificationKey::import(leaf.signature_key);
  if (!key) return key.error();
  if (!key->verify_with_label("KeyPackageTBS", key_package_tbs(key_package), key_package.signature)) {
    return fail(KeyPackageReason::package_signature);
  }
  if (!key->verify_with_label("LeafNodeTBS", leaf_node_tbs(leaf, {}, tree::LeafIndex{}), leaf.signature)) {
    return fail(KeyPackageReason::leaf_signature);
  }
  return {};
}

// Everything in the package but its suite, sizes and signatures.
Status check_contents(const KeyPackage& key_package, std::uint64_t now_seconds) {
  const LeafNode& leaf = key_package.leaf_node;
  if (equal(key_package.init_key, leaf.encryption_key)) return fail(KeyPackageReason::init_key_is_encryption_key);
  const CodeSet listed(leaf.capabilities.extensions);
  MLS_TRY(check_extensions(key_package.extensions, listed, kInPackage));
  if (const Extension* last_resort = find_extension(key_package.extensions, kExtensionLastResort)) {
    MLS_TRY(decode_last_resort(last_resort->extension_data));
  }
  return check_leaf(leaf, listed, now_seconds);
}

// A signature check costs some 100 us; below this many per thread, waking
// the pool costs more than it saves.
constexpr std::size_t kMinKeyPackagesPerThread = 2;

}  // namespace

Status check_key_package_fields(const KeyPackage& key_package, std::uint64_t now_seconds) {
  MLS_TRY(check_suite_and_sizes(key_package));
  return check_contents(key_package, now_seconds);
}

// The signatures come before the contents: they cover every byte of the
// KeyPackage, so whatever is not the signer's own work is refused before any
// list in it is looked at.
Status validate_key_package(const KeyPackage& key_package, std::uint64_t now_seconds) {
  MLS_TRY(check_suite_and_sizes(key_package));
  MLS_TRY(check_signatures(key_package));
  return check_contents(key_package, now_seconds);
}

std::vector<Result<VerifiedKeyPackage>> verify_key_packages(std::vector<KeyPackage> key_packages,
                                                            std::uint64_t now_seconds) {
  std::vector<Status> checked(key_packages.size());
  for (std::size_t i = 0; i < key_packages.size(); ++i) checked[i] = check_suite_and_sizes(key_packages[i]);
  parallel_for(key_packages.size(), kMinKeyPackagesPerThread, [&](std::size_t i) {
    if (checked[i].ok()) checked[i] = check_signatures(key_packages[i]);
  });
  std::vector<Result<VerifiedKeyPackage>> out;
  out.reserve(key_packages.size());
  for (std::size_t i = 0; i < key_packages.size(); ++i) {
    if (checked[i].ok()) checked[i] = check_contents(key_packages[i], now_seconds);
    if (checked[i].ok()) {
      out.emplace_back(VerifiedKeyPackage(std::move(key_packages[i])));
    } else {
      out.emplace_back(checked[i].error());
    }
  }
  return out;
}

Result<VerifiedKeyPackage> verify_key_package(KeyPackage key_package, std::uint64_t now_seconds) {
  std::vector<KeyPackage> one;
  one.push_back(std::move(key_package));
  return std::move(verify_key_packages(std::move(one), now_seconds).front());
}

}  // namespace mls::keypackage
