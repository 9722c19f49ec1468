#pragma once

// Validation of a KeyPackage on its own, before any group is involved
// (RFC 9420 sections 10.1 and 7.3). Checks that need the group (its
// GroupContext, required capabilities, the other members' keys and
// credential types) and credential validation belong to the caller.

#include <cstdint>
#include <vector>

#include "mls/common/result.h"
#include "mls/messages/key_package.h"

namespace mls::keypackage {

// Version mls10 and cipher suite 0x0001; key sizes of that suite; init key
// distinct from the leaf's encryption key; leaf source key_package with a
// lifetime that includes `now_seconds`; capabilities that list mls10, 0x0001
// and the leaf's credential type; every non-default extension of the leaf
// and of the package listed in the leaf's capabilities, none twice, a
// last_resort extension with empty data; both signatures. Unknown values in
// capabilities and unknown extensions are ignored.
Status validate_key_package(const KeyPackage& key_package, std::uint64_t now_seconds);

// Everything validate_key_package checks but the two signatures.
Status check_key_package_fields(const KeyPackage& key_package, std::uint64_t now_seconds);

// A KeyPackage that has passed validate_key_package. Only the functions
// below make one, so whoever takes it need not check its signatures again.
class VerifiedKeyPackage {
 public:
  const KeyPackage& get() const { return key_package_; }

 private:
  explicit VerifiedKeyPackage(KeyPackage key_package) : key_package_(std::move(key_package)) {}
  friend std::vector<Result<VerifiedKeyPackage>> verify_key_packages(std::vector<KeyPackage> key_packages,
                                                                     std::uint64_t now_seconds);
  KeyPackage key_package_;
};

// validate_key_package for each KeyPackage, the signature checks of all of
// them spread over the worker pool; result i belongs to key_packages[i].
std::vector<Result<VerifiedKeyPackage>> verify_key_packages(std::vector<KeyPackage> key_packages,
                                                            std::uint64_t now_seconds);
Result<VerifiedKeyPackage> verify_key_package(KeyPackage key_package, std::uint64_t now_seconds);

}  // namespace mls::keypackage
