#include "mls/crypto/openssl_util.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "mls/crypto/suite.h"

namespace mls::crypto::detail {

const EVP_MD* sha256() {
  static const std::unique_ptr<EVP_MD, Deleter<&EVP_MD_free>> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  return md.get();
}

EVP_MAC* hmac() {
  static const std::unique_ptr<EVP_MAC, Deleter<&EVP_MAC_free>> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  return mac.get();
}

const EVP_CIPHER* aes_128_gcm() {
  static const std::unique_ptr<EVP_CIPHER, Deleter<&EVP_CIPHER_free>> cipher(
      EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr));
  return cipher.get();
}

bool Hmac::init(BytesView key) {
  if (hmac() == nullptr) return false;
  ctx_.reset(EVP_MAC_CTX_new(hmac()));
  if (!ctx_) return false;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  // An empty key is valid HMAC input (it is padded with zeros like any short key).
  return EVP_MAC_init(ctx_.get(), data_or_empty(key), key.size(), params) == 1;
}

bool Hmac::update(BytesView data) {
  return ctx_ && (data.empty() || EVP_MAC_update(ctx_.get(), data.data(), data.size()) == 1);
}

bool Hmac::finish(std::uint8_t* out) {
  std::size_t written = 0;
  return ctx_ && EVP_MAC_final(ctx_.get(), out, &written, kHashSize) == 1 && written == kHashSize;
}

PkeyPtr import_private_key(int type, BytesView raw) {
  return PkeyPtr(EVP_PKEY_new_raw_private_key(type, nullptr, raw.data(), raw.size()));
}

PkeyPtr import_public_key(int type, BytesView raw) {
  return PkeyPtr(EVP_PKEY_new_raw_public_key(type, nullptr, raw.data(), raw.size()));
}

Bytes raw_public_key(const EVP_PKEY* key) {
  Bytes out(32);
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != out.size()) return {};
  return out;
}

}  // namespace mls::crypto::detail
