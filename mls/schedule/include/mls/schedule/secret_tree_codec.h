#pragma once

// Storage form of a SecretTree, so an epoch's message keys survive a restart.
// The record holds key material, hence it is returned as a Secret.
//
// Layout (version 1), integers big-endian, counts as MLS varints, every list
// in strictly increasing index order:
//   u8 version, u32 leaf_count, u32 max_behind, u32 max_ahead,
//   count, { u32 node, secret[Nh] }*,
//   count, { u32 leaf, ratchet handshake, ratchet application }*
//   ratchet = u32 next_generation, secret[Nh], count, { u32 generation, key[Nk], nonce[Nn] }*

#include <cstdint>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/schedule/secret_tree.h"

namespace mls::schedule {

inline constexpr std::uint8_t kSecretTreeRecordVersion = 1;

Secret encode_secret_tree(const SecretTree& tree);

// Strict: any unknown version, bad size, unordered entry, inconsistent state
// or trailing byte fails.
Result<SecretTree> decode_secret_tree(BytesView record);

}  // namespace mls::schedule
