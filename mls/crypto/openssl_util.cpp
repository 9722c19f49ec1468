#include "mls/crypto/openssl_util.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "mls/crypto/suite.h"

namespace mls::crypto::detail {

const EVP_MD* sha256() {
  static const std::unique_ptr<EVP_MD, Deleter<&EVP_MD_free>> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  return md.get();
}

const EVP_CIPHER* aes_128_gcm() {
  static const std::unique_ptr<EVP_CIPHER, Deleter<&EVP_CIPHER_free>> cipher(
      EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr));
  return cipher.get();
}

namespace {

// HMAC with SHA-256 chosen and an empty key set: a duplicate has both, so
// the digest is not looked up again for every key.
MacCtxPtr make_hmac_template() {
  const std::unique_ptr<EVP_MAC, Deleter<&EVP_MAC_free>> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) return nullptr;
  MacCtxPtr ctx(EVP_MAC_CTX_new(mac.get()));
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  if (!ctx || EVP_MAC_init(ctx.get(), data_or_empty({}), 0, params) != 1) return nullptr;
  return ctx;
}

const EVP_MAC_CTX* hmac_template() {
  static const MacCtxPtr ctx = make_hmac_template();
  return ctx.get();
}

// A key context of the type with no operation set: a duplicate takes a key
// from raw bytes without looking the key manager up.
PkeyCtxPtr make_key_template(const char* name) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  return ctx;
}

const EVP_PKEY_CTX* key_template(KeyType type) {
  static const PkeyCtxPtr x25519 = make_key_template("X25519");
  static const PkeyCtxPtr ed25519 = make_key_template("ED25519");
  return type == KeyType::x25519 ? x25519.get() : ed25519.get();
}

PkeyPtr import_key(KeyType type, int selection, BytesView private_raw, BytesView public_raw) {
  const EVP_PKEY_CTX* key_type = key_template(type);
  if (key_type == nullptr) return nullptr;
  // EVP_PKEY_CTX_dup only reads its argument; it is not declared const.
  const PkeyCtxPtr ctx(EVP_PKEY_CTX_dup(const_cast<EVP_PKEY_CTX*>(key_type)));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  OSSL_PARAM params[3];
  std::size_t n = 0;
  // OSSL_PARAM takes non-const pointers; fromdata only reads through them.
  if (!private_raw.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY,
                                                    const_cast<std::uint8_t*>(private_raw.data()), private_raw.size());
  }
  if (!public_raw.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                                    const_cast<std::uint8_t*>(public_raw.data()), public_raw.size());
  }
  params[n] = OSSL_PARAM_construct_end();
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, selection, params) != 1) return nullptr;
  return PkeyPtr(key);
}

}  // namespace

bool Hmac::init(BytesView key) {
  const EVP_MAC_CTX* prepared = hmac_template();
  if (prepared == nullptr) return false;
  // EVP_MAC_CTX_dup only reads its argument; it is not declared const.
  ctx_.reset(EVP_MAC_CTX_dup(const_cast<EVP_MAC_CTX*>(prepared)));
  // An empty key is valid HMAC input (it is padded with zeros like any short key).
  return ctx_ && EVP_MAC_init(ctx_.get(), data_or_empty(key), key.size(), nullptr) == 1;
}

bool Hmac::update(BytesView data) {
  return ctx_ && (data.empty() || EVP_MAC_update(ctx_.get(), data.data(), data.size()) == 1);
}

bool Hmac::finish(std::uint8_t* out) {
  std::size_t written = 0;
  return ctx_ && EVP_MAC_final(ctx_.get(), out, &written, kHashSize) == 1 && written == kHashSize;
}

PkeyPtr import_private_key(KeyType type, BytesView raw) {
  if (raw.empty()) return nullptr;
  return import_key(type, EVP_PKEY_KEYPAIR, raw, {});
}

PkeyPtr import_key_pair(KeyType type, BytesView private_raw, BytesView public_raw) {
  if (private_raw.empty() || public_raw.empty()) return nullptr;
  return import_key(type, EVP_PKEY_KEYPAIR, private_raw, public_raw);
}

PkeyPtr import_public_key(KeyType type, BytesView raw) {
  if (raw.empty()) return nullptr;
  return import_key(type, EVP_PKEY_PUBLIC_KEY, {}, raw);
}

Bytes raw_public_key(const EVP_PKEY* key) {
  Bytes out(32);
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != out.size()) return {};
  return out;
}

}  // namespace mls::crypto::detail
