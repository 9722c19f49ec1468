// Ed25519 (RFC 8032) with the 32-byte seed as the private key.

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "mls/crypto/suite.h"
#include "openssl_util.h"
#include "reasons.h"

namespace mls::crypto {

namespace {

// Moves ownership into a shared pointer to const, so copies of a key share one prepared context;
// the deleter casts const away because EVP_MD_CTX_free takes a non-const pointer.
std::shared_ptr<const EVP_MD_CTX> share(detail::MdCtxPtr ctx) {
  return std::shared_ptr<const EVP_MD_CTX>(ctx.release(),
                                           [](const EVP_MD_CTX* p) { EVP_MD_CTX_free(const_cast<EVP_MD_CTX*>(p)); });
}

// A fresh context for one signature or check, copied from the prepared one:
// the copy shares its algorithm and key, so nothing is looked up again.
detail::MdCtxPtr copy_of(const EVP_MD_CTX& prepared) {
  // Null when allocation or the copy fails; callers turn that into library_failed or false.
  detail::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_MD_CTX_copy_ex(ctx.get(), &prepared) != 1) return nullptr;
  return ctx;
}

}  // namespace

// Size is checked before OpenSSL sees the key. OpenSSL then computes the public key from the seed.
Result<SigningKey> SigningKey::import(BytesView private_key) {
  if (private_key.size() != kSignaturePrivateSize) return fail(CryptoReason::wrong_size);
  detail::ErrorScope errors;
  const auto key = detail::import_private_key(private_key);
  if (!key) return fail(CryptoReason::key_import_failed);
  // raw_public_key gives an empty result on failure, which this size check catches.
  Bytes public_key = detail::raw_public_key(key.get());
  if (public_key.size() != kSignaturePublicSize) return fail(CryptoReason::library_failed);
  return prepare(key.get(), std::move(public_key));
}

// The public key is kept exactly as given; OpenSSL does not recompute it from the seed.
Result<SigningKey> SigningKey::import_pair(BytesView private_key, BytesView public_key) {
  if (private_key.size() != kSignaturePrivateSize || public_key.size() != kSignaturePublicSize) {
    return fail(CryptoReason::wrong_size);
  }
  detail::ErrorScope errors;
  const auto key = detail::import_key_pair(private_key, public_key);
  if (!key) return fail(CryptoReason::key_import_failed);
  return prepare(key.get(), Bytes(public_key.begin(), public_key.end()));
}

// Only the initialized context and the public key bytes are kept; the caller's key handle is freed
// when import returns. No digest is named, because Ed25519 signs the message itself.
Result<SigningKey> SigningKey::prepare(EVP_PKEY* key, Bytes public_key) {
  detail::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) {
    return fail(CryptoReason::library_failed);
  }
  return SigningKey(share(std::move(ctx)), std::move(public_key));
}

// Each signature works on a copy, so the shared prepared context is never changed and the key can
// sign again and again.
Result<Bytes> SigningKey::sign(BytesView message) const {
  detail::ErrorScope errors;
  const auto ctx = copy_of(*prepared_);
  if (!ctx) return fail(CryptoReason::library_failed);
  // length goes in as the buffer size and comes back as the bytes written; anything but 64 is a
  // failure.
  Bytes signature(kSignatureSize);
  std::size_t length = signature.size();
  if (EVP_DigestSign(ctx.get(), signature.data(), &length, detail::data_or_empty(message), message.size()) != 1 ||
      length != kSignatureSize) {
    return fail(CryptoReason::library_failed);
  }
  return signature;
}

// A failed context allocation is also reported as key_import_failed.
Result<VerificationKey> VerificationKey::import(BytesView public_key) {
  if (public_key.size() != kSignaturePublicSize) return fail(CryptoReason::wrong_size);
  detail::ErrorScope errors;
  const auto key = detail::import_public_key(public_key);
  detail::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return fail(CryptoReason::key_import_failed);
  }
  return VerificationKey(share(std::move(ctx)));
}

bool VerificationKey::verify(BytesView message, BytesView signature) const {
  // A wrong-size signature is refused before any context is copied.
  if (signature.size() != kSignatureSize) return false;
  detail::ErrorScope errors;
  const auto ctx = copy_of(*prepared_);
  // OpenSSL refuses public keys that do not decode and a non-canonical S.
  return ctx && EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), detail::data_or_empty(message),
                                 message.size()) == 1;
}

// The seed comes from OpenSSL's private random generator straight into a Secret; its public key is
// then derived the same way as for any imported seed.
Result<SignatureKeyPair> generate_signature_key_pair() {
  Secret seed(kSignaturePrivateSize);
  if (RAND_priv_bytes(seed.data(), static_cast<int>(seed.size())) != 1) return fail(CryptoReason::random_failed);
  auto public_key = signature_public_key(seed.view());
  MLS_TRY(public_key);
  return SignatureKeyPair{std::move(seed), std::move(*public_key)};
}

// Same steps as SigningKey::import, but without building a signing context.
Result<Bytes> signature_public_key(BytesView private_key) {
  if (private_key.size() != kSignaturePrivateSize) return fail(CryptoReason::wrong_size);
  detail::ErrorScope errors;
  const auto key = detail::import_private_key(private_key);
  if (!key) return fail(CryptoReason::key_import_failed);
  Bytes public_key = detail::raw_public_key(key.get());
  if (public_key.size() != kSignaturePublicSize) return fail(CryptoReason::library_failed);
  return public_key;
}

// Imports and prepares the key on every call; SigningKey avoids that cost for repeated signing.
Result<Bytes> sign(BytesView private_key, BytesView message) {
  auto key = SigningKey::import(private_key);
  MLS_TRY(key);
  return key->sign(message);
}

// Returns false for every failure, whether a size is wrong, the key is refused or the signature
// does not match, and gives no reason.
bool verify(BytesView public_key, BytesView message, BytesView signature) {
  if (public_key.size() != kSignaturePublicSize || signature.size() != kSignatureSize) return false;
  detail::ErrorScope errors;
  // One check: made ready in place rather than prepared and copied.
  const auto key = detail::import_public_key(public_key);
  const detail::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), detail::data_or_empty(message),
                          message.size()) == 1;
}

}  // namespace mls::crypto
