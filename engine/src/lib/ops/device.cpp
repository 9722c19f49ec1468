#include "engine/src/lib/ops/device.h"

#include "engine/src/lib/base64.h"
#include "engine/src/lib/errors.h"
#include "engine/src/lib/request.h"
#include "mls/crypto/suite.h"

namespace engine {

Outcome<PrivateState> new_device(std::string_view identity) {
  if (identity.empty() || identity.size() > kMaxIdentityBytes) return Failure{text::kInvalidDeviceIdentity};
  ENGINE_MLS(keys, mls::crypto::generate_signature_key_pair());
  PrivateState state;
  state.version = kStateVersion;
  state.credential.credential_type = CredentialType{};
  state.credential.content = mls::Bytes(identity.begin(), identity.end());
  state.credential.signature_key = keys.public_key;
  state.signer = SigningKeyPair{std::move(keys.private_key), std::move(keys.public_key), SignatureScheme::ed25519};
  return state;
}

Outcome<Json> device_new_result(const PrivateState& state) {
  return Json::object({{"signature_key", base64_encode(state.signer.public_key)}});
}

}  // namespace engine
