#pragma once

// Test helpers shared by the KeyPackage tests.

#include <gtest/gtest.h>

#include <utility>

#include "mls/common/store.h"
#include "mls/crypto/suite.h"
#include "mls/keypackage/build.h"

namespace mls::keypackage::testing {

// A fixed "now" well away from both ends of the time range.
inline constexpr std::uint64_t kNow = 1'700'000'000;

struct Builder {
  crypto::SignatureKeyPair keys = [] {
    auto k = crypto::generate_signature_key_pair();
    EXPECT_TRUE(k.ok());
    return std::move(*k);
  }();
  Credential credential = Credential::basic(to_bytes("alice"));
  Store store;

  Result<KeyPackage> build(bool last_resort = false, std::uint64_t now = kNow) {
    return build_key_package(store, keys.private_key.view(), keys.public_key, credential, last_resort, now);
  }
};

}  // namespace mls::keypackage::testing
