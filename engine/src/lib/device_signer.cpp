/*
 * Builds a group-layer signer from a cloned private key, marked checked only when `known` confirms
 * the pair.
 */
#include "src/lib/device_signer.h"

namespace engine {

mls::group::Signer signer_of(const PrivateState& state, KnownSigner* known) {
  const bool checked = known != nullptr && known->matches(state.signer.private_key, state.signer.public_key);
  return mls::group::Signer{state.signer.private_key.clone(), state.signer.public_key, checked};
}

}  // namespace engine
