#pragma once

// Cipher suite 0x0001 (MLS_128_DHKEMX25519_AES128GCM_SHA256_Ed25519) on
// OpenSSL's libcrypto: hash, HMAC, HKDF, AES-128-GCM, Ed25519, and HPKE base
// mode with DHKEM(X25519, HKDF-SHA256), plus the labeled functions of
// RFC 9420 section 5.
//
// Functions whose only possible failure is an internal OpenSSL failure (out of
// memory) return plain values and report that failure as std::bad_alloc, like
// any allocation; everything that depends on input returns a Result or a bool.
// The one input limit of the plain functions is an output length beyond what
// the KDF can give (255 * kHashSize bytes, or 65535 for the labeled forms), and
// a RefHash value beyond 2^30 bytes: those give an empty result.

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"

namespace mls::crypto {

inline constexpr std::uint16_t kCipherSuite = 0x0001;
inline constexpr std::uint16_t kSignatureScheme = 0x0807;  // ed25519
inline constexpr std::size_t kHashSize = 32;
inline constexpr std::size_t kAeadKeySize = 16;
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kAeadTagSize = 16;
inline constexpr std::size_t kKemPublicSize = 32;
inline constexpr std::size_t kKemPrivateSize = 32;
inline constexpr std::size_t kSignaturePublicSize = 32;
inline constexpr std::size_t kSignaturePrivateSize = 32;
inline constexpr std::size_t kSignatureSize = 64;

// Fresh bytes from the operating system's randomness (OpenSSL's DRBG).
Result<Secret> random_bytes(std::size_t n);

Bytes hash(BytesView data);                                      // SHA-256
Bytes mac(BytesView key, BytesView data);                        // HMAC-SHA256
bool mac_equal(BytesView a, BytesView b);                        // constant time
Secret extract(BytesView salt, BytesView ikm);                   // HKDF-Extract
Secret expand(BytesView prk, BytesView info, std::size_t length);  // HKDF-Expand

// RFC 9420 section 5.1 and 8: labels get the "MLS 1.0 " prefix inside.
Secret expand_with_label(BytesView secret, std::string_view label, BytesView context, std::size_t length);
Secret derive_secret(BytesView secret, std::string_view label);
Secret derive_tree_secret(BytesView secret, std::string_view label, std::uint32_t generation, std::size_t length);
Bytes ref_hash(std::string_view label, BytesView value);

// AES-128-GCM. Open fails on a wrong tag, key or nonce size.
Result<Bytes> aead_seal(BytesView key, BytesView nonce, BytesView aad, BytesView plaintext);
Result<Bytes> aead_open(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext);
// The same, for plaintext that is key material: it is decrypted straight
// into the Secret that holds it.
Result<Secret> aead_open_secret(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext);

// Ed25519. Private keys are the 32-byte RFC 8032 seed.
struct SignatureKeyPair {
  Secret private_key;
  Bytes public_key;
};
Result<SignatureKeyPair> generate_signature_key_pair();
Result<Bytes> signature_public_key(BytesView private_key);
Result<Bytes> sign(BytesView private_key, BytesView message);
bool verify(BytesView public_key, BytesView message, BytesView signature);
// SignWithLabel / VerifyWithLabel (RFC 9420 section 5.1.2).
Result<Bytes> sign_with_label(BytesView private_key, std::string_view label, BytesView content);
bool verify_with_label(BytesView public_key, std::string_view label, BytesView content, BytesView signature);

// An Ed25519 key made ready once for the several signatures of one request:
// its public key is computed once and the algorithm looked up once. A copy
// shares the prepared state, which is only read, so copies may sign or
// verify on different threads at once.
class SigningKey {
 public:
  static Result<SigningKey> import(BytesView private_key);
  // The same with the public key given rather than computed, which is a
  // scalar multiplication, as costly as a signature. `public_key` must be
  // the one computed from `private_key` before: Ed25519 hashes it into every
  // signature, and two signatures of one message under different public
  // keys give the private key away.
  static Result<SigningKey> import_pair(BytesView private_key, BytesView public_key);
  const Bytes& public_key() const { return public_key_; }
  Result<Bytes> sign(BytesView message) const;
  Result<Bytes> sign_with_label(std::string_view label, BytesView content) const;

 private:
  static Result<SigningKey> prepare(EVP_PKEY* key, Bytes public_key);
  SigningKey(std::shared_ptr<const EVP_MD_CTX> prepared, Bytes public_key)
      : prepared_(std::move(prepared)), public_key_(std::move(public_key)) {}
  std::shared_ptr<const EVP_MD_CTX> prepared_;
  Bytes public_key_;
};

class VerificationKey {
 public:
  // Fails on a key of the wrong size; a key that is no curve point fails
  // every verification instead.
  static Result<VerificationKey> import(BytesView public_key);
  bool verify(BytesView message, BytesView signature) const;
  bool verify_with_label(std::string_view label, BytesView content, BytesView signature) const;

 private:
  explicit VerificationKey(std::shared_ptr<const EVP_MD_CTX> prepared) : prepared_(std::move(prepared)) {}
  std::shared_ptr<const EVP_MD_CTX> prepared_;
};

// HPKE base mode, DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, AES-128-GCM.
struct HpkeKeyPair {
  Secret private_key;
  Bytes public_key;
};
struct HpkeSealed {
  Bytes kem_output;
  Bytes ciphertext;
};
Result<HpkeKeyPair> generate_hpke_key_pair();
Result<HpkeKeyPair> derive_hpke_key_pair(BytesView ikm);  // DeriveKeyPair
Result<Bytes> hpke_public_key(BytesView private_key);
Result<HpkeSealed> hpke_seal(BytesView public_key, BytesView info, BytesView aad, BytesView plaintext);
// What HPKE carries in MLS is always key material (GroupSecrets, path
// secrets), so the plaintext comes back as a Secret.
Result<Secret> hpke_open(BytesView private_key, BytesView kem_output, BytesView info, BytesView aad,
                         BytesView ciphertext);
// With the recipient's public key known: it is taken as it is instead of
// being computed from the private key (a wrong one makes the open fail).
Result<Secret> hpke_open(const HpkeKeyPair& recipient, BytesView kem_output, BytesView info, BytesView aad,
                         BytesView ciphertext);
// EncryptWithLabel / DecryptWithLabel (RFC 9420 section 5.1.3).
Result<HpkeSealed> encrypt_with_label(BytesView public_key, std::string_view label, BytesView context,
                                      BytesView plaintext);
Result<Secret> decrypt_with_label(BytesView private_key, std::string_view label, BytesView context,
                                  BytesView kem_output, BytesView ciphertext);
Result<Secret> decrypt_with_label(const HpkeKeyPair& recipient, std::string_view label, BytesView context,
                                  BytesView kem_output, BytesView ciphertext);

}  // namespace mls::crypto
