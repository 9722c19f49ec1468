#pragma once

#include "mls/common/store.h"
#include "src/lib/known_signer.h"
#include "src/lib/tree_memo.h"

namespace engine {

// What one request works with: the MLS key/value store, made empty for the
// request and dropped after its reply. The cryptographic provider is
// OpenSSL's, which keeps no per-request state of ours.
struct MlsPlatform {
  mls::Store store;
  // The request loop's, which outlives the request; none when the caller
  // keeps nothing between requests.
  KnownSigner* known_signer = nullptr;
  // The same for the last tree a message was sent or read in.
  TreeMemo* tree_memo = nullptr;
};

}  // namespace engine
