/*
 * Checks a claimed public key against a private key, caching one private-key hash and the public
 * key derived from it, so repeat checks skip the derivation.
 */
#include "src/lib/known_signer.h"

#include <openssl/crypto.h>

#include "mls/crypto/suite.h"

namespace engine {

bool KnownSigner::matches(const mls::Secret& private_key, mls::BytesView public_key) {
  mls::Bytes digest = mls::crypto::hash(private_key.view());
  const bool known = digest.size() == private_digest_.size() &&
                     CRYPTO_memcmp(digest.data(), private_digest_.data(), digest.size()) == 0;
  if (!known) {
    auto computed = mls::crypto::signature_public_key(private_key.view());
    if (!computed.ok()) return false;
    // Replaced only after derivation succeeds, so a failing key leaves the old entry.
    private_digest_ = std::move(digest);
    public_key_ = std::move(*computed);
  }
  return mls::equal(public_key_, public_key);
}

}  // namespace engine
