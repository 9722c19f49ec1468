#pragma once

// Fixed test keys for forging Welcomes: anyone who holds a device's public
// key package can address a Welcome to it, so everything in a Welcome past
// the encryption is an attacker's choice. The keys are derived from
// constants, so seeds made by the generator fit every fuzzing process.

#include <cstdint>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"
#include "mls/common/store.h"
#include "mls/crypto/suite.h"
#include "mls/messages/group_info.h"
#include "mls/messages/key_package.h"
#include "mls/messages/welcome.h"

namespace engine::fuzz {

struct ForgeKeys {
  mls::crypto::SignatureKeyPair forger;  // signs the forged GroupInfos
  mls::crypto::SignatureKeyPair joiner;
  mls::crypto::HpkeKeyPair init;
  mls::crypto::HpkeKeyPair leaf;
  mls::KeyPackage key_package;  // the joiner's, last resort
  mls::Secret joiner_secret;
  mls::Secret path_secret;
};

const ForgeKeys& forge_keys();

// A store that holds the joiner's key package and its private keys.
mls::Store forge_join_store();

// Options of forge_welcome, as bits of one byte.
inline constexpr std::uint8_t kKeepTreeHash = 1;     // else the tree's own
inline constexpr std::uint8_t kKeepTag = 2;          // else the right confirmation tag
inline constexpr std::uint8_t kKeepSignature = 4;    // else the forger's signature
inline constexpr std::uint8_t kWithPathSecret = 8;   // a path secret for the joiner

// The Welcome that carries `info` to the joiner, made as its sender would,
// with the fix-ups that `options` does not turn off.
mls::Welcome forge_welcome(mls::GroupInfo info, std::uint8_t options);

}  // namespace engine::fuzz
