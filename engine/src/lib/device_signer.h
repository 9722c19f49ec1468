#pragma once

// The device's signature key pair as the group layer takes it.

#include "engine/src/lib/private_state.h"
#include "mls/group/group.h"

namespace engine {

// Its own copy of the private key, wiped when the signer is dropped.
mls::group::Signer signer_of(const PrivateState& state);

}  // namespace engine
