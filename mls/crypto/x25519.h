#pragma once

// Internal to mls/crypto: X25519 keys and DH through the provider's own key
// management and key exchange functions, found once per process.
//
// Through the EVP layer of OpenSSL 3.0 every DH makes a key context, and
// making one fetches the key manager and the exchange by name under
// process-wide locks and walks the whole name table to find the key's legacy
// type; importing a key costs a context and a key object more. An HPKE seal
// does one DH and two imports, and with eight threads sealing at once that
// bookkeeping is about a tenth of the work. The provider's functions do the
// same arithmetic on the same key objects without it.

#include <cstdint>

#include "mls/common/bytes.h"

namespace mls::crypto::detail {

// One X25519 key as the provider holds it; the provider wipes a private key
// when the key is freed. Empty (false) when an import failed.
class X25519Key {
 public:
  X25519Key() = default;
  ~X25519Key();
  X25519Key(X25519Key&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  X25519Key& operator=(X25519Key&& other) noexcept;
  X25519Key(const X25519Key&) = delete;
  X25519Key& operator=(const X25519Key&) = delete;

  // A private key of 32 bytes; OpenSSL computes its public key, one scalar
  // multiplication.
  static X25519Key from_private(BytesView private_key);
  // The same with the public key known, taken as it is, unchecked.
  static X25519Key from_key_pair(BytesView private_key, BytesView public_key);
  static X25519Key from_public(BytesView public_key);

  explicit operator bool() const { return key_ != nullptr; }

  // The 32-byte public key; empty on failure.
  Bytes public_key() const;
  // Writes X25519(this private key, peer's public key), 32 bytes, to out.
  // False when the library refuses, among others for an all-zero result.
  bool derive(const X25519Key& peer, std::uint8_t* out) const;

 private:
  explicit X25519Key(void* key) : key_(key) {}
  void* key_ = nullptr;  // the provider's key object
};

}  // namespace mls::crypto::detail
