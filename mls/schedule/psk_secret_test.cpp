/*
 * Checks derive_psk_secret against the shared psk_secret.json vectors, building each input from an
 * encoded external PSK ID and nonce paired with the PSK value. It also checks that a list longer
 * than a 16-bit count can express is refused.
 */
#include "mls/schedule/psk_secret.h"

#include <gtest/gtest.h>

#include <vector>

#include "mls/testing/vectors.h"

namespace mls::schedule {
namespace {

using testing::hex;

TEST(PskSecret, MatchesVectors) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "psk_secret.json");
  for (const auto& c : cases) {
    std::vector<PskInput> psks;
    for (const auto& p : c["psks"]) {
      // Each vector entry becomes one PskInput, kept in the file's order.
      psks.push_back({encode_external_psk_id(hex(p["psk_id"]), hex(p["psk_nonce"])), Secret(hex(p["psk"]))});
    }
    SCOPED_TRACE(std::to_string(psks.size()) + " PSKs");
    auto secret = derive_psk_secret(psks);
    ASSERT_TRUE(secret.ok());
    EXPECT_EQ(secret->reveal(), hex(c["psk_secret"]));
  }
}

TEST(PskSecret, RefusesMoreThanUint16Count) {
  // 65536 default-constructed inputs is one more than a uint16 count holds, so the call must fail
  // without any vector data.
  std::vector<PskInput> psks(65536);
  EXPECT_FALSE(derive_psk_secret(psks).ok());
}

}  // namespace
}  // namespace mls::schedule
