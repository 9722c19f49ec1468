#pragma once

// The device's signature key pair as the group layer takes it.

#include "src/lib/known_signer.h"
#include "src/lib/private_state.h"
#include "mls/group/group.h"

namespace engine {

// Its own copy of the private key, wiped when the signer is dropped. With
// `known`, the public key is marked checked when it is the private key's.
mls::group::Signer signer_of(const PrivateState& state, KnownSigner* known = nullptr);

}  // namespace engine
