#pragma once

// The private half of our own KeyPackages, kept in the Store until a Welcome
// uses them. One record per KeyPackage, under "kp" followed by its
// KeyPackageRef. The value is versioned:
//
//   uint8 format = 1
//   uint8 flags            bit 0: last resort; other bits zero
//   opaque init_priv[32]
//   opaque encryption_priv[32]
//   KeyPackage key_package (the rest of the record)

#include <optional>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/common/store.h"
#include "mls/messages/key_package.h"

namespace mls::keypackage {

struct HeldKeyPackage {
  KeyPackage key_package;
  Secret init_private_key;
  Secret encryption_private_key;
  bool last_resort = false;
};

Bytes key_package_record_key(BytesView key_package_ref);

// Fails when a private key is not 32 bytes.
Result<Secret> encode_held_key_package(const HeldKeyPackage& held);
Result<HeldKeyPackage> decode_held_key_package(BytesView record);

// Writes `held` under the ref of its KeyPackage, replacing any earlier record.
Status keep_key_package(Store& store, const HeldKeyPackage& held);

// Absent when the Store has no record for `key_package_ref`; fails when the
// record is malformed or holds another KeyPackage.
Result<std::optional<HeldKeyPackage>> find_key_package(const Store& store, BytesView key_package_ref);

void forget_key_package(Store& store, BytesView key_package_ref);

}  // namespace mls::keypackage
