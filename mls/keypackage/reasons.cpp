/*
 * Gives each KeyPackageReason a fixed English message for refusals and test output. The switch has
 * no default, so a compiler that warns on unhandled enumerators flags any reason added without a
 * message. A value that matches no case gets a generic message instead of none.
 */
#include "mls/keypackage/reasons.h"

namespace mls {

// Returns static strings, so the caller need not free or copy them.
const char* describe(KeyPackageReason reason) {
  switch (reason) {
    case KeyPackageReason::version:
      return "unsupported protocol version";
    case KeyPackageReason::cipher_suite:
      return "unsupported cipher suite";
    case KeyPackageReason::init_key_size:
      return "init key of the wrong size";
    case KeyPackageReason::encryption_key_size:
      return "encryption key of the wrong size";
    case KeyPackageReason::signature_key_size:
      return "signature key of the wrong size";
    case KeyPackageReason::package_signature:
      return "key package signature does not verify";
    case KeyPackageReason::leaf_signature:
      return "leaf node signature does not verify";
    case KeyPackageReason::init_key_is_encryption_key:
      return "init key equals the encryption key";
    case KeyPackageReason::repeated_package_extension:
      return "repeated extension in the key package";
    case KeyPackageReason::unlisted_package_extension:
      return "key package extension not listed in capabilities";
    case KeyPackageReason::repeated_leaf_extension:
      return "repeated extension in the leaf node";
    case KeyPackageReason::unlisted_leaf_extension:
      return "leaf node extension not listed in capabilities";
    case KeyPackageReason::leaf_source:
      return "leaf node source is not key_package";
    case KeyPackageReason::lifetime:
      return "outside the leaf's lifetime";
    case KeyPackageReason::lacks_version:
      return "capabilities lack mls10";
    case KeyPackageReason::lacks_cipher_suite:
      return "capabilities lack the cipher suite";
    case KeyPackageReason::lacks_credential_type:
      return "capabilities lack the leaf's credential type";
    case KeyPackageReason::credential_not_basic:
      return "only basic credentials are supported";
    case KeyPackageReason::key_pair_mismatch:
      return "signature key pair does not match";
  }
  // Reached only by a value matching no enumerator, such as one made by casting an integer.
  return "unknown reason";
}

}  // namespace mls
