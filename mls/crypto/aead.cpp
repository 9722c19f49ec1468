// AES-128-GCM with the 16-byte tag appended to the ciphertext.

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <span>

#include "openssl_util.h"
#include "reasons.h"
#include "mls/crypto/suite.h"

namespace mls::crypto {

namespace {

// Lengths up to this bound still fit in an int after the tag is added, so none of the casts to int
// for OpenSSL below can wrap.
constexpr std::size_t kMaxLength = static_cast<std::size_t>(INT_MAX) - kAeadTagSize;

// Checks sizes only; the length limit applies to the plaintext on seal and to the whole ciphertext
// with its tag on open.
Status check_sizes(BytesView key, BytesView nonce, BytesView aad, std::size_t text_size) {
  if (key.size() != kAeadKeySize) return fail(CryptoReason::wrong_size);
  if (nonce.size() != kAeadNonceSize) return fail(CryptoReason::wrong_size);
  if (aad.size() > kMaxLength || text_size > kMaxLength) return fail(CryptoReason::too_long);
  return {};
}

}  // namespace

// The result is the GCM ciphertext, the same length as the plaintext, followed by the tag.
Result<Bytes> aead_seal(BytesView key, BytesView nonce, BytesView aad, BytesView plaintext) {
  MLS_TRY(check_sizes(key, nonce, aad, plaintext.size()));
  detail::ErrorScope errors;
  detail::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  const EVP_CIPHER* cipher = detail::aes_128_gcm();
  if (!ctx || cipher == nullptr || EVP_EncryptInit_ex2(ctx.get(), cipher, key.data(), nonce.data(), nullptr) != 1) {
    return fail(CryptoReason::library_failed);
  }
  int length = 0;
  // AAD is fed through an update with no output buffer; an empty AAD skips the call.
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) {
    return fail(CryptoReason::library_failed);
  }
  // For example, a 1024-byte plaintext gives 1040 bytes, with the tag at offsets 1024 to 1039.
  Bytes out(plaintext.size() + kAeadTagSize);
  if (!plaintext.empty() &&
      (EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
       static_cast<std::size_t>(length) != plaintext.size())) {
    return fail(CryptoReason::library_failed);
  }
  std::array<std::uint8_t, 16> unused{};
  // GCM emits no bytes at Final, so any nonzero length counts as a library failure; the tag is
  // then written straight into the tail of out.
  if (EVP_EncryptFinal_ex(ctx.get(), unused.data(), &length) != 1 || length != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kAeadTagSize),
                          out.data() + plaintext.size()) != 1) {
    return fail(CryptoReason::library_failed);
  }
  return out;
}

namespace {

// Decrypts into `out` (the ciphertext's size less the tag). Unauthenticated
// plaintext never leaves here: `out` is wiped unless the tag checks out.
Status open_into(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext, std::span<std::uint8_t> out) {
  // body excludes the tag. Callers size out as ciphertext.size() - kAeadTagSize, which check_open
  // has already shown cannot underflow.
  const std::size_t body = out.size();
  detail::ErrorScope errors;
  detail::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  const EVP_CIPHER* cipher = detail::aes_128_gcm();
  if (!ctx || cipher == nullptr || EVP_DecryptInit_ex2(ctx.get(), cipher, key.data(), nonce.data(), nullptr) != 1) {
    return fail(CryptoReason::library_failed);
  }
  int length = 0;
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) {
    return fail(CryptoReason::library_failed);
  }
  const auto discard = [&out](CryptoReason why) -> Status {
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    return fail(why);
  };
  // Only the first body bytes of the ciphertext are decrypted; the trailing kAeadTagSize bytes are
  // the tag.
  if (body > 0 && (EVP_DecryptUpdate(ctx.get(), out.data(), &length, ciphertext.data(), static_cast<int>(body)) != 1 ||
                   static_cast<std::size_t>(length) != body)) {
    return discard(CryptoReason::library_failed);
  }
  std::array<std::uint8_t, kAeadTagSize> tag{};
  std::copy_n(ciphertext.data() + body, kAeadTagSize, tag.data());
  // The expected tag has to be set before Final, because Final is where it is checked.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
    return discard(CryptoReason::library_failed);
  }
  // OpenSSL compares the tag in constant time (CRYPTO_memcmp) inside Final.
  std::array<std::uint8_t, 16> unused{};
  // A failed Final means the tag did not match, so the already decrypted bytes are wiped before
  // the error is returned.
  if (EVP_DecryptFinal_ex(ctx.get(), unused.data(), &length) != 1) return discard(CryptoReason::tag_mismatch);
  return {};
}

Status check_open(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext) {
  MLS_TRY(check_sizes(key, nonce, aad, ciphertext.size()));
  // A ciphertext shorter than the tag cannot hold one; one of exactly the tag's size opens to an
  // empty plaintext.
  if (ciphertext.size() < kAeadTagSize) return fail(CryptoReason::ciphertext_too_short);
  return {};
}

}  // namespace

Result<Bytes> aead_open(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext) {
  MLS_TRY(check_open(key, nonce, aad, ciphertext));
  Bytes out(ciphertext.size() - kAeadTagSize);
  MLS_TRY(open_into(key, nonce, aad, ciphertext, out));
  return out;
}

// Runs the same checks and decryption as aead_open, but the plaintext lands in a Secret, the
// wiping buffer used for key material.
Result<Secret> aead_open_secret(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext) {
  MLS_TRY(check_open(key, nonce, aad, ciphertext));
  Secret out(ciphertext.size() - kAeadTagSize);
  MLS_TRY(open_into(key, nonce, aad, ciphertext, std::span<std::uint8_t>(out.data(), out.size())));
  return out;
}

}  // namespace mls::crypto
