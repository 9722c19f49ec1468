/*
 * Lists the reasons a cryptographic operation can fail and places every one in the crypto error
 * family, with describe giving each its message.
 */
#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why a cryptographic operation failed.
enum class CryptoReason : std::uint16_t {
  random_failed,
  too_long,
  wrong_size,
  library_failed,
  key_import_failed,
  ciphertext_too_short,
  tag_mismatch,
  public_key_refused,
  zero_shared_secret,
};
constexpr ErrorFamily family_of(CryptoReason) { return ErrorFamily::crypto; }
const char* describe(CryptoReason reason);

}  // namespace mls
