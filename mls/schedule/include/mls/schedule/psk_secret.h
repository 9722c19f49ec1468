#pragma once

// Combining injected pre-shared keys into the psk_secret of an epoch
// (RFC 9420 section 8.4).

#include <span>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"

namespace mls::schedule {

// One injected PSK: its PreSharedKeyID as encoded on the wire, and its value.
struct PskInput {
  Bytes psk_id_encoded;
  Secret psk;
};

// Encoded PreSharedKeyID of an external PSK.
Bytes encode_external_psk_id(BytesView psk_id, BytesView psk_nonce);

// Chains the PSKs in the order given; all zeros when there are none. Fails
// only when there are more PSKs than a uint16 count can carry.
Result<Secret> derive_psk_secret(std::span<const PskInput> psks);

}  // namespace mls::schedule
