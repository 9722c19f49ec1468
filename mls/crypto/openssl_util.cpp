#include "openssl_util.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include <cstring>

#include "mls/common/wipe.h"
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

// A key context of the type with no operation set: a duplicate takes a key
// from raw bytes without looking the key manager up.
PkeyCtxPtr make_key_template(const char* name) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  return ctx;
}

const EVP_PKEY_CTX* ed25519_template() {
  static const PkeyCtxPtr ed25519 = make_key_template("ED25519");
  return ed25519.get();
}

PkeyPtr import_key(int selection, BytesView private_raw, BytesView public_raw) {
  const EVP_PKEY_CTX* key_type = ed25519_template();
  if (key_type == nullptr) return nullptr;
  // EVP_PKEY_CTX_dup only reads its argument; it is not declared const.
  const PkeyCtxPtr ctx(EVP_PKEY_CTX_dup(const_cast<EVP_PKEY_CTX*>(key_type)));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  RawKeyParams params(private_raw, public_raw);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, selection, params.list) != 1) return nullptr;
  return PkeyPtr(key);
}

}  // namespace

RawKeyParams::RawKeyParams(BytesView private_raw, BytesView public_raw) : list{} {
  std::size_t n = 0;
  // OSSL_PARAM takes non-const pointers; an import only reads through them.
  if (!private_raw.empty()) {
    list[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY,
                                                  const_cast<std::uint8_t*>(private_raw.data()), private_raw.size());
  }
  if (!public_raw.empty()) {
    list[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(public_raw.data()),
                                                  public_raw.size());
  }
  list[n] = OSSL_PARAM_construct_end();
}

// HMAC (RFC 2104) over SHA-256 contexts of our own: an EVP_MAC context
// costs a lookup and several allocations per use, about twice the hashing.
// The key schedule and the secret tree take dozens of HMACs per message.
bool Hmac::init(BytesView key) {
  const EVP_MD* md = sha256();
  if (md == nullptr) return false;
  if (!ctx_) ctx_.reset(EVP_MD_CTX_new());
  if (!ctx_) return false;
  Secret block(kHmacBlockSize);  // the key, zero-padded; hashed first when longer than a block
  if (key.size() > kHmacBlockSize) {
    unsigned int length = 0;
    if (EVP_Digest(key.data(), key.size(), block.data(), &length, md, nullptr) != 1) return false;
  } else if (!key.empty()) {
    std::memcpy(block.data(), key.data(), key.size());
  }
  for (std::size_t i = 0; i < kHmacBlockSize; ++i) block.data()[i] ^= 0x36;
  if (EVP_DigestInit_ex2(ctx_.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx_.get(), block.data(), kHmacBlockSize) != 1) {
    return false;
  }
  for (std::size_t i = 0; i < kHmacBlockSize; ++i) block.data()[i] ^= 0x36 ^ 0x5c;
  outer_pad_ = std::move(block);
  return true;
}

bool Hmac::update(BytesView data) {
  return ctx_ && (data.empty() || EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) == 1);
}

bool Hmac::finish(std::uint8_t* out) {
  if (!ctx_ || outer_pad_.size() != kHmacBlockSize) return false;
  std::uint8_t inner[kHashSize];
  unsigned int inner_length = 0;
  unsigned int length = 0;
  const bool ok = EVP_DigestFinal_ex(ctx_.get(), inner, &inner_length) == 1 && inner_length == kHashSize &&
                  EVP_DigestInit_ex2(ctx_.get(), sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx_.get(), outer_pad_.data(), kHmacBlockSize) == 1 &&
                  EVP_DigestUpdate(ctx_.get(), inner, kHashSize) == 1 &&
                  EVP_DigestFinal_ex(ctx_.get(), out, &length) == 1 && length == kHashSize;
  wipe_bytes(inner, sizeof inner);
  return ok;
}

PkeyPtr import_private_key(BytesView raw) {
  if (raw.empty()) return nullptr;
  return import_key(EVP_PKEY_KEYPAIR, raw, {});
}

PkeyPtr import_key_pair(BytesView private_raw, BytesView public_raw) {
  if (private_raw.empty() || public_raw.empty()) return nullptr;
  return import_key(EVP_PKEY_KEYPAIR, private_raw, public_raw);
}

PkeyPtr import_public_key(BytesView raw) {
  if (raw.empty()) return nullptr;
  return import_key(EVP_PKEY_PUBLIC_KEY, {}, raw);
}

Bytes raw_public_key(const EVP_PKEY* key) {
  Bytes out(32);
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != out.size()) return {};
  return out;
}

}  // namespace mls::crypto::detail
