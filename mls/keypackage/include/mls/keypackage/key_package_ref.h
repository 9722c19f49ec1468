#pragma once

#include "mls/common/bytes.h"
#include "mls/messages/key_package.h"

namespace mls::keypackage {

// KeyPackageRef: RefHash("MLS 1.0 KeyPackage Reference", KeyPackage encoding)
// (RFC 9420 section 5.2). Our codec is canonical, so re-encoding a decoded
// KeyPackage gives the bytes that were received.
Bytes key_package_ref(const KeyPackage& key_package);

}  // namespace mls::keypackage
