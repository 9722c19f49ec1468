#pragma once

// Internal to mls/crypto: owning handles for OpenSSL objects, the algorithms
// fetched once per process, and a streaming HMAC-SHA256. Nothing outside this
// folder includes it.
//
// OpenSSL 3.0 looks an algorithm up by name (under a process-wide lock, and
// for every new key context with a walk over all its names) whenever a
// context is made from scratch. Everything here is made once per process
// instead, as an immutable template, and each use works on a duplicate of it:
// a duplicate shares the template's algorithm and takes no lock.

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"

namespace mls::crypto::detail {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<&EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<&EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<&EVP_MD_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<&EVP_CIPHER_CTX_free>>;

// Fetched from the default provider on first use and kept until exit; null
// only when the provider lacks the algorithm.
const EVP_MD* sha256();
const EVP_CIPHER* aes_128_gcm();

// Some OpenSSL calls refuse a null pointer even with a length of zero, and an
// empty span may carry one.
inline const std::uint8_t* data_or_empty(BytesView v) {
  static constexpr std::uint8_t kNothing = 0;
  return v.empty() ? &kNothing : v.data();
}

inline BytesView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline void append(Bytes& out, BytesView data) { out.insert(out.end(), data.begin(), data.end()); }

// For the functions that return plain values: OpenSSL failed on input it
// accepts, which in practice means memory ran out. Reported like any other
// allocation failure.
[[noreturn]] inline void internal_failure() { throw std::bad_alloc(); }

// Drops whatever OpenSSL put on this thread's error queue inside the scope,
// so refused input leaves no stale errors behind for other code to find.
class ErrorScope {
 public:
  ErrorScope() { ERR_set_mark(); }
  ~ErrorScope() { ERR_pop_to_mark(); }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
};

// HMAC-SHA256 over several pieces. Every method reports success. The
// padded key is a Secret; the hash state that holds the inner padded key is
// wiped by OpenSSL when the context is freed.
class Hmac {
 public:
  bool init(BytesView key);
  bool update(BytesView data);
  // Writes kHashSize bytes.
  bool finish(std::uint8_t* out);

 private:
  static constexpr std::size_t kHmacBlockSize = 64;  // SHA-256's block
  MdCtxPtr ctx_;
  Secret outer_pad_;
};

// The parameters that give a key by its raw halves, an empty half left
// out, for a key manager's import; they point into the views, which must
// outlive them.
struct RawKeyParams {
  OSSL_PARAM list[3];
  RawKeyParams(BytesView private_raw, BytesView public_raw);
};

// Raw Ed25519 key import (X25519 keys go through x25519.h); null on
// failure. OpenSSL computes the public key of an imported private key, one
// scalar multiplication; import_key_pair takes a public key already known
// instead, as it is, unchecked.
PkeyPtr import_private_key(BytesView raw);
PkeyPtr import_key_pair(BytesView private_raw, BytesView public_raw);
PkeyPtr import_public_key(BytesView raw);
// The 32-byte raw public key; empty on failure.
Bytes raw_public_key(const EVP_PKEY* key);

}  // namespace mls::crypto::detail
