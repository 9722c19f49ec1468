/*
 * Seals and opens the sender data of a PrivateMessage. Both directions check the secret's length,
 * then derive the key and nonce from the secret and the content ciphertext. The content must
 * therefore be sealed first, and any change to that ciphertext breaks the sender data too. The
 * encoded AAD is authenticated alongside.
 */
#include "sender_data.h"

#include "mls/crypto/suite.h"
#include "reasons.h"
#include "mls/schedule/message_keys.h"

namespace mls::framing {

Result<Bytes> seal_sender_data(BytesView sender_data_secret, const SenderDataAAD& aad, const SenderData& data,
                               BytesView content_ciphertext) {
  if (sender_data_secret.size() != crypto::kHashSize) return fail(FramingReason::sender_data_secret_size);
  const auto keys = schedule::derive_sender_data_keys(sender_data_secret, content_ciphertext);
  return crypto::aead_seal(keys.key.view(), keys.nonce.view(), encode(aad), encode(data));
}

Result<SenderData> open_sender_data(BytesView sender_data_secret, const SenderDataAAD& aad,
                                    BytesView encrypted_sender_data, BytesView content_ciphertext) {
  if (sender_data_secret.size() != crypto::kHashSize) return fail(FramingReason::sender_data_secret_size);
  const auto keys = schedule::derive_sender_data_keys(sender_data_secret, content_ciphertext);
  auto plain = crypto::aead_open(keys.key.view(), keys.nonce.view(), encode(aad), encrypted_sender_data);
  // Every AEAD failure, whether from a wrong key, a wrong AAD or tampered bytes, gives this same
  // reason.
  if (!plain) return fail(FramingReason::sender_data_undecryptable);
  // Errors from decoding the plaintext pass through with their own reasons.
  return decode_sender_data(*plain);
}

}  // namespace mls::framing
