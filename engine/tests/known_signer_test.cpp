#include "src/lib/known_signer.h"

#include <gtest/gtest.h>

#include "mls/crypto/suite.h"

namespace engine {
namespace {

// Only a public key computed from the private key passes, whether the pair
// is met for the first time, again, or after another device's pair.
TEST(KnownSigner, TakesOnlyThePublicKeyOfThePrivateKey) {
  auto first = mls::crypto::generate_signature_key_pair();
  auto second = mls::crypto::generate_signature_key_pair();
  ASSERT_TRUE(first.ok() && second.ok());
  const mls::Bytes& first_public = first->public_key;
  const mls::Bytes& second_public = second->public_key;
  KnownSigner known;
  const struct {
    const mls::Secret* private_key;
    const mls::Bytes* public_key;
    bool matches;
  } steps[] = {
      {&first->private_key, &second_public, false},  // not yet known, and wrong
      {&first->private_key, &first_public, true},    // remembered since the step before
      {&first->private_key, &second_public, false},  // remembered, and wrong
      {&second->private_key, &second_public, true},  // another key: computed again
      {&first->private_key, &first_public, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(known.matches(*steps[i].private_key, *steps[i].public_key), steps[i].matches) << "step " << i;
  }
  EXPECT_FALSE(known.matches(mls::Secret(mls::Bytes(31, 1)), first_public));
}

}  // namespace
}  // namespace engine
