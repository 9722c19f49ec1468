#pragma once

// The device's signature public key as computed from its private key,
// remembered from one request to the next by the request loop, so that a
// signature does not first compute the public key again (a scalar
// multiplication, as costly as the signature). The state carries a public
// key too, but it is taken only once it equals the computed one: Ed25519
// hashes the public key into every signature, and two signatures of one
// message under different public keys give the private key away.
//
// Only the SHA-256 of the last private key and its public key are kept;
// neither tells anything of the private key.

#include "mls/common/bytes.h"
#include "mls/common/secret.h"

namespace engine {

class KnownSigner {
 public:
  // Whether `public_key` is the one of `private_key`: compared with the
  // remembered key when the private key is the last one seen, else
  // computed, compared and remembered.
  bool matches(const mls::Secret& private_key, mls::BytesView public_key);

 private:
  mls::Bytes private_digest_;
  mls::Bytes public_key_;
};

}  // namespace engine
