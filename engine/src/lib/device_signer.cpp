#include "engine/src/lib/device_signer.h"

namespace engine {

mls::group::Signer signer_of(const PrivateState& state) {
  return mls::group::Signer{state.signer.private_key.clone(), state.signer.public_key};
}

}  // namespace engine
