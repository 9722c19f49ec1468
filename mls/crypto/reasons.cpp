/*
 * Maps each CryptoReason to a fixed English message for error reports. The switch names every
 * enumerator, so a value outside them, such as an integer cast into the enum, falls through to
 * "unknown reason".
 */
#include "reasons.h"

namespace mls {

const char* describe(CryptoReason reason) {
  switch (reason) {
    case CryptoReason::random_failed:
      return "random generator failed";
    case CryptoReason::too_long:
      return "input longer than the operation takes";
    case CryptoReason::wrong_size:
      return "key, nonce or encapsulation of the wrong size";
    case CryptoReason::library_failed:
      return "the crypto library failed";
    case CryptoReason::key_import_failed:
      return "key import failed";
    case CryptoReason::ciphertext_too_short:
      return "ciphertext shorter than its tag";
    case CryptoReason::tag_mismatch:
      return "authentication tag does not verify";
    case CryptoReason::public_key_refused:
      return "X25519 refused the public key";
    case CryptoReason::zero_shared_secret:
      return "X25519 output is all zero";
  }
  return "unknown reason";
}

}  // namespace mls
