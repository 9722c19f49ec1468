// Randomness, SHA-256, HMAC-SHA256 and HKDF (RFC 5869) built on HMAC.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "openssl_util.h"
#include "reasons.h"
#include "mls/crypto/suite.h"

namespace mls::crypto {

Result<Secret> random_bytes(std::size_t n) {
  if (n > static_cast<std::size_t>(INT_MAX)) return fail(CryptoReason::too_long);
  Secret out(n);
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) return fail(CryptoReason::random_failed);
  return out;
}

Bytes hash(BytesView data) {
  Bytes out(kHashSize);
  unsigned int length = 0;
  const EVP_MD* md = detail::sha256();
  if (md == nullptr || EVP_Digest(detail::data_or_empty(data), data.size(), out.data(), &length, md, nullptr) != 1 ||
      length != kHashSize) {
    detail::internal_failure();
  }
  return out;
}

Bytes mac(BytesView key, BytesView data) {
  Bytes out(kHashSize);
  detail::Hmac h;
  if (!h.init(key) || !h.update(data) || !h.finish(out.data())) detail::internal_failure();
  return out;
}

bool mac_equal(BytesView a, BytesView b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// HKDF-Extract(salt, IKM) = HMAC-Hash(salt, IKM). An empty salt is the same
// HMAC key as Nh zero bytes, as RFC 5869 asks.
Secret extract(BytesView salt, BytesView ikm) {
  Secret prk(kHashSize);
  detail::Hmac h;
  if (!h.init(salt) || !h.update(ikm) || !h.finish(prk.data())) detail::internal_failure();
  return prk;
}

// HKDF-Expand: T(i) = HMAC(PRK, T(i-1) | info | i), output the first
// `length` bytes of T(1) | T(2) | ... ; lengths above 255 * Nh give an empty
// secret.
Secret expand(BytesView prk, BytesView info, std::size_t length) {
  if (length > 255 * kHashSize) return Secret{};
  Secret okm(length);
  Secret block(kHashSize);
  std::size_t done = 0;
  for (std::uint8_t counter = 1; done < length; ++counter) {
    detail::Hmac h;
    const BytesView previous = counter == 1 ? BytesView{} : block.view();
    if (!h.init(prk) || !h.update(previous) || !h.update(info) || !h.update(BytesView(&counter, 1)) ||
        !h.finish(block.data())) {
      detail::internal_failure();
    }
    const std::size_t n = std::min(kHashSize, length - done);
    std::copy_n(block.data(), n, okm.data() + done);
    done += n;
  }
  return okm;
}

}  // namespace mls::crypto
