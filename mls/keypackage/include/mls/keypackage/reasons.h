/*
 * Declares the reasons a KeyPackage is refused or cannot be built, maps every one of them to
 * ErrorFamily::key_package, and has describe give each its text.
 */
#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why a KeyPackage was refused or could not be built.
enum class KeyPackageReason : std::uint16_t {
  // Numbered from 0 in declaration order as uint16, so inserting or reordering a value changes the
  // number of every value after it.
  version,
  cipher_suite,
  init_key_size,
  encryption_key_size,
  signature_key_size,
  package_signature,
  leaf_signature,
  init_key_is_encryption_key,
  repeated_package_extension,
  unlisted_package_extension,
  repeated_leaf_extension,
  unlisted_leaf_extension,
  leaf_source,
  lifetime,
  lacks_version,
  lacks_cipher_suite,
  lacks_credential_type,
  credential_not_basic,
  key_pair_mismatch,
};
constexpr ErrorFamily family_of(KeyPackageReason) { return ErrorFamily::key_package; }
const char* describe(KeyPackageReason reason);

}  // namespace mls
