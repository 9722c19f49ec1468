#pragma once

// How large a state may grow through what other devices send. Every request
// carries the whole state, so a state near the line limit makes the device
// unusable: every group and key package would be lost to one member's
// oversized commit or one stranger's oversized Welcome. Accepting someone
// else's commit or Welcome is therefore refused when the state would end up
// past three quarters of the line, which leaves 8 MB for the next request's
// own fields (a plaintext of up to 2,000,000 bytes, a Welcome or commit of a
// group of ten thousand, an approved roster of that size). The device's own
// operations are not limited: what they add is the caller's choice.

#include <cstddef>

#include "src/lib/private_state.h"
#include "mls/common/store.h"

namespace engine {

inline constexpr std::size_t kMaxStateAfterIncoming = 24'000'000;

// An upper bound on the JSON text of `state` once `store` is persisted into it.
std::size_t state_text_size(const PrivateState& state, const mls::Store& store);

// Whether that text stays within kMaxStateAfterIncoming.
bool fits_after_incoming(const PrivateState& state, const mls::Store& store);

// The largest ratchet tree (in wire bytes) that a Welcome may bring: the
// joined group's tree record alone takes that much, base64 encoded, on top of
// the state as it is.
std::size_t max_incoming_tree_size(const PrivateState& state, const mls::Store& store);

}  // namespace engine
