// HPKE base mode (RFC 9180): DHKEM(X25519, HKDF-SHA256) (kem 0x0020),
// HKDF-SHA256 (kdf 0x0001), AES-128-GCM (aead 0x0001); one message per
// context, so the nonce is always the base nonce.

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "hpke_internal.h"
#include "mls/crypto/suite.h"
#include "openssl_util.h"
#include "reasons.h"
#include "x25519.h"

namespace mls::crypto {

namespace {

using detail::append;
using detail::as_bytes;

constexpr std::array<std::uint8_t, 5> kKemSuiteId = {'K', 'E', 'M', 0x00, 0x20};
constexpr std::array<std::uint8_t, 10> kHpkeSuiteId = {'H', 'P', 'K', 'E', 0x00, 0x20, 0x00, 0x01, 0x00, 0x01};
constexpr std::string_view kVersionLabel = "HPKE-v1";
constexpr std::uint8_t kModeBase = 0x00;
constexpr std::size_t kNsecret = 32;

// LabeledExtract(salt, label, ikm) = Extract(salt, "HPKE-v1" | suite_id | label | ikm).
// The concatenation holds the input keying material, so it lives in a Secret.
Secret labeled_extract(BytesView suite_id, BytesView salt, std::string_view label, BytesView ikm) {
  Secret labeled_ikm(kVersionLabel.size() + suite_id.size() + label.size() + ikm.size());
  std::uint8_t* p = labeled_ikm.data();
  p = std::copy(kVersionLabel.begin(), kVersionLabel.end(), p);
  p = std::copy(suite_id.begin(), suite_id.end(), p);
  p = std::copy(label.begin(), label.end(), p);
  std::copy(ikm.begin(), ikm.end(), p);
  return extract(salt, labeled_ikm.view());
}

// LabeledExpand(prk, label, info, L) = Expand(prk, I2OSP(L, 2) | "HPKE-v1" | suite_id | label | info, L).
Secret labeled_expand(BytesView suite_id, BytesView prk, std::string_view label, BytesView info, std::size_t length) {
  Bytes labeled_info{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  append(labeled_info, as_bytes(kVersionLabel));
  append(labeled_info, suite_id);
  append(labeled_info, as_bytes(label));
  append(labeled_info, info);
  return expand(prk, labeled_info, length);
}

Secret extract_and_expand(BytesView dh, BytesView enc, BytesView recipient_public) {
  Bytes kem_context(enc.begin(), enc.end());
  append(kem_context, recipient_public);
  const Secret eae_prk = labeled_extract(kKemSuiteId, {}, "eae_prk", dh);
  return labeled_expand(kKemSuiteId, eae_prk.view(), "shared_secret", kem_context, kNsecret);
}

// KeySchedule<ROLE>(mode_base, shared_secret, info, psk = "", psk_id = ""),
// with the info given by its hash.
internal::HpkeContext key_schedule_hashed(Secret shared_secret, BytesView info_hash) {
  // Base mode has no PSK, so this hash of the empty psk_id is the same for
  // every context: computed once per process.
  static const Secret psk_id_hash = labeled_extract(kHpkeSuiteId, {}, "psk_id_hash", {});
  Bytes context{kModeBase};
  append(context, psk_id_hash.view());
  append(context, info_hash);
  const Secret secret = labeled_extract(kHpkeSuiteId, shared_secret.view(), "secret", {});
  internal::HpkeContext out;
  out.key = labeled_expand(kHpkeSuiteId, secret.view(), "key", context, kAeadKeySize);
  out.base_nonce = labeled_expand(kHpkeSuiteId, secret.view(), "base_nonce", context, kAeadNonceSize);
  out.shared_secret = std::move(shared_secret);
  return out;
}

internal::HpkeContext key_schedule(Secret shared_secret, BytesView info) {
  return key_schedule_hashed(std::move(shared_secret), internal::hpke_info_hash(info).view());
}

// An X25519 private key imported once: OpenSSL computes its public key on
// import, so each HPKE operation costs two scalar multiplications, not three.
struct X25519Private {
  detail::X25519Key key;
  Bytes public_key;
};

Result<X25519Private> import_x25519(BytesView private_key) {
  if (private_key.size() != kKemPrivateSize) return fail(CryptoReason::wrong_size);
  detail::ErrorScope errors;
  X25519Private out{detail::X25519Key::from_private(private_key), {}};
  if (!out.key) return fail(CryptoReason::key_import_failed);
  out.public_key = out.key.public_key();
  if (out.public_key.size() != kKemPublicSize) return fail(CryptoReason::library_failed);
  return out;
}

// The same with the public key known: one scalar multiplication fewer.
Result<X25519Private> import_x25519(BytesView private_key, BytesView public_key) {
  if (private_key.size() != kKemPrivateSize) return fail(CryptoReason::wrong_size);
  if (public_key.size() != kKemPublicSize) return fail(CryptoReason::wrong_size);
  detail::ErrorScope errors;
  X25519Private out{detail::X25519Key::from_key_pair(private_key, public_key),
                    Bytes(public_key.begin(), public_key.end())};
  if (!out.key) return fail(CryptoReason::key_import_failed);
  return out;
}

// DH(own, peer); refuses an all-zero output (RFC 9180 section 7.1.4). The
// peer is not validated beyond that: for X25519 OpenSSL's own check only asks
// whether the key has a public half, and a low-order peer gives all zeros.
Result<Secret> derive_dh(const detail::X25519Key& own, BytesView peer_public) {
  if (peer_public.size() != kKemPublicSize) return fail(CryptoReason::wrong_size);
  detail::ErrorScope errors;
  const auto peer = detail::X25519Key::from_public(peer_public);
  if (!peer) return fail(CryptoReason::key_import_failed);
  Secret dh(32);
  // OpenSSL itself refuses an all-zero result here; the check below keeps
  // the rule independent of the library version.
  if (!own.derive(peer, dh.data())) return fail(CryptoReason::public_key_refused);
  static constexpr std::array<std::uint8_t, 32> kZero{};
  if (CRYPTO_memcmp(dh.data(), kZero.data(), kZero.size()) == 0) return fail(CryptoReason::zero_shared_secret);
  return dh;
}

}  // namespace

namespace internal {

Secret hpke_info_hash(BytesView info) { return labeled_extract(kHpkeSuiteId, {}, "info_hash", info); }

Result<Secret> x25519(BytesView private_key, BytesView public_key) {
  auto own = import_x25519(private_key);
  MLS_TRY(own);
  return derive_dh(own->key, public_key);
}

Result<HpkeSenderSetup> setup_base_sender(BytesView recipient_public, BytesView ephemeral_private, BytesView info) {
  return setup_base_sender_hashed(recipient_public, ephemeral_private, hpke_info_hash(info).view());
}

Result<HpkeSenderSetup> setup_base_sender_hashed(BytesView recipient_public, BytesView ephemeral_private,
                                                 BytesView info_hash) {
  if (recipient_public.size() != kKemPublicSize) return fail(CryptoReason::wrong_size);
  auto ephemeral = import_x25519(ephemeral_private);
  MLS_TRY(ephemeral);
  auto dh = derive_dh(ephemeral->key, recipient_public);
  MLS_TRY(dh);
  Bytes enc = std::move(ephemeral->public_key);
  Secret shared_secret = extract_and_expand(dh->view(), enc, recipient_public);
  return HpkeSenderSetup{std::move(enc), key_schedule_hashed(std::move(shared_secret), info_hash)};
}

namespace {

Result<HpkeContext> setup_receiver(BytesView enc, Result<X25519Private> recipient, BytesView info) {
  if (enc.size() != kKemPublicSize) return fail(CryptoReason::wrong_size);
  MLS_TRY(recipient);
  auto dh = derive_dh(recipient->key, enc);
  MLS_TRY(dh);
  return key_schedule(extract_and_expand(dh->view(), enc, recipient->public_key), info);
}

}  // namespace

Result<HpkeContext> setup_base_receiver(BytesView enc, BytesView recipient_private, BytesView info) {
  return setup_receiver(enc, import_x25519(recipient_private), info);
}

Result<HpkeContext> setup_base_receiver(BytesView enc, const HpkeKeyPair& recipient, BytesView info) {
  return setup_receiver(enc, import_x25519(recipient.private_key.view(), recipient.public_key), info);
}

Result<HpkeSealed> seal_with_ephemeral(BytesView recipient_public, BytesView ephemeral_private, BytesView info,
                                       BytesView aad, BytesView plaintext) {
  return seal_with_info_hash(recipient_public, ephemeral_private, hpke_info_hash(info).view(), aad, plaintext);
}

Result<HpkeSealed> seal_with_info_hash(BytesView recipient_public, BytesView ephemeral_private, BytesView info_hash,
                                       BytesView aad, BytesView plaintext) {
  auto setup = setup_base_sender_hashed(recipient_public, ephemeral_private, info_hash);
  MLS_TRY(setup);
  auto ciphertext = aead_seal(setup->context.key.view(), setup->context.base_nonce.view(), aad, plaintext);
  MLS_TRY(ciphertext);
  return HpkeSealed{std::move(setup->enc), std::move(*ciphertext)};
}

}  // namespace internal

Result<HpkeKeyPair> generate_hpke_key_pair() {
  Secret private_key(kKemPrivateSize);
  if (RAND_priv_bytes(private_key.data(), static_cast<int>(private_key.size())) != 1) {
    return fail(CryptoReason::random_failed);
  }
  auto public_key = hpke_public_key(private_key.view());
  MLS_TRY(public_key);
  return HpkeKeyPair{std::move(private_key), std::move(*public_key)};
}

// DeriveKeyPair for X25519 (RFC 9180 section 7.1.3): the expanded bytes are
// the private key as they are; X25519 clamps them when it uses them.
Result<HpkeKeyPair> derive_hpke_key_pair(BytesView ikm) {
  const Secret dkp_prk = labeled_extract(kKemSuiteId, {}, "dkp_prk", ikm);
  Secret private_key = labeled_expand(kKemSuiteId, dkp_prk.view(), "sk", {}, kKemPrivateSize);
  auto public_key = hpke_public_key(private_key.view());
  MLS_TRY(public_key);
  return HpkeKeyPair{std::move(private_key), std::move(*public_key)};
}

Result<Bytes> hpke_public_key(BytesView private_key) {
  auto key = import_x25519(private_key);
  MLS_TRY(key);
  return std::move(key->public_key);
}

Result<HpkeSealed> hpke_seal(BytesView public_key, BytesView info, BytesView aad, BytesView plaintext) {
  return internal::hpke_seal_hashed(public_key, internal::hpke_info_hash(info).view(), aad, plaintext);
}

Result<HpkeSealed> internal::hpke_seal_hashed(BytesView public_key, BytesView info_hash, BytesView aad,
                                              BytesView plaintext) {
  if (public_key.size() != kKemPublicSize) return fail(CryptoReason::wrong_size);
  Secret ephemeral(kKemPrivateSize);
  if (RAND_priv_bytes(ephemeral.data(), static_cast<int>(ephemeral.size())) != 1) {
    return fail(CryptoReason::random_failed);
  }
  return internal::seal_with_info_hash(public_key, ephemeral.view(), info_hash, aad, plaintext);
}

Result<Secret> hpke_open(BytesView private_key, BytesView kem_output, BytesView info, BytesView aad,
                         BytesView ciphertext) {
  auto context = internal::setup_base_receiver(kem_output, private_key, info);
  MLS_TRY(context);
  return aead_open_secret(context->key.view(), context->base_nonce.view(), aad, ciphertext);
}

Result<Secret> hpke_open(const HpkeKeyPair& recipient, BytesView kem_output, BytesView info, BytesView aad,
                         BytesView ciphertext) {
  auto context = internal::setup_base_receiver(kem_output, recipient, info);
  MLS_TRY(context);
  return aead_open_secret(context->key.view(), context->base_nonce.view(), aad, ciphertext);
}

}  // namespace mls::crypto
