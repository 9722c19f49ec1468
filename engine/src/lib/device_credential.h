#pragma once

// The device's credential as MLS carries it.

#include "src/lib/outcome.h"
#include "src/lib/private_state.h"
#include "mls/messages/credential.h"

namespace engine {

// Only basic credentials can be presented: "MLS operation rejected" for
// any other.
Outcome<mls::Credential> credential_of(const PrivateState& state);

}  // namespace engine
