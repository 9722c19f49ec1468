/*
 * The ref is ref_hash under the KeyPackage Reference label over the package's encoding.
 */
#include "mls/keypackage/key_package_ref.h"

#include "mls/crypto/suite.h"

namespace mls::keypackage {

Bytes key_package_ref(const KeyPackage& key_package) {
  return crypto::ref_hash("MLS 1.0 KeyPackage Reference", encode(key_package));
}

}  // namespace mls::keypackage
