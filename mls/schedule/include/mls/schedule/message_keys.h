#pragma once

// Keys and nonces that protect a single message: the sender data key from a
// ciphertext sample (RFC 9420 section 6.3.2) and the reuse guard applied to a
// content nonce (section 6.3.1).

#include <array>
#include <cstdint>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"

namespace mls::schedule {

struct KeyAndNonce {
  Secret key;
  Secret nonce;
};

using ReuseGuard = std::array<std::uint8_t, 4>;

// The nonce with the guard XORed into its first four bytes.
Secret apply_reuse_guard(const Secret& nonce, const ReuseGuard& guard);

// Key and nonce for SenderData, from the first Nh bytes of the content
// ciphertext (all of it when shorter).
KeyAndNonce derive_sender_data_keys(BytesView sender_data_secret, BytesView ciphertext);

}  // namespace mls::schedule
