/*
 * Creates a new device's private state, reports its public signature key, and builds key packages
 * from that state. new_device checks the identity's length, generates a signature key pair and
 * fills both the credential and the signer from it. device_key_package builds a key package in the
 * request's store from the state's credential and key pair, tells the builder whether the
 * process's known signer matches that pair, and replies with the package in base64.
 */
#include "src/lib/ops/device.h"

#include "mls/crypto/suite.h"
#include "mls/keypackage/build.h"
#include "src/lib/clock.h"
#include "src/lib/device_credential.h"
#include "src/lib/errors.h"
#include "src/lib/request.h"

namespace engine {

Outcome<PrivateState> new_device(std::string_view identity) {
  // The identity must be 1 to 1024 bytes; an empty one fails as well.
  if (identity.empty() || identity.size() > kMaxIdentityBytes) return Failure::invalid_device_identity;
  ENGINE_MLS(keys, mls::crypto::generate_signature_key_pair());
  PrivateState state;
  state.version = kStateVersion;
  // A default CredentialType is the basic form with code 1.
  state.credential.credential_type = CredentialType{};
  state.credential.content = mls::Bytes(identity.begin(), identity.end());
  // The public key is copied into the credential here, before the next line moves it into the
  // signer.
  state.credential.signature_key = keys.public_key;
  state.signer = SigningKeyPair{std::move(keys.private_key), std::move(keys.public_key), SignatureScheme::ed25519};
  return state;
}

json::ObjectText device_new_result(const PrivateState& state) {
  // Only the public key goes into the reply; the private key stays in the state.
  return std::move(json::ObjectText().base64("signature_key", state.signer.public_key));
}

Outcome<json::ObjectText> device_key_package(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  const auto flag = request.member("last_resort");
  // Only a JSON `true` selects a last-resort package; an absent member, `false` or the string
  // "true" all give false.
  const bool last_resort = flag && flag->is_true();
  auto credential = credential_of(state);
  if (!credential.ok()) return credential.error();
  // True only when a known signer exists and matches this exact key pair; with no known signer the
  // builder is told false.
  const bool checked = platform.known_signer != nullptr &&
                       platform.known_signer->matches(state.signer.private_key, state.signer.public_key);
  ENGINE_MLS(key_package, mls::keypackage::build_key_package(platform.store, state.signer.private_key.view(),
                                                             state.signer.public_key, *credential, last_resort,
                                                             now_seconds(), checked));
  return std::move(json::ObjectText().base64("key_package", mls::encode(key_package)));
}

}  // namespace engine
