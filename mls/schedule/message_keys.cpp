/*
 * Derives the per-message sender data key and nonce from a ciphertext sample, and applies the
 * reuse guard to a content nonce without altering the original.
 */
#include "mls/schedule/message_keys.h"

#include <algorithm>

#include "mls/crypto/suite.h"

namespace mls::schedule {

Secret apply_reuse_guard(const Secret& nonce, const ReuseGuard& guard) {
  Secret guarded = nonce.clone();
  // At most four bytes are XORed, so a nonce shorter than the guard is only partly changed.
  const std::size_t n = std::min(guard.size(), guarded.size());
  for (std::size_t i = 0; i < n; ++i) guarded.data()[i] ^= guard[i];
  return guarded;
}

KeyAndNonce derive_sender_data_keys(BytesView sender_data_secret, BytesView ciphertext) {
  // An empty ciphertext gives an empty sample and still yields a key and nonce.
  const BytesView sample = ciphertext.first(std::min(ciphertext.size(), crypto::kHashSize));
  return {
      crypto::expand_with_label(sender_data_secret, "key", sample, crypto::kAeadKeySize),
      crypto::expand_with_label(sender_data_secret, "nonce", sample, crypto::kAeadNonceSize),
  };
}

}  // namespace mls::schedule
