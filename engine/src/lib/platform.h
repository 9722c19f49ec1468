#pragma once

#include "mls/common/store.h"

namespace engine {

// What one request works with: the MLS key/value store, made empty for the
// request and dropped after its reply. The cryptographic provider is
// OpenSSL's, which keeps no per-request state of ours.
struct MlsPlatform {
  mls::Store store;
};

}  // namespace engine
