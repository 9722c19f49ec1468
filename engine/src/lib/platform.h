#pragma once

#include "src/lib/known_signer.h"
#include "mls/common/store.h"

namespace engine {

// What one request works with: the MLS key/value store, made empty for the
// request and dropped after its reply. The cryptographic provider is
// OpenSSL's, which keeps no per-request state of ours.
struct MlsPlatform {
  mls::Store store;
  // The request loop's, which outlives the request; none when the caller
  // keeps nothing between requests.
  KnownSigner* known_signer = nullptr;
};

}  // namespace engine
