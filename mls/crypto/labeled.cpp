// The labeled functions of RFC 9420 sections 5.1 to 5.2: every label gets the
// "MLS 1.0 " prefix and every structure uses the variable-length vectors of
// the MLS wire format.

#include <limits>
#include <string>

#include "mls/codec/codec.h"
#include "hpke_internal.h"
#include "mls/crypto/labeled_sealer.h"
#include "openssl_util.h"
#include "reasons.h"
#include "mls/crypto/suite.h"

namespace mls::crypto {

namespace {

constexpr std::string_view kLabelPrefix = "MLS 1.0 ";

void write_label(codec::Writer& w, std::string_view label) {
  std::string full(kLabelPrefix);
  full += label;
  w.opaque(detail::as_bytes(full));
}

// struct { opaque label<V> = "MLS 1.0 " + Label; opaque second<V>; }, the
// shape of SignContent and EncryptContext. Fails only beyond the 2^30-byte
// limit of a vector.
Result<Bytes> labeled_pair(std::string_view label, BytesView second) {
  codec::Writer w;
  write_label(w, label);
  w.opaque(second);
  if (w.failed()) return fail(CryptoReason::too_long);
  return w.take();
}

}  // namespace

// KDFLabel = struct { uint16 length; opaque label<V>; opaque context<V>; };
// a length beyond uint16 gives an empty secret.
Secret expand_with_label(BytesView secret, std::string_view label, BytesView context, std::size_t length) {
  if (length > std::numeric_limits<std::uint16_t>::max()) return Secret{};
  codec::Writer w;
  w.u16(static_cast<std::uint16_t>(length));
  write_label(w, label);
  w.opaque(context);
  if (w.failed()) return Secret{};
  return expand(secret, w.bytes(), length);
}

Secret derive_secret(BytesView secret, std::string_view label) {
  return expand_with_label(secret, label, {}, kHashSize);
}

Secret derive_tree_secret(BytesView secret, std::string_view label, std::uint32_t generation, std::size_t length) {
  codec::Writer context;
  context.u32(generation);
  return expand_with_label(secret, label, context.bytes(), length);
}

// RefHashInput = struct { opaque label<V>; opaque value<V>; }, label as given;
// a value beyond the 2^30-byte limit of a vector gives an empty reference.
Bytes ref_hash(std::string_view label, BytesView value) {
  codec::Writer w;
  w.opaque(detail::as_bytes(label));
  w.opaque(value);
  if (w.failed()) return {};
  return hash(w.bytes());
}

Result<Bytes> sign_with_label(BytesView private_key, std::string_view label, BytesView content) {
  const auto sign_content = labeled_pair(label, content);
  MLS_TRY(sign_content);
  return sign(private_key, *sign_content);
}

bool verify_with_label(BytesView public_key, std::string_view label, BytesView content, BytesView signature) {
  const auto sign_content = labeled_pair(label, content);
  return sign_content.ok() && verify(public_key, *sign_content, signature);
}

Result<Bytes> SigningKey::sign_with_label(std::string_view label, BytesView content) const {
  const auto sign_content = labeled_pair(label, content);
  MLS_TRY(sign_content);
  return sign(*sign_content);
}

bool VerificationKey::verify_with_label(std::string_view label, BytesView content, BytesView signature) const {
  const auto sign_content = labeled_pair(label, content);
  return sign_content.ok() && verify(*sign_content, signature);
}

Result<HpkeSealed> encrypt_with_label(BytesView public_key, std::string_view label, BytesView context,
                                      BytesView plaintext) {
  const auto encrypt_context = labeled_pair(label, context);
  MLS_TRY(encrypt_context);
  return hpke_seal(public_key, *encrypt_context, {}, plaintext);
}

Result<Secret> decrypt_with_label(BytesView private_key, std::string_view label, BytesView context,
                                  BytesView kem_output, BytesView ciphertext) {
  const auto encrypt_context = labeled_pair(label, context);
  MLS_TRY(encrypt_context);
  return hpke_open(private_key, kem_output, *encrypt_context, {}, ciphertext);
}

Result<Secret> decrypt_with_label(const HpkeKeyPair& recipient, std::string_view label, BytesView context,
                                  BytesView kem_output, BytesView ciphertext) {
  const auto encrypt_context = labeled_pair(label, context);
  MLS_TRY(encrypt_context);
  return hpke_open(recipient, kem_output, *encrypt_context, {}, ciphertext);
}

Result<LabeledSealer> LabeledSealer::create(std::string_view label, BytesView context) {
  const auto encrypt_context = labeled_pair(label, context);
  MLS_TRY(encrypt_context);
  return LabeledSealer(internal::hpke_info_hash(*encrypt_context));
}

Result<HpkeSealed> LabeledSealer::seal(BytesView public_key, BytesView plaintext) const {
  return internal::hpke_seal_hashed(public_key, info_hash_.view(), {}, plaintext);
}

}  // namespace mls::crypto
